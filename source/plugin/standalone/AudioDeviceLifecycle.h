#pragma once

#include "plugin/standalone/AudioDeviceState.h"

// The standalone application's audio device from start to quit, as
// decisions: from what the watcher sees at one moment (is a device open, do
// its callbacks arrive, what did the user choose, is that device there), the
// state the window shows and the one thing to do about it.
//
// The user's choice is never changed here: a device that goes away is waited
// for and reopened with the saved setup; only the user, in the Audio/MIDI
// settings, chooses another device or none.
class AudioDeviceLifecycle
{
public:
    // What the settings hold about the device.
    enum class SavedChoice
    {
        nothing, // never chosen (a first start): the default device will do
        none, // the user chose "<< none >>"
        device // a device type and device names
    };

    struct Observation
    {
        bool deviceOpen = false; // the device manager holds a device that is open and started
        bool deadDevice = false; // it holds one that closed under it (its server went away) or stopped for good
        bool callbacksFlowing = false; // that device's callbacks keep coming
        SavedChoice saved = SavedChoice::nothing;
        bool runningSavedDevice = false; // the open device is the one the user chose
        bool savedDeviceListed = false; // the newest scan lists the chosen device (with nothing chosen: any device)
        bool deviceStopping = false; // it holds one meant to run that has stopped, not (yet) dead: on its way down
    };

    enum class Action
    {
        none,
        closeDeadDevice, // let go of it, so the settings dialog shows what is really there
        openSavedDevice, // reopen the user's choice: same type, names, rate and buffer size
        openDefaultDevice // nothing was ever chosen: take the default device, as a first start does
    };

    struct Step
    {
        AudioDeviceState state = AudioDeviceState::noDevice;
        Action action = Action::none;
    };

    // A failed open is tried again after this long, not on every look. (A
    // JACK server that has just come back refuses the first client now and
    // then; the second, half a second later, gets in.)
    static constexpr double retrySeconds = 0.5;

    Step update (const Observation&, double nowSeconds) noexcept;
    AudioDeviceState getState() const noexcept { return state; }

private:
    bool hasRun = false;
    double lastOpenAttemptSeconds = -1.0e9;
    AudioDeviceState state = AudioDeviceState::noDevice;
};
