#pragma once

#include "plugin/standalone/AudioDeviceLifecycle.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Watches the standalone application's audio device and brings it back.
//
// It listens to the device manager (its change messages, and the device's
// callbacks through a silent callback of its own) and looks again four times
// a second on the message thread. While the chosen device is not running, a
// background thread scans the device types for it (opening a JACK client can
// take a while, and must never hold up the window); once the scan lists it,
// the device is reopened with the saved setup. The device types of the
// manager are rescanned whenever the scan finds a change, so the Audio/MIDI
// settings list what is really there.
//
// JACK needs care: libjack keeps one table of clients for the whole process,
// and opening a client after the server has gone first closes and deletes
// every client that server left behind, cancelling their threads wherever
// they are. So one thread at a time opens JACK clients (a scan, a device, the
// settings dialog), no JACK scan runs while the manager holds a JACK device,
// and a JACK device the server shut down is let go of by libjack before it
// is deleted (JUCE's device can still be called back after its shutdown).
class AudioDeviceWatcher final : private juce::Timer
    , private juce::ChangeListener
    , private juce::AudioIODeviceCallback
    , private juce::AsyncUpdater
{
public:
    struct Options
    {
        int numInputChannels = 2; // as the application opens its device
        int numOutputChannels = 2;
        int checkIntervalMs = 250;
        int scanIntervalMs = 300;
        int stallMs = 2000; // no callback for this long: the device has stopped
    };

    // Called on the message thread whenever the state changes (and once at
    // the start).
    using StateCallback = std::function<void (AudioDeviceState)>;

    AudioDeviceWatcher (juce::AudioDeviceManager&, Options, StateCallback);
    ~AudioDeviceWatcher() override;

    AudioDeviceState getState() const noexcept { return lifecycle.getState(); }

    // One look, as the timer takes it.
    void check();

    // Runs something that scans or opens JACK clients on the message thread
    // (the Audio/MIDI settings dialog scans as it opens) while no scan of the
    // watcher's runs.
    void withJackClientsToItself (const std::function<void()>&);

    // The device type, input and output names the user chose, from the
    // manager's saved setup.
    struct SavedSetup
    {
        AudioDeviceLifecycle::SavedChoice choice = AudioDeviceLifecycle::SavedChoice::nothing;
        juce::String typeName, inputName, outputName;
    };

    static SavedSetup readSavedSetup (const juce::XmlElement*);

    // One device type's devices, as a scan found them.
    struct Listing
    {
        juce::String typeName;
        juce::StringArray inputs, outputs;
    };

    static bool lists (const Listing&, const SavedSetup&);

private:
    class Scanner;

    void timerCallback() override { check(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { check(); }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String&) override;
    void handleAsyncUpdate() override { check(); }

    AudioDeviceLifecycle::Observation observe (const SavedSetup&);
    void takeNewScan();
    bool isSafeToTouchDeviceTypes();
    bool holdsJackDevice();
    void releaseDeadJackDevice();
    bool callbacksArrive() const noexcept;
    void showSomeDeviceType();

    juce::AudioDeviceManager& manager;
    const Options options;
    const StateCallback onStateChange;
    AudioDeviceLifecycle lifecycle;
    std::unique_ptr<Scanner> scanner;
    std::vector<Listing> latestScan;
    int latestScanGeneration = 0;
    bool checking = false;
    bool stateReported = false;
    AudioDeviceState reportedState = AudioDeviceState::noDevice;

    std::atomic<juce::uint32> lastCallbackMs { 0 };
    std::optional<juce::uint32> stoppedSinceMs; // when the device was first seen open but stopped

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceWatcher)
};
