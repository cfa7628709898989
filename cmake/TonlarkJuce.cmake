# Compiles the JUCE modules exactly once, as two static libraries:
#
#   tonlark_juce_audio  core, audio basics, audio formats and dsp (no GUI)
#   tonlark_juce_gui    events, graphics, GUI, devices, processors and utils
#
# JUCE's own module targets are interface libraries that compile their sources
# into every target linking them. The app, the tests, the benchmarks and the
# tools would each rebuild the whole framework that way, so the sources are
# collected here once and every other target links these libraries instead.

find_package(PkgConfig REQUIRED)
pkg_check_modules(TONLARK_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
pkg_check_modules(TONLARK_GUI_DEPS REQUIRED IMPORTED_TARGET alsa freetype2 fontconfig libpng libjpeg x11)
find_package(Threads REQUIRED)

set(TONLARK_JUCE_AUDIO_MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp)
set(TONLARK_JUCE_GUI_MODULES
    juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_devices juce_audio_processors juce_audio_utils)

# Settings shared by every translation unit that includes a JUCE header, so all
# of them see the same configuration.
set(TONLARK_JUCE_CONFIG
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    # JUCE's own MP3 decoder: music libraries are mostly MP3, and it needs no
    # library of its own.
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_ALSA=1
    JUCE_JACK=1
    LINUX=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

function(tonlark_collect_module_sources out_var)
    set(sources)
    foreach(module IN LISTS ARGN)
        get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
        list(APPEND sources ${module_sources})
    endforeach()
    set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

function(tonlark_module_definitions out_var)
    set(definitions)
    foreach(module IN LISTS ARGN)
        list(APPEND definitions JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    set(${out_var} ${definitions} PARENT_SCOPE)
endfunction()

# --- audio (no GUI) -----------------------------------------------------------
tonlark_collect_module_sources(audio_sources ${TONLARK_JUCE_AUDIO_MODULES})
tonlark_module_definitions(audio_definitions ${TONLARK_JUCE_AUDIO_MODULES})

add_library(tonlark_juce_audio STATIC ${audio_sources})
target_include_directories(tonlark_juce_audio SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
target_compile_definitions(tonlark_juce_audio PUBLIC ${TONLARK_JUCE_CONFIG} ${audio_definitions})
target_compile_features(tonlark_juce_audio PUBLIC cxx_std_17)
target_link_libraries(tonlark_juce_audio
    PUBLIC PkgConfig::TONLARK_CODECS Threads::Threads ${CMAKE_DL_LIBS} rt z)
set_target_properties(tonlark_juce_audio PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(tonlark_juce_audio PUBLIC juce::juce_atomic_wrapper)

# --- GUI, devices and the plug-in model ---------------------------------------
# The standalone wrapper and the JACK client take their names from these.
set(TONLARK_PLUGIN_IDENTITY
    "JucePlugin_Name=\"Tonlark\""
    JucePlugin_Build_Standalone=1)

# JUCE's JACK device tells the sync-out about its client.
include(${CMAKE_CURRENT_LIST_DIR}/TonlarkJackClient.cmake)

tonlark_collect_module_sources(gui_sources ${TONLARK_JUCE_GUI_MODULES})
tonlark_module_definitions(gui_definitions ${TONLARK_JUCE_GUI_MODULES})

# TONLARK_PREBUILT_JUCE_GUI names a tonlark_juce_gui library already built by
# another tree with the same JUCE configuration. The sanitized fuzzer's tree
# uses it: the fuzzer feeds bytes to the state loader, which lives in our own
# code and JUCE's core, so compiling the GUI modules once more with the
# sanitizers would cost most of that build and check nothing the input reaches.
set(TONLARK_PREBUILT_JUCE_GUI "" CACHE FILEPATH "A tonlark_juce_gui library to link instead of compiling one")

if(TONLARK_PREBUILT_JUCE_GUI)
    if(NOT EXISTS "${TONLARK_PREBUILT_JUCE_GUI}")
        message(FATAL_ERROR "TONLARK_PREBUILT_JUCE_GUI: ${TONLARK_PREBUILT_JUCE_GUI} does not exist")
    endif()
    add_library(tonlark_juce_gui STATIC IMPORTED GLOBAL)
    set_target_properties(tonlark_juce_gui PROPERTIES
        IMPORTED_LOCATION "${TONLARK_PREBUILT_JUCE_GUI}"
        INTERFACE_COMPILE_DEFINITIONS "${gui_definitions}")
    target_link_libraries(tonlark_juce_gui INTERFACE tonlark_juce_audio PkgConfig::TONLARK_GUI_DEPS)
else()
    add_library(tonlark_juce_gui STATIC ${gui_sources})
    target_compile_definitions(tonlark_juce_gui
        PUBLIC ${gui_definitions}
        PRIVATE ${TONLARK_PLUGIN_IDENTITY})
    target_link_libraries(tonlark_juce_gui
        PUBLIC tonlark_juce_audio PkgConfig::TONLARK_GUI_DEPS)
    target_include_directories(tonlark_juce_gui SYSTEM PRIVATE
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    set_target_properties(tonlark_juce_gui PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()

# JUCE's own sources are not ours to warn about.
target_compile_options(tonlark_juce_audio PRIVATE -w)
if(NOT TONLARK_PREBUILT_JUCE_GUI)
    target_compile_options(tonlark_juce_gui PRIVATE -w)
endif()
