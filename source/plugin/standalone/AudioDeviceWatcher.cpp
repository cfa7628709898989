#include "plugin/standalone/AudioDeviceWatcher.h"

namespace
{
// libjack reports a missing server on the error stream every time a scan
// asks for one; while the application waits for its server that is the
// expected answer, so the scans stay quiet. (JUCE's own JACK device sets the
// same kind of handler once it has a client.)
void ignoreJackMessage (const char*) {}

void quietenJack()
{
    juce::DynamicLibrary jack;

    if (! jack.open ("libjack.so.0"))
        return;

    using SetHandler = void (*) (void (*) (const char*));

    for (auto* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto* set = reinterpret_cast<SetHandler> (jack.getFunction (name)))
            set (ignoreJackMessage);

    // The library stays loaded: JUCE holds it open for its JACK devices, and
    // the handlers must outlive this function.
    jack.close();
}

const juce::String jackTypeName { "JACK" };

// Held by whoever opens, uses or closes a JACK client on purpose: the
// scanner's thread for a scan, the message thread to open or close a device
// or to rescan the manager's device types. (A client opened while the server
// is gone makes libjack delete the clients it left behind: one that another
// thread is using at that moment would be pulled from under it.)
juce::CriticalSection& jackClientLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Makes libjack close the clients of a server that has gone, and end their
// threads: it does so first thing whenever a client is opened. The client
// opened for that is closed at once (with no server none opens at all).
void releaseDeadJackClients()
{
    juce::DynamicLibrary jack;

    if (! jack.open ("libjack.so.0"))
        return;

    using OpenClient = void* (*) (const char*, int, int*, ...);
    using CloseClient = int (*) (void*);
    auto* openClient = reinterpret_cast<OpenClient> (jack.getFunction ("jack_client_open"));
    auto* closeClient = reinterpret_cast<CloseClient> (jack.getFunction ("jack_client_close"));

    if (openClient != nullptr && closeClient != nullptr)
    {
        constexpr int noStartServer = 0x01; // JackNoStartServer
        int status = 0;

        if (auto* client = openClient ("Tonlark-probe", noStartServer, &status))
            closeClient (client);
    }

    jack.close();
}
} // namespace

//==============================================================================
// Scans device types on a thread of its own, with types of its own, so that
// a device type that is slow to answer (a JACK client open waits for the
// server) never holds up the window.
class AudioDeviceWatcher::Scanner final : private juce::Thread
{
public:
    Scanner (juce::AudioDeviceManager& managerToAsk, int intervalMs)
        : juce::Thread ("Tonlark device scan")
        , manager (managerToAsk)
        , interval (intervalMs)
    {
        startThread();
    }

    ~Scanner() override
    {
        // A scan stuck on a server that no longer answers is abandoned.
        stopThread (3000);
    }

    // Scans the named device type (every type when the name is empty), again
    // and again, until paused.
    void scanFor (const juce::String& typeName)
    {
        {
            const juce::ScopedLock sl (lock);

            if (active && wantedType == typeName)
                return;

            active = true;
            wantedType = typeName;
        }

        notify();
    }

    void pause()
    {
        const juce::ScopedLock sl (lock);
        active = false;
    }

    // The newest scan; the number grows with each scan.
    int getLatest (std::vector<Listing>& out) const
    {
        const juce::ScopedLock sl (lock);
        out = latest;
        return generation;
    }

private:
    void run() override
    {
        manager.createAudioDeviceTypes (types);
        quietenJack();

        while (! threadShouldExit())
        {
            scanOnce();
            wait (interval);
        }
    }

    // Whether to scan is read with JACK to this thread: the message thread
    // pauses the scans before it opens a device, and this scan then waits
    // for it and sees the pause.
    void scanOnce()
    {
        const juce::ScopedLock jackClients (jackClientLock());
        bool scan = false;
        juce::String typeName;

        {
            const juce::ScopedLock sl (lock);
            scan = active;
            typeName = wantedType;
        }

        if (! scan)
            return;

        std::vector<Listing> found;

        for (auto* type : types)
        {
            if (typeName.isNotEmpty() && type->getTypeName() != typeName)
                continue;

            type->scanForDevices();
            found.push_back ({ type->getTypeName(), type->getDeviceNames (true), type->getDeviceNames (false) });
        }

        const juce::ScopedLock sl (lock);
        latest = std::move (found);
        ++generation;
    }

