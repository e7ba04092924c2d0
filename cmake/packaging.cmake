# The Debian package: `cpack -G DEB` in a build folder makes
# fullscr_<version>_<arch>.deb from the install rules, laid out under /usr
# as Debian's own screensaver hacks are (scripts/package.sh does it all).
# What only a package carries (the copyright file, the changelog, the
# compressed manual page, stripped binaries) is put in place by
# packaging/finish-staging.cmake, so a plain `cmake --install` stays as it is.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fullscr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "fullscr project <fullscr@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen seaside animation of the screensaver kind")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
fullscr switches the display to 800x600 at 16 bits per pixel, full screen,
and plays a looping scene until a key or the mouse is touched: clouds drift
over the sea, dunes with sea grass scroll past at their own pace, four small
beach buggies cross in their lanes at random times, and every ten seconds
one of them makes a turbo dash across the middle of the screen.

It runs on its own, and as a hack of the X screensaver daemon
(xscreensaver), whose settings tool shows it as Dunes with its description
once it is added to the daemon's list of programs.]])
# Depends comes from the libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/finish-staging.cmake)
# Read by finish-staging.cmake, which runs inside cpack (it sees CPACK_ names only).
set(CPACK_FULLSCR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_FULLSCR_MAN_DIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_FULLSCR_STRIP ${CMAKE_STRIP})

include(CPack)
