# The Debian package: `cpack -G DEB` in the build folder (./gorvik.sh package).
# Library dependencies come from dpkg-shlibdeps; run-time data that no
# library names (the sound font) is listed by hand.
set(CPACK_PACKAGE_NAME gorvik)
set(CPACK_PACKAGE_VENDOR "Gorvik developers")
set(CPACK_PACKAGE_CONTACT "Gorvik developers <gorvik@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "robot-programming battle game")
set(CPACK_PACKAGE_DESCRIPTION
  "Players write robots as small programs in VBScript or JScript; the arena\n runs matches of them in a window or headless, with a match log, results,\n recordings, an audience server and sound. Gorview replays recordings.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY gorvik)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Section games would ask for the programs in /usr/games, off root's PATH;
# the programs go to /usr/bin like other programming tools.
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${GORVIK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