    juce::AudioDeviceManager& manager;
    const int interval;
    juce::OwnedArray<juce::AudioIODeviceType> types;

    juce::CriticalSection lock;
    bool active = false;
    juce::String wantedType;
    std::vector<Listing> latest;
    int generation = 0;
};

//==============================================================================
AudioDeviceWatcher::AudioDeviceWatcher (juce::AudioDeviceManager& managerToWatch, Options optionsToUse, StateCallback callback)
    : manager (managerToWatch)
    , options (optionsToUse)
    , onStateChange (std::move (callback))
{
    lastCallbackMs.store (juce::Time::getMillisecondCounter());
    showSomeDeviceType();

    manager.addChangeListener (this);
    manager.addAudioCallback (this);
    scanner = std::make_unique<Scanner> (manager, options.scanIntervalMs);

    check();
    startTimer (options.checkIntervalMs);
}

AudioDeviceWatcher::~AudioDeviceWatcher()
{
    stopTimer();
    cancelPendingUpdate();
    manager.removeChangeListener (this);
    manager.removeAudioCallback (this);
    scanner.reset();

    // The manager deletes its device after this: a dead JACK device must be
    // let go of by libjack first.
    const juce::ScopedLock jackClients (jackClientLock());
    releaseDeadJackDevice();
}

void AudioDeviceWatcher::withJackClientsToItself (const std::function<void()>& work)
{
    const juce::ScopedLock jackClients (jackClientLock());
    work();
}

//==============================================================================
AudioDeviceWatcher::SavedSetup AudioDeviceWatcher::readSavedSetup (const juce::XmlElement* xml)
{
    SavedSetup saved;

    if (xml == nullptr || ! xml->hasTagName ("DEVICESETUP"))
        return saved;

    saved.typeName = xml->getStringAttribute ("deviceType");

    // Older settings name one device for both directions, as JUCE reads them.
    if (xml->getStringAttribute ("audioDeviceName").isNotEmpty())
    {
        saved.inputName = saved.outputName = xml->getStringAttribute ("audioDeviceName");
    }
    else
    {
        saved.inputName = xml->getStringAttribute ("audioInputDeviceName");
        saved.outputName = xml->getStringAttribute ("audioOutputDeviceName");
    }

    const auto namesDevice = saved.inputName.isNotEmpty() || saved.outputName.isNotEmpty();
    saved.choice = namesDevice ? AudioDeviceLifecycle::SavedChoice::device : AudioDeviceLifecycle::SavedChoice::none;
    return saved;
}

bool AudioDeviceWatcher::lists (const Listing& listing, const SavedSetup& saved)
{
    const auto contains = [] (const juce::StringArray& names, const juce::String& name)
    {
        for (auto& n : names)
            if (n.trim().equalsIgnoreCase (name.trim()))
                return true;

        return false;
    };

    if (saved.choice != AudioDeviceLifecycle::SavedChoice::device || listing.typeName != saved.typeName)
        return false;

    // The device manager opens it only when every name it was given is there.
    return (saved.inputName.isEmpty() || contains (listing.inputs, saved.inputName))
           && (saved.outputName.isEmpty() || contains (listing.outputs, saved.outputName));
}

