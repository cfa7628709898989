// The watcher on a real device manager with a device type of the test's own:
// a device that goes away the way a JACK server does (it closes itself and
// stops calling back) and comes back; a start without it; a device that
// stops calling back; the user's choice of none. The message loop runs as
// in the application.
#include "plugin/standalone/AudioDeviceWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace juce
{
// JUCE defines this function, but its public headers do not declare it, so the test declares it by
// hand. The signature has to match JUCE's definition, because the linker is what joins the two.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// The device, the device type and the saved setup all use these two names. The manager finds the
// saved device by comparing them, so a different spelling in one place would look like a missing
// device.
constexpr const char* testTypeName = "Test type";
constexpr const char* deviceName = "Test device";

// What is plugged in, shared by every device type the test creates (the
// manager's and the watcher's scanner's own).
struct World
{
    // The test thread changes these flags while a device thread reads them, which is why they are
    // atomic.
    std::atomic<bool> present { true };
    std::atomic<bool> delivering { true };
    std::atomic<bool> failing { false }; // an open device fails and stops, and stays open
    // Counts successful opens only. An attempt while the device is absent leaves it unchanged, so
    // a test can tell a reopened device from one that was merely waited for.
    std::atomic<int> opens { 0 };
};

// A device without hardware: its own thread calls the callback about every 5 ms and looks at the
// shared World before each block. The callback pointer is handed over under the lock, and
// whichever of stop() and run() swaps it out is the one that sends audioDeviceStopped, so the
// callback hears of each stop once.
class TestDevice final : public juce::AudioIODevice
    , private juce::Thread
{
public:
    TestDevice (World& w)
        : juce::AudioIODevice (deviceName, testTypeName)
        , juce::Thread ("test device")
        , world (w)
    {
    }

    // The thread uses the members of this object, so it has to end before they are destroyed.
    ~TestDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    // An empty string means success and any other text is the error, as JUCE expects of a device.
    // Rate and size are taken as given, without a check against the lists above.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        // Ends the thread of an earlier run before the fields it reads are changed. It also means
        // that a failed open leaves the device closed.
        close();

        if (! world.present)
            return lastError = "the device is not there";

        ++world.opens;
        inputs = ins;
        outputs = outs;
        sampleRate = rate;
        bufferSize = size;
        isDeviceOpen = true;
        failed = false;
        lastError.clear();
        return {};
    }

    void close() override
    {
        // Stopping comes first, so the callback is told of the stop while the device still counts
        // as open.
        stop();
        isDeviceOpen = false;
    }

    bool isOpen() override { return isDeviceOpen; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! isDeviceOpen || newCallback == nullptr)
            return;

        // A second start ends the running thread and tells the former callback before the new one
        // is prepared.
        stop();
        // The callback is prepared before it is stored and before the thread runs, so no block can
        // reach it unprepared.
        newCallback->audioDeviceAboutToStart (this);

        {
            const juce::ScopedLock sl (lock);
            callback = newCallback;
        }

        startThread();
    }

    // Takes the callback away first, then waits for the thread, then notifies. When run() has
    // already taken the callback because the device went away, old stays null and no second notice
    // is sent.
    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;

        {
            const juce::ScopedLock sl (lock);
            std::swap (old, callback);
        }

        // Called without the lock, because run() needs the same lock to finish its pass. Holding
        // it here would block both threads until the timeout. The loop sleeps only 5 ms at a time,
        // so the wait is normally far shorter than 2000 ms.
        stopThread (2000);

        if (old != nullptr)
            old->audioDeviceStopped();
    }

    // A failed device keeps its callback but no longer counts as playing. A device that merely
    // stopped delivering still does, so the two cases look different from outside.
    bool isPlaying() override
    {
        const juce::ScopedLock sl (lock);
        return callback != nullptr && ! failed;
    }

    juce::String getLastError() override { return lastError; }
    // Size and rate read as 0 once the device is closed, although the stored values remain.
    int getCurrentBufferSizeSamples() override { return isDeviceOpen ? bufferSize : 0; }
    double getCurrentSampleRate() override { return isDeviceOpen ? sampleRate : 0.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // What the first callback wrote and the device received, last block.
    std::atomic<float> lastOutputSample { -1.0f };

private:
    // The order of the checks decides which state wins: an absent device ends the thread even when
    // it is not delivering, and a failure is noticed only while it is delivering. The buffers are
    // made once, with the size that open() stored before the thread started.
    void run() override
    {
        juce::AudioBuffer<float> in (2, bufferSize), out (2, bufferSize);

        while (! threadShouldExit())
        {
            juce::Thread::sleep (5);

            // Gone, as a JACK server goes: the device closes under its
            // owner, from its own thread, and says it stopped.
            if (! world.present)
            {
                juce::AudioIODeviceCallback* old = nullptr;

                {
                    const juce::ScopedLock sl (lock);
                    std::swap (old, callback);
                }

                // Set before the notice goes out, so a callback that asks during
                // audioDeviceStopped finds the device closed. The lock is already released by
                // then.
                isDeviceOpen = false;

                if (old != nullptr)
                    old->audioDeviceStopped();

                return;
            }

            if (! world.delivering)
                continue;

            // Failed, as an ALSA device does: it reports the error, ends its
            // thread and stays open.
            if (world.failing)
            {
                // The callback pointer is left in place, so a later stop() or close() still sends
                // audioDeviceStopped. The failed flag is set before the error is reported, so
                // isPlaying() is already false when the callback hears of it.
                const juce::ScopedLock sl (lock);
                failed = true;

                if (callback != nullptr)
                    callback->audioDeviceError ("the device failed");

                return;
            }

            // Held for the whole block: stop() cannot take the callback away in the middle of one,
            // and once it has done so no further block begins.
            const juce::ScopedLock sl (lock);

            if (callback == nullptr)
                return;

            // Each block starts from silence, so the sample stored below is only what the
            // callbacks wrote in this block.
            in.clear();
            out.clear();
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, bufferSize, {});
            lastOutputSample.store (out.getSample (0, 0));
        }
    }

    World& world;
    // Guards callback. The two flags below are atomic instead, because they are read from other
    // threads without the lock.
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<bool> isDeviceOpen { false };
    std::atomic<bool> failed { false };
    juce::BigInteger inputs, outputs;
    double sampleRate = 0.0;
    int bufferSize = 512;
    juce::String lastError;
};

