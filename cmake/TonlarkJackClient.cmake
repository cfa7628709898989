# JUCE's JACK audio device, with its client made known to Tonlark's sync-out
# (source/plugin/sync/JackClientObserver.h says why and what).
#
# JUCE compiles its JACK device into juce_audio_devices.cpp, the module's one
# source file, and keeps the device's jack_client_t to itself. Here that file
# is copied into the build tree with its relative includes spelled through the
# module path, and its JACK device pointed at a copy of JUCE's in which three
# lines tell the observer when the client opens, when it closes and when a
# cycle's audio has been processed. Nothing else in the device changes. Should
# a JUCE update move any of the lines this relies on, configuring stops and
# says so.

set(TONLARK_JACK_DEVICE_DIR "${CMAKE_BINARY_DIR}/jack_device")
set(TONLARK_JACK_OBSERVER_HEADER "${CMAKE_CURRENT_LIST_DIR}/../source/plugin/sync/JackClientObserver.h")
get_filename_component(TONLARK_JACK_OBSERVER_HEADER "${TONLARK_JACK_OBSERVER_HEADER}" ABSOLUTE)

function(tonlark_write_if_changed path text)
    set(old "")
    if(EXISTS "${path}")
        file(READ "${path}" old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${path}" "${text}")
    endif()
endfunction()

# Replaces `find` by `replacement` in the variable `text_var`, exactly once.
function(tonlark_patch_once text_var find replacement what)
    string(FIND "${${text_var}}" "${find}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE's JACK device no longer has the line for ${what} ('${find}'); "
                            "see cmake/TonlarkJackClient.cmake")
    endif()
    string(REPLACE "${find}" "${replacement}" patched "${${text_var}}")
    set(${text_var} "${patched}" PARENT_SCOPE)
endfunction()

function(tonlark_observe_jack_client)
    get_target_property(module_dir juce::juce_audio_devices INTERFACE_JUCE_MODULE_PATH)
    set(devices_dir "${module_dir}/juce_audio_devices")
    set(entry "${devices_dir}/juce_audio_devices.cpp")
    set(jack_original "${devices_dir}/native/juce_linux_JackAudio.cpp")
    set(entry_copy "${TONLARK_JACK_DEVICE_DIR}/juce_audio_devices.cpp")
    set(jack_copy "${TONLARK_JACK_DEVICE_DIR}/juce_linux_JackAudio.cpp")

    file(READ "${jack_original}" jack)
    tonlark_patch_once(jack
        "            inChans.calloc (totalNumberOfInputChannels + 2);\n            outChans.calloc (totalNumberOfOutputChannels + 2);\n"
        "            inChans.calloc (totalNumberOfInputChannels + 2);\n            outChans.calloc (totalNumberOfOutputChannels + 2);\n            tonlark::notifyJackClientOpened (client);\n"
        "the client's opening")
    tonlark_patch_once(jack
        "        close();\n        if (client != nullptr)\n        {\n            juce::jack_client_close (client);"
        "        close();\n        if (client != nullptr)\n        {\n            tonlark::notifyJackClientClosing (client);\n            juce::jack_client_close (client);"
        "the client's closing")
    tonlark_patch_once(jack
        "            ((JackAudioIODevice*) callbackArgument)->process (static_cast<int> (nframes));\n"
        "        {\n            ((JackAudioIODevice*) callbackArgument)->process (static_cast<int> (nframes));\n            tonlark::notifyJackCycleProcessed (((JackAudioIODevice*) callbackArgument)->client, nframes);\n        }\n"
        "the process callback")
    tonlark_patch_once(jack
        "            device->client = nullptr;\n            device->close();"
        "            tonlark::notifyJackClientLost (device->client);\n            device->client = nullptr;\n            device->close();"
        "the server's shutdown")
    string(PREPEND jack "// Generated from ${jack_original} by cmake/TonlarkJackClient.cmake: do not edit.\n#include \"${TONLARK_JACK_OBSERVER_HEADER}\"\n")
    tonlark_write_if_changed("${jack_copy}" "${jack}")

    file(READ "${entry}" text)
    tonlark_patch_once(text "#include \"native/juce_linux_JackAudio.cpp\"" "#include \"${jack_copy}\"" "the JACK device's include")
    string(REGEX REPLACE "#include \"([^\"/][^\"]*)\"" "#include <juce_audio_devices/\\1>" text "${text}")
    # The JACK copy's absolute path went through the line above untouched only
    # if it starts with a slash; put it back should it have been rewritten.
    string(REPLACE "#include <juce_audio_devices/${jack_copy}>" "#include \"${jack_copy}\"" text "${text}")
    string(PREPEND text "// Generated from ${entry} by cmake/TonlarkJackClient.cmake: do not edit.\n")
    tonlark_write_if_changed("${entry_copy}" "${text}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${entry}" "${jack_original}")

    get_target_property(sources juce_audio_devices INTERFACE_SOURCES)
    list(FIND sources "${entry}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "juce_audio_devices does not compile ${entry}; see cmake/TonlarkJackClient.cmake")
    endif()
    list(REMOVE_AT sources ${index})
    list(APPEND sources "${entry_copy}")
    set_target_properties(juce_audio_devices PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

tonlark_observe_jack_client()
