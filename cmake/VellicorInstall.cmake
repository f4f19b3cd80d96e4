# What a machine needs to run Vellicor, and the Debian package that carries it.
#   <prefix>/lib/vellicor/          the programs, with the window's icon in Res/ beside them (the
#                                   program looks for Res/Orvo.ico in its own folder)
#   <prefix>/bin/                   links to the programs, by their lower-case names
#   <prefix>/share/vellicor/        the point-of-sale schema and the visual style's sheet (the
#                                   program carries the sheet compiled in; this copy is to read)
#   <prefix>/share/applications/    the window's desktop entry, its icon under share/icons
include(GNUInstallDirs)
set(VELLICOR_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/vellicor)
set(VELLICOR_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vellicor)

set(_programs vellicor-convert vellicor-shopgen)
if(VELLICOR_BUILD_GUI)
    list(PREPEND _programs Vellicor)
endif()
install(TARGETS ${_programs} RUNTIME DESTINATION ${VELLICOR_INSTALL_PROGRAM_DIR})
# The marker that tells an installed program from one in a build tree: installed, the programs
# keep their logs in the user's state folder (/var/log/vellicor for root), never beside themselves.
# A marker travels with every kind of install (a prefix, a scratch root, the package) and is
# never in a build tree; a writable-folder test would fail for root, a prefix test for --prefix.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/vellicor-installed
    "This folder's programs were installed: they write no files into it.\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vellicor-installed
    DESTINATION ${VELLICOR_INSTALL_PROGRAM_DIR})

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

# cpack -G DEB in the build folder makes the package.
set(CPACK_PACKAGE_NAME vellicor)
set(CPACK_PACKAGE_VENDOR "Vellicor")
set(CPACK_PACKAGE_CONTACT "Vellicor maintainers <vellicor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts a shop database's point-of-sale screen layout to the new numbering")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vellicor)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The client library is loaded at run time, so the shared-library scan cannot see it; the embedded
# engine that plain file paths use comes with the server's core package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
include(CPack)
