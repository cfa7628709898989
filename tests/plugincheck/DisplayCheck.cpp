// The VST3 and LV2 plug-ins leave the X display alone until a window is
// asked for. A host on a render server, or one whose display restarts, must
// not be tied to an X server by a plug-in with no window open: Xlib ends the
// whole process when a connection it holds breaks.
//
// DISPLAY names a stand-in for an X server: a socket of this test's own where
// Xlib looks for that display first. It counts who connects and hangs up on
// them, so a connection shows without any display being opened. The host here
// is JUCE's own hosting code in this process; every connection counts,
// whoever makes it.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace
{
enum class Format
{
    vst3,
    lv2
};

const char* nameOf (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

// Listens on the abstract socket "/tmp/.X11-unix/X<n>", which Xlib tries
// before the file of the same name, for a display number no one uses.
class StandInDisplay
{
public:
    StandInDisplay()
    {
        std::mt19937 random (std::random_device {}());

        for (int attempt = 0; attempt < 50 && number < 0; ++attempt)
        {
            const auto candidate = 2000 + static_cast<int> (random() % 50000);
            const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto path = "/tmp/.X11-unix/X" + std::to_string (candidate);
            std::copy (path.begin(), path.end(), address.sun_path + 1);
            const auto length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + path.size());

            if (fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), length) == 0 && ::listen (fd, 16) == 0)
            {
                listener = fd;
                number = candidate;
            }
            else if (fd >= 0)
            {
                ::close (fd);
            }
        }

        if (listener >= 0)
            thread = std::thread ([this]
                                  { answer(); });
    }

    ~StandInDisplay()
    {
        stopping = true;

        if (thread.joinable())
            thread.join();

        if (listener >= 0)
            ::close (listener);
    }

    bool isListening() const { return listener >= 0; }
    std::string name() const { return ":" + std::to_string (number); }
    int connections() const { return accepted.load(); }

private:
    void answer()
    {
        while (! stopping)
        {
            pollfd waiting { listener, POLLIN, 0 };

            if (::poll (&waiting, 1, 20) > 0)
            {
                const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

                if (client >= 0)
                {
                    ++accepted;
                    ::close (client);
                }
            }
        }
    }

    int listener = -1;
    int number = -1;
    std::atomic<int> accepted { 0 };
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// Sets DISPLAY for the life of a test and puts the old value back.
class ScopedDisplay
{
public:
    explicit ScopedDisplay (const char* value)
    {
        if (const auto* old = std::getenv ("DISPLAY"))
            previous = old;

        if (value != nullptr)
            ::setenv ("DISPLAY", value, 1);
        else
            ::unsetenv ("DISPLAY");
    }

    ~ScopedDisplay()
    {
        if (previous.has_value())
            ::setenv ("DISPLAY", previous->c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    }

private:
    std::optional<std::string> previous;
};

class DisplayCheck : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::OwnedArray<juce::PluginDescription> types;

        if (GetParam() == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            format->findAllTypesForFile (types, TONLARK_VST3_BUNDLE);
        }
        else
        {
            format = std::make_unique<juce::LV2PluginFormat>();

            for (const auto& uri : format->searchPathsForPlugins (juce::FileSearchPath (TONLARK_LV2_FOLDER), true, false))
                if (uri == TONLARK_LV2_URI)
                    format->findAllTypesForFile (types, uri);
        }

        if (types.size() != 1)
        {
            ADD_FAILURE() << nameOf (GetParam()) << ": " << types.size() << " plug-ins found";
            return {};
        }

        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::WaitableEvent done;
        format->createPluginInstanceAsync (*types[0], 48000.0, 512,
                                           [&] (std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& message)
                                           {
                                               instance = std::move (created);
                                               error = message;
                                               done.signal();
                                           });

        for (int i = 0; i < 500 && ! done.wait (0); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_NE (instance, nullptr) << error;

        if (instance != nullptr)
            instance->enableAllBuses();

        return instance;
    }

    static void play (juce::AudioPluginInstance& instance, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

        for (int block = 0; block < blocks; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, noise (random));

            instance.processBlock (buffer, midi);
        }
    }

    // What a session does with a plug-in it never shows: load it, play
    // through it, save it, load a second copy from that state and unload both.
    void runASessionWithoutWindows()
    {
        auto first = load();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (48000.0, 512);
        play (*first, 200);

        juce::MemoryBlock state;
        first->getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u);

        auto second = load();
        ASSERT_NE (second, nullptr);
        second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        second->prepareToPlay (44100.0, 512);
        play (*second, 100);

        first->releaseResources();
        second->releaseResources();
        first.reset();
        second.reset();

        // Whatever the plug-in's own message thread does, it has had time to.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }
};
} // namespace

TEST_P (DisplayCheck, LoadingPlayingSavingAndUnloadingConnectToNoDisplay)
{
    StandInDisplay display;
    ASSERT_TRUE (display.isListening());
    const ScopedDisplay named (display.name().c_str());

    runASessionWithoutWindows();
    EXPECT_EQ (display.connections(), 0) << nameOf (GetParam()) << " connected to the display " << display.name()
                                         << " with no window open";
}

// JUCE would fall back to ":0.0" with no display named: somebody else's
// screen on a shared machine. Without one the plug-in offers no window, and
// a session runs as before.
TEST_P (DisplayCheck, WithNoDisplayNamedASessionRunsAndAVst3OffersNoWindow)
{
    const ScopedDisplay unnamed (nullptr);
    runASessionWithoutWindows();

    if (GetParam() == Format::vst3)
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        EXPECT_FALSE (instance->hasEditor());
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        EXPECT_EQ (editor, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, DisplayCheck, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info)
                          { return std::string (nameOf (info.param)); });