// The list of names is a snapshot from the last scan. A device that appears later stays unlisted,
// and createDevice() refuses it, until this very object scans again. A scan by another instance
// does not help.
class TestDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit TestDeviceType (World& w)
        : juce::AudioIODeviceType (testTypeName)
        , world (w)
    {
    }

    void scanForDevices() override { names = world.present ? juce::StringArray { deviceName } : juce::StringArray(); }
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? names.indexOf (d->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    // The output name decides and the input name is used only when there is no output. The caller
    // owns the returned device. A listed device can still fail to open if it went away after the
    // scan.
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override
    {
        const auto name = out.isNotEmpty() ? out : in;
        return names.contains (name) ? new TestDevice (world) : nullptr;
    }

private:
    World& world;
    juce::StringArray names;
};

// Offers the test's device type as the only one, so no sound hardware of the machine is opened.
// Each call creates a new type with its own list of names, all of them looking at the same World.
class TestDeviceManager final : public juce::AudioDeviceManager
{
public:
    explicit TestDeviceManager (World& w)
        : world (w)
    {
    }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override { types.add (new TestDeviceType (world)); }

private:
    World& world;
};

// The application's own processing: writes a constant, so the test can see
// that the watcher's callback adds nothing to the output.
struct ConstantOutput final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outs, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOuts; ++ch)
            juce::FloatVectorOperations::fill (outs[ch], 0.25f, numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

// The channel masks are binary text, so 11 switches on the first two channels. The buffer size of
// 256 differs from the device's default of 512, which lets a test tell the saved setup from a
// default one.
std::unique_ptr<juce::XmlElement> chosenSetup()
{
    return juce::parseXML (juce::String ("<DEVICESETUP deviceType=\"") + testTypeName + "\" audioOutputDeviceName=\"" + deviceName
                           + "\" audioInputDeviceName=\"" + deviceName + "\" audioDeviceRate=\"44100.0\" audioDeviceBufferSize=\"256\""
                           + " audioDeviceInChans=\"11\" audioDeviceOutChans=\"11\"/>");
}

// The member order matters: world comes before manager, because the devices that the manager owns
// keep a reference to it and have to be gone first.
class WatcherTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The watcher refers to the manager and reports into this fixture, so it goes first. Then
        // the application's callback is removed and the device closed, which ends the device
        // thread while world still exists.
        watcher = nullptr;
        manager.removeAudioCallback (&app);
        manager.closeAudioDevice();
    }

    void startApplication()
    {
        manager.addAudioCallback (&app);
        // The last argument lets the manager fall back to a default device when the saved one
        // cannot be opened. The XML object is a temporary that lives until this call returns.
        manager.initialise (2, 2, chosenSetup().get(), true);

        AudioDeviceWatcher::Options options;
        // Short intervals keep the tests quick. The stall time of 400 ms equals eighty of the
        // device's 5 ms sleeps, so an ordinary scheduling delay is unlikely to pass for a stall.
        options.checkIntervalMs = 50;
        options.scanIntervalMs = 50;
        options.stallMs = 400;
        // The list of reports has no lock, so the reports have to arrive on the message thread,
        // which here is the test's own thread inside runUntil().
        watcher = std::make_unique<AudioDeviceWatcher> (manager, options, [this] (AudioDeviceState s)
                                                        { reported.push_back (s); });
    }

    // Runs the message loop until the condition holds; false after the timeout.
    static bool runUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        // The condition is tested before anything is dispatched and again after each message. One
        // that already holds returns at once, so a test must wait for lost before it can wait for
        // a second running.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            // With true the call returns at once when the queue is empty. The short sleep then
            // keeps the loop from spinning.
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    // Looks at the latest report only, and is false before the first one.
    bool stateIs (AudioDeviceState s) const { return ! reported.empty() && reported.back() == s; }

    // The choice the application would write into its settings now.
    juce::String savedDeviceName() const
    {
        // The manager returns no XML when it has no explicit choice to save. The placeholder keeps
        // that case apart from a saved setup that names no device.
        const auto xml = manager.createStateXml();
        return xml != nullptr ? xml->getStringAttribute ("audioOutputDeviceName") : juce::String ("(nothing)");
    }

    World world;
    TestDeviceManager manager { world };
    ConstantOutput app;
    std::unique_ptr<AudioDeviceWatcher> watcher;
    std::vector<AudioDeviceState> reported;
};
} // namespace

