# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The ALTORA terminal suite developers
# What `cmake --install` puts beside the programs, and the Debian package CPack makes of it.
# The programs themselves are installed where they are built, by quorvel_install_program.

set(QUORVEL_PACKAGE_NAME altora-terminal-suite)
# PLACEHOLDER until the project names its maintainer: lintian wants a name and an address.
set(QUORVEL_PACKAGE_MAINTAINER
    "ALTORA terminal suite maintainers <maintainers@altora-suite.example.org>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUORVEL_PACKAGE_NAME})

install(FILES ${packaging}/desktop/com.norvane.Maldrin_USB.desktop
              ${packaging}/desktop/com.norvane.Quorvel_2_USB.LINEAR_1.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${packaging}/icons/com.norvane.Maldrin_USB.svg
              ${packaging}/icons/com.norvane.Quorvel_2_USB.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging}/metainfo/com.norvane.Maldrin_USB.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
# altora-web as the user's own service, installed but not enabled.
install(FILES ${packaging}/systemd/altora-web.service DESTINATION lib/systemd/user)
# udev reads /usr/lib/udev/rules.d whatever the distribution's library folder is called.
install(FILES ${packaging}/udev/60-altora-ftdi.rules DESTINATION lib/udev/rules.d)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${packaging}/debian/copyright
        DESTINATION ${docdir})
configure_file(${packaging}/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
quorvel_install_compressed(${CMAKE_BINARY_DIR}/packaging/changelog ${docdir})

# The programs declared with quorvel_install_program, one per line, for the install test and
# ./scripts/package. Written once every folder has been read, wherever the programs live.
function(quorvel_write_program_list)
    get_property(programs GLOBAL PROPERTY QUORVEL_INSTALLED_PROGRAMS)
    list(JOIN programs "\n" lines)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/installed-programs.txt CONTENT "${lines}\n")
endfunction()
cmake_language(DEFER CALL quorvel_write_program_list)

# The Debian package: ./scripts/package runs CPack in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORVEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run ALTORA linear amplifiers over USB")
set(CPACK_PACKAGE_DESCRIPTION
    "The terminal, Quorvel_2_USB, shows an ALTORA linear amplifier's display and
lamps on the desktop, presses its keys from the mouse, the wheel and the
keyboard, switches it on over USB and writes new firmware into it. The
console, Maldrin_USB, starts a terminal for each of two amplifiers and sends
ON, OFF, OPERATE, POWER, TUNE, DISPLAY and the call sign to both at once.

The amplifier is reached through its FTDI USB bridge; a udev rule gives the
bridge to the dialout group and sets its latency timer to 1 ms. A simulated
amplifier is built in, for training and demonstrations. altora-web shows the
running terminals in a web browser.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