//==============================================================================
void AudioDeviceWatcher::check()
{
    // Opening a device runs the message loop nowhere, but a callback of the
    // state change might: one look at a time.
    if (checking)
        return;

    const juce::ScopedValueSetter<bool> oneAtATime (checking, true);

    // While the scanner's thread scans, nothing here opens, closes or scans
    // a device: the next look does (a scan takes milliseconds).
    const juce::ScopedTryLock jackClients (jackClientLock());

    if (! jackClients.isLocked())
        return;

    const auto savedXml = manager.createStateXml();
    const auto saved = readSavedSetup (savedXml.get());
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

    if (isSafeToTouchDeviceTypes())
        takeNewScan();

    auto seen = observe (saved);
    auto step = lifecycle.update (seen, now);

    // A device that died is let go of before anything opens a JACK client
    // again (a new client makes libjack unmap the dead server's memory,
    // which the dead device's pending port updates would still read); then
    // the watcher looks again.
    if (step.action == AudioDeviceLifecycle::Action::closeDeadDevice)
    {
        releaseDeadJackDevice();
        manager.closeAudioDevice();
        manager.sendChangeMessage();
        takeNewScan();
        seen = observe (saved);
        step = lifecycle.update (seen, now);
    }

    // Opening deletes the device the manager holds: a dead JACK device (one
    // with no channels is never called dead) is let go of by libjack first.
    if (step.action == AudioDeviceLifecycle::Action::openSavedDevice || step.action == AudioDeviceLifecycle::Action::openDefaultDevice)
        releaseDeadJackDevice();

    if (step.action == AudioDeviceLifecycle::Action::openSavedDevice)
        manager.initialise (options.numInputChannels, options.numOutputChannels, savedXml.get(), false);
    else if (step.action == AudioDeviceLifecycle::Action::openDefaultDevice)
        manager.initialise (options.numInputChannels, options.numOutputChannels, nullptr, true);

    // Scan only while the chosen device is not the one running, and only
    // while no device of the manager could be caught half dead by a scan.
    const auto wanted = ! (step.state == AudioDeviceState::running
                           && (saved.choice != AudioDeviceLifecycle::SavedChoice::device || seen.runningSavedDevice));

    const auto scanType = saved.choice == AudioDeviceLifecycle::SavedChoice::device ? saved.typeName : juce::String();
    const auto scanOpensJackClients = scanType.isEmpty() || scanType == jackTypeName;

    if (wanted && isSafeToTouchDeviceTypes() && ! (scanOpensJackClients && holdsJackDevice()))
        scanner->scanFor (scanType);
    else
        scanner->pause();

    if (! stateReported || step.state != reportedState)
    {
        stateReported = true;
        reportedState = step.state;

        if (onStateChange != nullptr)
            onStateChange (step.state);
    }
}

AudioDeviceLifecycle::Observation AudioDeviceWatcher::observe (const SavedSetup& saved)
{
    AudioDeviceLifecycle::Observation seen;
    auto* device = manager.getCurrentAudioDevice();
    const auto setup = manager.getAudioDeviceSetup();

    // A device opened with every channel switched off is kept but never
    // opened: the user's choice, not a device that died.
    const auto noChannels = setup.inputChannels.isZero() && setup.outputChannels.isZero();

    seen.deviceOpen = device != nullptr && device->isOpen() && device->isPlaying();

    // Dead: closed under its owner (a JACK server that went away), or open
    // but stopped for longer than a stall (an ALSA device that failed and
    // ended its thread). A device that is only briefly open and stopped is
    // one on its way down on its own thread, and not yet ours to delete.
    const auto now = juce::Time::getMillisecondCounter();
    const auto stopped = device != nullptr && device->isOpen() && ! device->isPlaying() && ! noChannels;

    if (! stopped)
        stoppedSinceMs.reset();
    else if (! stoppedSinceMs.has_value())
        stoppedSinceMs = now;

    const auto stoppedForLong = stopped && now - *stoppedSinceMs >= static_cast<juce::uint32> (options.stallMs);
    seen.deadDevice = device != nullptr && ! noChannels && (! device->isOpen() || stoppedForLong);
    // Also with no channels: one whose channels went when its ports were
    // unlinked can still be on its way down.
    seen.deviceStopping = device != nullptr && device->isOpen() && ! device->isPlaying() && ! seen.deadDevice;

    seen.callbacksFlowing = seen.deviceOpen && callbacksArrive();

    seen.saved = saved.choice;
    seen.runningSavedDevice = seen.deviceOpen && saved.choice == AudioDeviceLifecycle::SavedChoice::device
                              && manager.getCurrentAudioDeviceType() == saved.typeName
                              && setup.inputDeviceName == saved.inputName && setup.outputDeviceName == saved.outputName;

    for (const auto& listing : latestScan)
    {
        if (saved.choice == AudioDeviceLifecycle::SavedChoice::nothing)
            seen.savedDeviceListed = seen.savedDeviceListed || ! listing.inputs.isEmpty() || ! listing.outputs.isEmpty();
        else
            seen.savedDeviceListed = seen.savedDeviceListed || lists (listing, saved);
    }

    return seen;
}

