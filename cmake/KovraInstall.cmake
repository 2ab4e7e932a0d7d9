# What `cmake --install` puts under its prefix: the executable as
# kovra-launcher, the desktop entry, the icon in the hicolor theme (SVG and
# the PNG sizes) and the AppStream metadata, named after the program's id.
# A Debian package of the same (scripts/package.sh) comes from CPack.
include(GNUInstallDirs)
set(KOVRA_APP_ID org.kovra.Launcher)
# Installing needs the launcher only, not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(PROGRAMS $<TARGET_FILE:kovra-launcher> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kovra-launcher)
install(FILES ${CMAKE_SOURCE_DIR}/data/${KOVRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${KOVRA_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/hicolor/${size}x${size}/apps/${KOVRA_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The release entry carries the project's version and the day it was built.
string(TIMESTAMP KOVRA_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_SOURCE_DIR}/data/${KOVRA_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/data/${KOVRA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${KOVRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ---- Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovra-launcher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kovra Launcher developers")
set(CPACK_PACKAGE_CONTACT "Kovra Launcher developers <launcher@kovra.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray launcher for programs, documents and product builds")
set(CPACK_PACKAGE_DESCRIPTION
    "Kovra Launcher lives in the tray and starts programs, documents and product\n"
    "builds from named groups: one program, the files of a folder, or the build\n"
    "archives of a folder listed by version and build range and unpacked on\n"
    "demand. A global hot key opens the menu anywhere. A find window, a\n"
    "parameter browser, clipboard notes and settings backups come with it.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kovra.org/launcher/")
# The linked libraries come from dpkg-shlibdeps; libzip and libcurl are
# opened when first needed, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libzip4, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pkexec, hicolor-icon-theme, qt6-wayland")
# Debian installs programs stripped; the symbols and debugging data go to
# a package of their own (kovra-launcher-dbgsym), found by build id under
# /usr/lib/debug, from which the error dialog's call stacks name routines
# and source lines when it is installed.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The copyright and changelog files Debian requires of every package.
set(CPACK_INSTALL_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/KovraPackageDocs.cmake)
include(CPack)
