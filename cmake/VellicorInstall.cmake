# What a machine needs to run Vellicor, and the Debian package that carries it.
#   <prefix>/lib/vellicor/          the programs, with the window's icon in Res/ beside them (the
#                                   program looks for Res/Orvo.ico in its own folder)
#   <prefix>/bin/                   links to the programs, by their lower-case names
#   <prefix>/share/vellicor/        the point-of-sale schema and the visual style's sheet (the
#                                   program carries the sheet compiled in; this copy is to read)
#   <prefix>/share/applications/    the window's desktop entry, its icon under share/icons
#   <prefix>/share/man/man1/        the manual pages of the programs in bin/, made from their --help
# The package's scripts make /etc/vellicor/registry/ (the machine-wide settings) when it is installed
# and take away what they made, and the programs' log folder /var/log/vellicor, when it is purged;
# a plain cmake --install leaves /etc and /var alone.
# The debug symbols of the programs are the component "debug" (the package vellicor-dbg), in
# <prefix>/lib/debug/usr/lib/vellicor/, where a debugger finds them by the link each stripped
# program carries; everything else is the component "vellicor".
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME vellicor)
set(VELLICOR_PACKAGE_PREFIX /usr)
set(VELLICOR_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/vellicor)
set(VELLICOR_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vellicor)
set(VELLICOR_INSTALL_DEBUG_DIR
    ${CMAKE_INSTALL_LIBDIR}/debug${VELLICOR_PACKAGE_PREFIX}/${VELLICOR_INSTALL_PROGRAM_DIR})

set(_programs vellicor-convert vellicor-shopgen)
if(VELLICOR_BUILD_GUI)
    list(PREPEND _programs Vellicor)
endif()
# The marker that tells an installed program from one in a build tree: installed, the programs
# keep their logs in the user's state folder (/var/log/vellicor for root), never beside themselves.
# A marker travels with every kind of install (a prefix, a scratch root, the package) and is
# never in a build tree; a writable-folder test would fail for root, a prefix test for --prefix.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/vellicor-installed
    "This folder's programs were installed: they write no files into it.\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vellicor-installed
    DESTINATION ${VELLICOR_INSTALL_PROGRAM_DIR})

# Each program is split at build time into a stripped copy, which is installed, and its debug
# symbols (objcopy, as Debian's tools do). Where there is no objcopy for ELF programs (the Windows
# build), the programs are installed as built.
set(_split_files)
set(_split ${CMAKE_CURRENT_BINARY_DIR}/split)
if(CMAKE_OBJCOPY AND NOT WIN32)
    file(MAKE_DIRECTORY ${_split})
    foreach(_program ${_programs})
        add_custom_command(OUTPUT ${_split}/${_program} ${_split}/${_program}.debug
            COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${_program}>
                ${_split}/${_program}.debug
            COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${_split}/${_program}.debug
                $<TARGET_FILE:${_program}> ${_split}/${_program}
            DEPENDS ${_program}
            COMMENT "Stripping ${_program}, its debug symbols apart"
            VERBATIM)
        install(PROGRAMS ${_split}/${_program} DESTINATION ${VELLICOR_INSTALL_PROGRAM_DIR})
        install(FILES ${_split}/${_program}.debug DESTINATION ${VELLICOR_INSTALL_DEBUG_DIR}
            COMPONENT debug)
        list(APPEND _split_files ${_split}/${_program} ${_split}/${_program}.debug)
    endforeach()
else()
    install(TARGETS ${_programs} RUNTIME DESTINATION ${VELLICOR_INSTALL_PROGRAM_DIR})
endif()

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
# cross build, whose programs do not run here), and adds the synopsis, environment, files and
# examples of packaging/man/<name>.h2m.
set(_package_files)
if(NOT CMAKE_CROSSCOMPILING)
    find_program(VELLICOR_HELP2MAN help2man)
    find_program(VELLICOR_GZIP gzip)