// A new scan that differs from what the manager's device types list: they
// scan again (quick now: the scan has just had its answer), so the settings
// dialog offers what is there.
void AudioDeviceWatcher::takeNewScan()
{
    std::vector<Listing> scan;
    const auto generation = scanner->getLatest (scan);

    if (generation == latestScanGeneration)
        return;

    latestScanGeneration = generation;
    latestScan = std::move (scan);

    auto changed = false;

    for (const auto& listing : latestScan)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            // A JACK device's client can be deleted under it by the
            // scan's client if its server has just gone.
            if (type->getTypeName() != listing.typeName || (listing.typeName == jackTypeName && holdsJackDevice()))
                continue;

            if (type->getDeviceNames (true) != listing.inputs || type->getDeviceNames (false) != listing.outputs)
            {
                type->scanForDevices();
                changed = true;
            }
        }
    }

    if (changed)
        manager.sendChangeMessage();
}

// With no device, or one that runs and calls back, a scan (here or on the
// scanner's thread) cannot pull the ground from under a device that is going
// down, nor wait on a server that has stopped answering its device.
bool AudioDeviceWatcher::isSafeToTouchDeviceTypes()
{
    auto* device = manager.getCurrentAudioDevice();
    return device == nullptr || (device->isOpen() && device->isPlaying() && callbacksArrive());
}

bool AudioDeviceWatcher::holdsJackDevice()
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == jackTypeName;
}

// A JACK device whose server has gone (JUCE's device closes itself when told
// so) is still called back by libjack once more, when libjack closes its
// client; that happens as soon as any JACK client opens, and must happen
// while the device is still there. The manager's callback lock keeps libjack
// from ending a thread of the device's that is still telling the manager's
// callbacks that the device stopped (the lock would stay locked for good).
void AudioDeviceWatcher::releaseDeadJackDevice()
{
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr || device->getTypeName() != jackTypeName || device->isOpen())
        return;

    const juce::ScopedLock audioCallbacks (manager.getAudioCallbackLock());
    releaseDeadJackClients();
}

bool AudioDeviceWatcher::callbacksArrive() const noexcept
{
    return juce::Time::getMillisecondCounter() - lastCallbackMs.load() < static_cast<juce::uint32> (options.stallMs);
}

// With no device anywhere the manager may have no current type, and the
// settings dialog an empty one. JACK is the one that can appear later (a
// server started after the application), so it is shown where there is one.
void AudioDeviceWatcher::showSomeDeviceType()
{
    if (manager.getCurrentAudioDeviceType().isNotEmpty())
        return;

    const auto& types = manager.getAvailableDeviceTypes();

    if (types.isEmpty())
        return;

    auto name = types.getFirst()->getTypeName();

    for (auto* type : types)
        if (type->getTypeName() == "JACK")
            name = type->getTypeName();

    manager.setCurrentAudioDeviceType (name, false);
}

//==============================================================================
void AudioDeviceWatcher::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    // The manager adds this callback's output to the application's: silence.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    lastCallbackMs.store (juce::Time::getMillisecondCounter());
}

void AudioDeviceWatcher::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // A device that has just started gets the stall time to deliver.
    lastCallbackMs.store (juce::Time::getMillisecondCounter());
}

// Both come on the device's thread (a JACK server that goes away says so on
// one of libjack's): the watcher looks at once, on the message thread.
void AudioDeviceWatcher::audioDeviceStopped()
{
    triggerAsyncUpdate();
}

void AudioDeviceWatcher::audioDeviceError (const juce::String&)
{
    triggerAsyncUpdate();
}
