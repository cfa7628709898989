# Where `cmake --install` puts the plug-ins and the application's menu entry.
#
# The plug-ins go where Linux hosts look for them: <prefix>/lib/vst3 and
# <prefix>/lib/lv2 (the default prefix /usr/local is on every host's search
# path). For a per-user install point these at ~/.vst3 and ~/.lv2.
set(TONLARK_VST3_INSTALL_DIR "lib/vst3" CACHE PATH "Where the VST3 bundle is installed (relative to the prefix, or absolute)")
set(TONLARK_LV2_INSTALL_DIR "lib/lv2" CACHE PATH "Where the LV2 bundle is installed (relative to the prefix, or absolute)")

set(tonlark_artefacts "${CMAKE_BINARY_DIR}/Tonlark_artefacts/$<CONFIG>")

install(DIRECTORY "${tonlark_artefacts}/VST3/Tonlark.vst3"
        DESTINATION "${TONLARK_VST3_INSTALL_DIR}"
        USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${tonlark_artefacts}/LV2/Tonlark.lv2"
        DESTINATION "${TONLARK_LV2_INSTALL_DIR}"
        USE_SOURCE_PERMISSIONS)

# The application in the desktop's menus: its entry and its icon.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/tonlark.desktop"
        DESTINATION share/applications)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/tonlark.svg"
        DESTINATION share/icons/hicolor/scalable/apps)
