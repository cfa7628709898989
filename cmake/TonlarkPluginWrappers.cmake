# The VST3 and LV2 wrappers with a message thread that leaves the X display
# alone until a window needs it (source/plugin/wrapper/PluginMessageThread.h
# says why), and the LV2 wrapper with a play head that carries the host's
# transport between its position messages, which come on an input port of
# their own (source/plugin/wrapper/LV2PlayHead.h).
#
# JUCE compiles each wrapper from one source file of juce_audio_plugin_client
# into the format's target. Here that file is copied into the build tree with
# its include of JUCE's Linux message thread pointed at ours; its other
# relative includes are spelled through the module path, so the copy compiles
# from anywhere. The LV2 copy then takes the edits in
# source/plugin/wrapper/lv2_patches: each NAME.find is a passage of JUCE's
# file, found exactly once, and NAME.replace what stands there instead.
# Should a JUCE update move any of the lines this relies on, configuring
# stops and says so.

set(TONLARK_WRAPPER_DIR "${CMAKE_BINARY_DIR}/plugin_wrappers")
get_filename_component(TONLARK_WRAPPER_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../source/plugin/wrapper" ABSOLUTE)
set(TONLARK_MESSAGE_THREAD_HEADER "${TONLARK_WRAPPER_SOURCE_DIR}/PluginMessageThread.h")

# Applies the edits in patch_dir to the wrapper's text in text_var.
function(tonlark_patch_wrapper text_var original patch_dir)
    set(text "${${text_var}}")
    file(GLOB finds "${patch_dir}/*.find")
    list(SORT finds)

    foreach(find_file IN LISTS finds)
        string(REGEX REPLACE "\\.find$" ".replace" replace_file "${find_file}")
        file(READ "${find_file}" find)
        file(READ "${replace_file}" replacement)
        string(CONFIGURE "${replacement}" replacement @ONLY)
        string(FIND "${text}" "${find}" first)
        string(FIND "${text}" "${find}" last REVERSE)

        if(first EQUAL -1 OR NOT first EQUAL last)
            message(FATAL_ERROR "${original} no longer holds the passage in ${find_file} exactly once; "
                                "see cmake/TonlarkPluginWrappers.cmake")
        endif()

        string(REPLACE "${find}" "${replacement}" text "${text}")
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${find_file}" "${replace_file}")
    endforeach()

    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# format: VST3 or LV2; wrapper: the wrapper source inside the module;
# include_line: the line that includes JUCE's message thread there;
# patch_dir (optional): further edits.
function(tonlark_use_own_message_thread format wrapper include_line)
    get_target_property(module_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client_dir "${module_dir}/juce_audio_plugin_client")
    set(original "${client_dir}/${wrapper}")
    set(entry "${client_dir}/juce_audio_plugin_client_${format}.cpp")
    set(copy "${TONLARK_WRAPPER_DIR}/juce_audio_plugin_client_${format}.cpp")

    file(READ "${original}" text)
    string(FIND "${text}" "${include_line}" at)

    if(at EQUAL -1)
        message(FATAL_ERROR "${original} no longer includes JUCE's message thread as '${include_line}'; "
                            "see cmake/TonlarkPluginWrappers.cmake")
    endif()

    string(REPLACE "${include_line}" "#include \"${TONLARK_MESSAGE_THREAD_HEADER}\"" text "${text}")
    string(REGEX REPLACE "#include \"\\.\\./utility/([^\"]+)\"" "#include <juce_audio_plugin_client/utility/\\1>" text "${text}")

    if(ARGC GREATER 3)
        tonlark_patch_wrapper(text "${original}" "${ARGV3}")
        # The LV2 play head stands inside the wrapper's namespace; the plain
        # C++ class it carries the transport with comes first, at file scope.
        string(PREPEND text "#include \"${TONLARK_WRAPPER_SOURCE_DIR}/LV2TransportCarry.h\"\n")
    endif()
    string(PREPEND text "// Generated from ${original} by cmake/TonlarkPluginWrappers.cmake: do not edit.\n")

    # Written only when it changes, so a reconfigure rebuilds nothing.
    set(old "")
    if(EXISTS "${copy}")
        file(READ "${copy}" old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${copy}" "${text}")
    endif()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(FIND sources "${entry}" index)

    if(index EQUAL -1)
        message(FATAL_ERROR "juce_audio_plugin_client_${format} does not compile ${entry}; "
                            "see cmake/TonlarkPluginWrappers.cmake")
    endif()

    list(REMOVE_AT sources ${index})
    list(APPEND sources "${copy}")
    set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

tonlark_use_own_message_thread(VST3 "VST3/juce_VST3_Wrapper.cpp"
    "#include \"../utility/juce_LinuxMessageThread.h\"")
tonlark_use_own_message_thread(LV2 "LV2/juce_LV2_Client.cpp"
    "#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>"
    "${TONLARK_WRAPPER_SOURCE_DIR}/lv2_patches")