TEST_F (WatcherTest, ADeviceThatGoesAwayIsReopenedWithTheSavedSetupOnceItIsBack)
{
    startApplication();
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));

    world.present = false;
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::lost); }));

    // The dead device is let go of (the settings dialog shows no device, not
    // one at 0 Hz), and the user's choice stays what it was.
    EXPECT_TRUE (runUntil ([this]
                           { return manager.getCurrentAudioDevice() == nullptr; }));
    EXPECT_EQ (savedDeviceName(), deviceName);

    juce::Thread::sleep (300); // a few scans that find nothing
    EXPECT_TRUE (stateIs (AudioDeviceState::lost));
    // Still the first open: attempts on an absent device are not counted.
    EXPECT_EQ (world.opens.load(), 1);

    // Taken before the flag changes, so the measured time covers the whole wait, including the
    // next scan.
    const auto back = juce::Time::getMillisecondCounter();
    world.present = true;
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));
    const auto tookMs = juce::Time::getMillisecondCounter() - back;
    EXPECT_LT (tookMs, 2000u) << "reopened " << tookMs << " ms after the device came back";

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    // The device's default is 512, so 256 shows that the saved setup was used and not a default
    // one.
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), testTypeName);
    EXPECT_EQ (savedDeviceName(), deviceName);

    // Compares the full history, so a repeated report or a state in between would fail here too.
    EXPECT_EQ (reported, (std::vector<AudioDeviceState> { AudioDeviceState::running, AudioDeviceState::lost, AudioDeviceState::running }));
}

TEST_F (WatcherTest, AStartWithoutTheDeviceOpensItWhenItAppears)
{
    world.present = false;
    startApplication();

    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::noDevice); }));
    // The fallback to a default device was allowed at the start, but with nothing listed there is
    // none to open.
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (savedDeviceName(), deviceName) << "a start without the device keeps the choice";

    world.present = true;
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (manager.getAvailableDeviceTypes().getFirst()->getDeviceNames (false), juce::StringArray { deviceName })
        << "the settings dialog lists the device that appeared";
}

TEST_F (WatcherTest, ADeviceThatStopsCallingBackIsLostUntilItCallsAgain)
{
    startApplication();
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));

    // The device thread keeps running and the device stays open and playing. Only the blocks are
    // missing.
    world.delivering = false;
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::lost); }));

    world.delivering = true;
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));
    EXPECT_EQ (world.opens.load(), 1) << "a stalled device is waited for, not reopened";
}

