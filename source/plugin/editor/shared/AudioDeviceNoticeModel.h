#pragma once

#include "plugin/standalone/AudioDeviceState.h"

#include <juce_graphics/juce_graphics.h>

// The notice line over the window's header: why Tonlark hears nothing (no
// audio device, or the device went away and is being reopened), and a
// settings file that could not be written. Window-free: tests read it as a
// table of states.
struct AudioDeviceNoticeModel
{
    struct Input
    {
        AudioDeviceState deviceState = AudioDeviceState::hostRuns;
        juce::String settingsProblem; // empty while the settings save fine
        bool mini = false;
    };

    enum class Tone
    {
        waiting, // the device is being waited for
        problem // something needs the user
    };

    // The words for a device state; empty when audio runs (or a host runs it).
    static juce::String getDeviceText (AudioDeviceState);

    // Whether the analyses hear anything: not while the application has no
    // running device.
    static bool isListening (AudioDeviceState) noexcept;

    // Where the notice sits, in design units: over the header band, left of
    // the Options button, so the way to the Audio/MIDI settings stays open.
    static juce::Rectangle<int> getBounds (bool mini) noexcept;

    static AudioDeviceNoticeModel compute (const Input&);

    bool visible = false;
    juce::String text; // one line per problem
    int lineCount = 0;
    Tone tone = Tone::waiting;
    juce::Rectangle<int> bounds;

    bool operator== (const AudioDeviceNoticeModel& other) const noexcept
    {
        return visible == other.visible && text == other.text && tone == other.tone && bounds == other.bounds;
    }

    bool operator!= (const AudioDeviceNoticeModel& other) const noexcept { return ! operator== (other); }
};
