# What a machine needs to run Vellicor, and the Debian package that carries it.
#   <prefix>/lib/vellicor/          the programs, with the window's icon in Res/ beside them (the
#                                   program looks for Res/Orvo.ico in its own folder)
#   <prefix>/bin/                   links to the programs, by their lower-case names
#   <prefix>/share/vellicor/        the point-of-sale schema and the visual style's sheet (the
#                                   program carries the sheet compiled in; this copy is to read)
#   <prefix>/share/applications/    the window's desktop entry, its icon under share/icons
#   <prefix>/share/man/man1/        the manual pages of the programs in bin/, made from their --help
# The package's scripts make /etc/vellicor/registry/ (the machine-wide settings) when it is installed
# and take it away when it is purged; a plain cmake --install leaves /etc alone.
include(GNUInstallDirs)
set(VELLICOR_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/vellicor)
set(VELLICOR_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vellicor)

set(_programs vellicor-convert vellicor-shopgen)
if(VELLICOR_BUILD_GUI)
    list(PREPEND _programs Vellicor)
endif()
install(TARGETS ${_programs} RUNTIME DESTINATION ${VELLICOR_INSTALL_PROGRAM_DIR})

# Relative links, so that the installed tree may be moved (a scratch root, a package).
function(_vellicor_install_link program name)
    file(RELATIVE_PATH target /${CMAKE_INSTALL_BINDIR}
        /${VELLICOR_INSTALL_PROGRAM_DIR}/${program})
    set(link ${CMAKE_CURRENT_BINARY_DIR}/bin-links/${name})
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/bin-links)
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
foreach(_program ${_programs})
    string(TOLOWER ${_program} _name)
    _vellicor_install_link(${_program} ${_name})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/tools/schema/pos_schema.sql
    DESTINATION ${VELLICOR_INSTALL_DATA_DIR}/schema)

if(VELLICOR_BUILD_GUI)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/dialogs/styles/
        DESTINATION ${VELLICOR_INSTALL_DATA_DIR}/styles)
    set(_icons ${PROJECT_BINARY_DIR}/tools/icon/icons)
    install(FILES ${_icons}/Orvo.ico DESTINATION ${VELLICOR_INSTALL_PROGRAM_DIR}/Res)
    install(FILES ${_icons}/vellicor.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellicor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# The manual pages: help2man reads each program's --help and --version at build time (not in a
# cross build, whose programs do not run here).
set(_man_pages)
if(NOT CMAKE_CROSSCOMPILING)
    find_program(VELLICOR_HELP2MAN help2man)
    find_program(VELLICOR_GZIP gzip)
endif()
function(_vellicor_man_page program name what)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.1)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${VELLICOR_HELP2MAN} --no-info --section=1 --name=${what} --output=${page}
            $<TARGET_FILE:${program}>
        COMMAND ${VELLICOR_GZIP} -9nf ${page}
        DEPENDS ${program}
        COMMENT "Manual page of ${name}"
        VERBATIM)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(_man_pages ${_man_pages} ${page}.gz PARENT_SCOPE)
endfunction()
if(VELLICOR_HELP2MAN AND VELLICOR_GZIP)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man)
    _vellicor_man_page(vellicor-convert vellicor-convert
        "convert a shop database's point-of-sale screen layout without a screen")
    _vellicor_man_page(vellicor-shopgen vellicor-shopgen
        "create sample shop databases with the point-of-sale schema")
    if(VELLICOR_BUILD_GUI)
        _vellicor_man_page(Vellicor vellicor
            "convert a shop database's point-of-sale screen layout in a window")
    endif()
elseif(NOT CMAKE_CROSSCOMPILING)
    message(STATUS "help2man or gzip not found: the package goes without manual pages")
endif()

# The Debian package's own documents: the copyright and the changelog of its versions.
set(VELLICOR_DEBIAN_RELEASE 1)
set(VELLICOR_DEBIAN_VERSION ${PROJECT_VERSION}-${VELLICOR_DEBIAN_RELEASE})
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/vellicor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc})
set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_changelog} @ONLY)
if(VELLICOR_GZIP)
    add_custom_command(OUTPUT ${_changelog}.gz
        COMMAND ${VELLICOR_GZIP} -9nc ${_changelog} > ${_changelog}.gz
        DEPENDS ${_changelog}
        VERBATIM)
    install(FILES ${_changelog}.gz DESTINATION ${_doc})
    list(APPEND _man_pages ${_changelog}.gz)
endif()

# Everything the package holds beside the programs: built with the programs (and by the demo), so
# that cmake --install and cpack find it.
add_custom_target(vellicor-package-files ALL DEPENDS ${_man_pages})
add_custom_target(vellicor-installed)
add_dependencies(vellicor-installed ${_programs} vellicor-package-files)
if(VELLICOR_BUILD_GUI)
    add_dependencies(vellicor-installed vellicor_icons)
endif()

# cpack --config <build>/CPackConfig.cmake makes the package and its debug symbols' package.
set(CPACK_PACKAGE_NAME vellicor)
set(CPACK_PACKAGE_VENDOR "Vellicor")
set(CPACK_PACKAGE_CONTACT "Vellicor Developers <dev@vellicor.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts a shop database's point-of-sale screen layout to the new numbering")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_PACKAGE_INSTALL_DIRECTORY vellicor)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELLICOR_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs go stripped; their debug symbols go to vellicor-dbgsym (a .ddeb beside the .deb).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The client library is loaded at run time, so the shared-library scan cannot see it; the embedded
# engine that plain file paths use comes with the server's core package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
include(CPack)