TEST_F (WatcherTest, ADeviceThatFailsAndStaysOpenIsReopened)
{
    startApplication();
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));

    world.failing = true;
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::lost); }));

    // Clearing the flag does not revive the old device, whose thread has ended, so only a new
    // start brings blocks again. It is cleared right after the loss is reported, because a reopen
    // that failed once more would raise the count above two.
    world.failing = false;
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));
    EXPECT_EQ (world.opens.load(), 2);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
}

TEST_F (WatcherTest, TheUsersChoiceOfNoneIsNotUndone)
{
    startApplication();
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));

    auto setup = manager.getAudioDeviceSetup();
    // Both names have to go, since the test's device type falls back to the input name when the
    // output name is empty.
    setup.inputDeviceName = setup.outputDeviceName = {};
    // The second argument marks this as the user's explicit choice, which is what the manager
    // would save.
    manager.setAudioDeviceSetup (setup, true);

    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::noDevice); }));
    // The condition never holds, so this just keeps the message loop running for 500 ms, ten times
    // the check interval. The device is present all the while, so an unwanted reopen would succeed
    // and be counted.
    runUntil ([]
              { return false; },
              500);
    EXPECT_TRUE (stateIs (AudioDeviceState::noDevice));
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (world.opens.load(), 1);
}

TEST_F (WatcherTest, WatchingAddsNothingToTheOutput)
{
    startApplication();
    ASSERT_TRUE (runUntil ([this]
                           { return stateIs (AudioDeviceState::running); }));

    // The cast reaches lastOutputSample. The manager owns the device, so the pointer is good only
    // while that device stays open in it.
    auto* device = dynamic_cast<TestDevice*> (manager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    // The sample starts at -1, so a value of zero or more means that at least one block has been
    // finished.
    ASSERT_TRUE (runUntil ([device]
                           { return device->lastOutputSample.load() >= 0.0f; }));
    // The manager sums the output of its callbacks, so anything the watcher left in its buffer
    // would change the value. A float holds 0.25 exactly, so no tolerance is needed.
    EXPECT_EQ (device->lastOutputSample.load(), 0.25f);
}

TEST (AudioDeviceWatcherSavedSetup, ReadsTheChoiceAsTheDeviceManagerWroteIt)
{
    using Saved = AudioDeviceLifecycle::SavedChoice;

    // The rows keep two cases apart: no usable setup means nothing was chosen, while a setup that
    // names no device is a choice of none. The ALSA row has a single device name, which counts for
    // both input and output.
    struct Case
    {
        const char* xml;
        Saved expect;
        const char* input;
        const char* output;
    };

    // clang-format off
    const Case cases[] = {
        { nullptr,                                                                                        Saved::nothing, "",       "" },
        { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>", Saved::device, "system", "system" },
        { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"\" audioInputDeviceName=\"\"/>",        Saved::none,    "",       "" },
        { "<DEVICESETUP deviceType=\"ALSA\" audioDeviceName=\"hw:1\"/>",                                   Saved::device, "hw:1",   "hw:1" },
        { "<OTHER/>",                                                                                     Saved::nothing, "",       "" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml != nullptr ? c.xml : "no saved setup");
        const auto xml = c.xml != nullptr ? juce::parseXML (c.xml) : nullptr;
        const auto saved = AudioDeviceWatcher::readSavedSetup (xml.get());
        // Compared as numbers so that a failure prints readable values.
        EXPECT_EQ (static_cast<int> (saved.choice), static_cast<int> (c.expect));
        EXPECT_EQ (saved.inputName, c.input);
        EXPECT_EQ (saved.outputName, c.output);
    }

    // The scan must list every name the manager will ask for.
    const auto jack = AudioDeviceWatcher::readSavedSetup (juce::parseXML ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>").get());
    // Type, input and output all have to match: the right names under another type do not count,
    // nor does a device listed for one direction only. The XML behind jack is gone by now, so the
    // saved setup has to hold its own strings.
    EXPECT_TRUE (AudioDeviceWatcher::lists ({ "JACK", { "system" }, { "system" } }, jack));
    EXPECT_FALSE (AudioDeviceWatcher::lists ({ "JACK", {}, {} }, jack));
    EXPECT_FALSE (AudioDeviceWatcher::lists ({ "JACK", { "system" }, {} }, jack));
    EXPECT_FALSE (AudioDeviceWatcher::lists ({ "ALSA", { "system" }, { "system" } }, jack));
}
