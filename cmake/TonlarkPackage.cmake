# The Debian package: `cpack -G DEB` in the build folder makes
# tonlark_<version>_<arch>.deb with the application and its menu entry,
# tonlark-analyze and its manual page, the VST3 in /usr/lib/vst3 and the LV2
# bundle in /usr/lib/lv2 (where Debian's hosts look), the README and the
# copyright file. dpkg-shlibdeps finds the shared libraries it depends on.

# The manual page, compressed as Debian installs manual pages.
set(tonlark_man_page "${PROJECT_SOURCE_DIR}/packaging/linux/tonlark-analyze.1")
set(tonlark_man_page_gz "${CMAKE_BINARY_DIR}/man/tonlark-analyze.1.gz")
add_custom_command(OUTPUT "${tonlark_man_page_gz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND gzip -9 -n -c "${tonlark_man_page}" > "${tonlark_man_page_gz}"
    DEPENDS "${tonlark_man_page}"
    VERBATIM)
add_custom_target(tonlark_man_page ALL DEPENDS "${tonlark_man_page_gz}")
install(FILES "${tonlark_man_page_gz}" DESTINATION share/man/man1)

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/packaging/linux/copyright"
        DESTINATION share/doc/tonlark)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonlark)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_CONTACT "Korvane <tonlark@korvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tuner, tap tempo and tempo detection for musicians")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tuner, tap tempo and tempo detection for musicians
 Tonlark listens to an audio input and shows, in one window, a tuner
 (chromatic or guided for nine instruments, needle or strobe), tap tempo,
 the tempo detected from the audio, the host's transport, and the input's
 stereo correlation.
 .
 This package holds the standalone application, its VST3 and LV2 plug-ins,
 and tonlark-analyze, the same analysis on audio files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://korvane.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries when it first needs a window, without linking
# them, so dpkg-shlibdeps cannot see them; the window's text needs a font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1, fonts-dejavu-core")
# JUCE opens JACK at run time when the user chooses it, without linking it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