endif()
function(_vellicor_man_page program name what)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.1)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${VELLICOR_HELP2MAN} --no-info --section=1 --name=${what} --output=${page}
            --include=${PROJECT_SOURCE_DIR}/packaging/man/${name}.h2m $<TARGET_FILE:${program}>
        COMMAND ${VELLICOR_GZIP} -9nf ${page}
        DEPENDS ${program} ${PROJECT_SOURCE_DIR}/packaging/man/${name}.h2m
        COMMENT "Manual page of ${name}"
        VERBATIM)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(_package_files ${_package_files} ${page}.gz PARENT_SCOPE)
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

# The Debian packages' own documents: the copyright and the changelog of their versions.
set(VELLICOR_DEBIAN_RELEASE 1)
set(VELLICOR_DEBIAN_VERSION ${PROJECT_VERSION}-${VELLICOR_DEBIAN_RELEASE})
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/vellicor)
set(_dbg_doc ${CMAKE_INSTALL_DATADIR}/doc/vellicor-dbg)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc})
# The user's guide and an example of the settings that point the programs at a shop.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${_doc})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/examples/HKEY_LOCAL_MACHINE.reg
    DESTINATION ${_doc}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_dbg_doc} COMPONENT debug)
set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_changelog} @ONLY)
if(VELLICOR_GZIP)
    add_custom_command(OUTPUT ${_changelog}.gz
        COMMAND ${VELLICOR_GZIP} -9nc ${_changelog} > ${_changelog}.gz
        DEPENDS ${_changelog}
        VERBATIM)
    install(FILES ${_changelog}.gz DESTINATION ${_doc})
    install(FILES ${_changelog}.gz DESTINATION ${_dbg_doc} COMPONENT debug)
    list(APPEND _package_files ${_changelog}.gz)
endif()

# Everything the package holds beside the programs: built with the programs (and by the demo), so
# that cmake --install and cpack find it.
add_custom_target(vellicor-package-files ALL DEPENDS ${_package_files} ${_split_files})
add_custom_target(vellicor-installed)
add_dependencies(vellicor-installed ${_programs} vellicor-package-files)
if(VELLICOR_BUILD_GUI)
    add_dependencies(vellicor-installed vellicor_icons)
endif()

# cpack --config <build>/CPackConfig.cmake makes the packages vellicor and vellicor-dbg.
set(CPACK_PACKAGE_NAME vellicor)
set(CPACK_PACKAGE_VENDOR "Vellicor")
set(CPACK_PACKAGE_CONTACT "Vellicor Developers <dev@vellicor.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vellicor)
set(CPACK_PACKAGING_INSTALL_PREFIX ${VELLICOR_PACKAGE_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL vellicor debug)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELLICOR_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_VELLICOR_PACKAGE_NAME vellicor)
set(CPACK_DEBIAN_VELLICOR_PACKAGE_SECTION misc)
# Read here: CPack's own reading of a description file turns apostrophes into XML entities.
file(READ ${PROJECT_SOURCE_DIR}/packaging/description CPACK_DEBIAN_VELLICOR_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_DEBIAN_VELLICOR_PACKAGE_SHLIBDEPS ON)
# The client library is loaded at run time, so the shared-library scan cannot see it; the embedded
# engine that plain file paths use comes with the server's core package.
set(CPACK_DEBIAN_VELLICOR_PACKAGE_DEPENDS "libfbclient2, firebird3.0-server-core")
set(CPACK_DEBIAN_VELLICOR_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_DEBIAN_VELLICOR_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_VELLICOR_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME vellicor-dbg)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_DESCRIPTION "debug symbols of Vellicor's programs
The debug symbols of vellicor, vellicor-convert and vellicor-shopgen, for a
debugger's view of a fault in the programs of the package vellicor.")
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "vellicor (= ${VELLICOR_DEBIAN_VERSION})")
include(CPack)
