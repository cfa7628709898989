// The built VST3 and LV2 plug-ins, loaded through JUCE's own hosting classes
// as a host would load them, and put through what a strict plug-in validator
// asks of a plug-in: found and instantiated, its editor opened and closed,
// prepared at every common sample rate with block sizes from 1 to 4096 that
// change from call to call, fed silence, noise, full-scale squares and
// NaN/Inf bursts, its state saved, restored and saved again, foreign and
// truncated state refused, and a playing host transport handed in.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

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

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format f)
{
    if (f == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();

    return std::make_unique<juce::LV2PluginFormat>();
}

// Finds the one plug-in the built binary holds, as a host's scan would.
juce::OwnedArray<juce::PluginDescription> scan (juce::AudioPluginFormat& format, Format f)
{
    juce::OwnedArray<juce::PluginDescription> types;

    if (f == Format::vst3)
    {
        format.findAllTypesForFile (types, TONLARK_VST3_BUNDLE);
        return types;
    }

    for (const auto& uri : format.searchPathsForPlugins (juce::FileSearchPath (TONLARK_LV2_FOLDER), true, false))
        if (uri == TONLARK_LV2_URI)
            format.findAllTypesForFile (types, uri);

    return types;
}

class PluginCheck : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        format = makeFormat (GetParam());
        const auto types = scan (*format, GetParam());
        ASSERT_EQ (types.size(), 1) << nameOf (GetParam());
        description = *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::WaitableEvent done;

        format->createPluginInstanceAsync (description, sampleRate, blockSize,
                                           [&] (std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& message)
                                           {
                                               instance = std::move (created);
                                               error = message;
                                               done.signal();
                                           });

        // Instances are made on the message thread; let it run until ours is.
        for (int i = 0; i < 500 && ! done.wait (0); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_TRUE (instance != nullptr) << error;

        if (instance != nullptr)
            instance->enableAllBuses();

        return instance;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

// Input signals, as a function of the sample's running index.
enum class Signal
{
    silence,
    noise,
    square,
    nonFinite
};

void fill (juce::AudioBuffer<float>& buffer, Signal signal, juce::int64 start, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto n = start + i;
            auto& x = buffer.getWritePointer (ch)[i];

            switch (signal)
            {
                case Signal::silence:
                    x = 0.0f;
                    break;
                case Signal::noise:
                    x = noise (random);
                    break;
                case Signal::square:
                    x = (n / 50) % 2 == 0 ? 1.0f : -1.0f;
                    break;
                case Signal::nonFinite:
                    // Bursts of NaN and infinities between stretches of noise.
                    x = n % 997 < 40 ? (n % 3 == 0 ? nan : (n % 3 == 1 ? inf : -inf)) : 0.5f * noise (random);
                    break;
            }
        }
    }
}

// Runs blocks of changing size through the instance; the output must be the
// input passed through, and finite wherever the input is.
void processAndCheck (juce::AudioPluginInstance& instance, int maxBlock, Signal signal, const juce::String& where)
{
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::AudioBuffer<float> input (channels, maxBlock);
    juce::MidiBuffer midi;
    std::mt19937 random (7);
    const int sizes[] { maxBlock, 1, maxBlock / 2 + 1, 3, maxBlock, 64, maxBlock - 1, 17 };
    juce::int64 position = 0;
    int failures = 0;

    for (int round = 0; round < 3; ++round)
    {
        for (auto size : sizes)
        {
            size = juce::jlimit (1, maxBlock, size);
            buffer.setSize (channels, size, false, false, true);
            input.setSize (channels, size, false, false, true);
            fill (input, signal, position, random);
            buffer.makeCopyOf (input, true);
            instance.processBlock (buffer, midi);
            position += size;

            for (int ch = 0; ch < instance.getTotalNumOutputChannels() && failures < 5; ++ch)
            {
                for (int i = 0; i < size && failures < 5; ++i)
                {
                    const auto in = input.getSample (ch, i);
                    const auto out = buffer.getSample (ch, i);

                    if (! std::isfinite (in))
                        continue;

                    if (! std::isfinite (out) || std::abs (out - in) > 1.0e-6f)
                    {
                        ADD_FAILURE() << where << ": block of " << size << ", channel " << ch << ", sample " << i << ": in " << in
                                      << ", out " << out;
                        ++failures;
                    }
                }
            }
        }
    }
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

// A host's saved state with some of our preferences changed. Both wrappers
// keep our state (a binary XML element "TonlarkState", followed in VST3 by
// the wrapper's own data) as one JUCE base64 token: inside the host's XML in
// VST3, inside a Turtle string in LV2. The token is decoded, our element
// changed and the token written back, so the state is one a user could have
// saved.
juce::String changeToken (const juce::String& token, const std::function<void (juce::XmlElement&)>& change)
{
    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (token) || block.getSize() < 8)
        return {};

    const auto xmlLength = static_cast<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4));
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));

    if (xml == nullptr || ! xml->hasTagName ("TonlarkState") || 8 + xmlLength > block.getSize())
        return {};

    change (*xml);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    changed.append (static_cast<const char*> (block.getData()) + 8 + xmlLength, block.getSize() - 8 - xmlLength);
    return changed.toBase64Encoding();
}

// Finds our token in a host's state and passes it through `edit`; returns the
// state with the edited token, or nothing when there is no token.
juce::MemoryBlock editOurState (const juce::MemoryBlock& hostState, const std::function<juce::String (const juce::String&)>& edit)
{
    if (auto vst3 = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
    {
        auto* component = vst3->getChildByName ("IComponent");

        if (component == nullptr)
            return {};

        const auto edited = edit (component->getAllSubText().trim());

        if (edited.isEmpty())
            return {};

        component->deleteAllTextElements();
        component->addTextElement (edited);
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*vst3, result);
        return result;
    }

    const auto turtle = hostState.toString();
    const auto start = turtle.indexOf (":StateString> \"");

    if (start < 0)
        return {};

    const auto tokenStart = start + 15;
    const auto tokenEnd = turtle.indexOfChar (tokenStart, '"');
    const auto edited = edit (turtle.substring (tokenStart, tokenEnd));

    if (edited.isEmpty())
        return {};

    const auto result = turtle.substring (0, tokenStart) + edited + turtle.substring (tokenEnd);
    return juce::MemoryBlock (result.toRawUTF8(), result.getNumBytesAsUTF8());
}

// Our preferences as a host's state holds them.
std::unique_ptr<juce::XmlElement> readOurState (const juce::MemoryBlock& hostState)
{
    std::unique_ptr<juce::XmlElement> found;
    editOurState (hostState,
                  [&found] (const juce::String& token)
                  {
                      juce::MemoryBlock block;

                      if (block.fromBase64Encoding (token))
                          found = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));

                      return juce::String();
                  });
    return found;
}

// Without a window manager some properties a window asks about (its
// minimised state) name atoms the X server has never heard of, and each JUCE
// copy in the process (ours and the plug-in's) installs and restores error
// handlers of its own. Xlib's default handler ends the process on the first
// such error, so the check keeps one of its own that ignores them,
// as a host's toolkit does.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

void collectEmbeddings (juce::Component& component, juce::Array<juce::XEmbedComponent*>& found)
{
    if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&component))
        found.add (embedding);

    for (auto* child : component.getChildren())
        collectEmbeddings (*child, found);
}

// Closes a hosted editor the way a careful host does. JUCE's X11 embedding
// answers a ConfigureNotify from the plug-in's window by posting a message
// that holds a plain pointer to the embedding component; an editor deleted
// while such a message waits in the queue is used after it is gone. So the
// plug-in's window is first let go (no event for it is handled from then on),
// then everything already queued is dispatched, and only then is the editor
// deleted.
void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    juce::Array<juce::XEmbedComponent*> embeddings;
    collectEmbeddings (*editor, embeddings);

    for (auto* embedding : embeddings)
        embedding->removeClient();

    // Messages are handled in the order they were posted: once this one has
    // run, so has every message posted for the editor before it.
    auto drained = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([drained] { drained->store (true); });

    for (int i = 0; i < 1000 && ! drained->load(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_TRUE (drained->load()) << "the message queue never reached the editor's close";
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

class PlayingHost final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 3, 4 });
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (static_cast<double> (samples) / 48000.0);
        info.setPpqPosition (static_cast<double> (samples) / 24000.0);
        return info;
    }

    juce::int64 samples = 0;
};
} // namespace

//==============================================================================
TEST_P (PluginCheck, ScanFindsTonlark)
{
    EXPECT_EQ (description.name, "Tonlark");
    EXPECT_EQ (description.manufacturerName, "Korvane");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, nameOf (GetParam()));

    if (GetParam() == Format::lv2)
        EXPECT_EQ (description.fileOrIdentifier, TONLARK_LV2_URI);

    auto instance = create();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Tonlark");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->hasEditor());
}

TEST_P (PluginCheck, EditorOpensAndClosesAgain)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    for (int round = 0; round < 2; ++round)
    {
        XSetErrorHandler (ignoreXError);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

        editor->addToDesktop (0);
        editor->setVisible (true);
        XSetErrorHandler (ignoreXError);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        // Audio goes on while the editor is open.
        processAndCheck (*instance, 512, Signal::noise, "with the editor open");
        XSetErrorHandler (ignoreXError);
        closeEditor (editor);
    }

    instance->releaseResources();
}

TEST_P (PluginCheck, EverySampleRateAndBlockSizeAndSignal)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);

    for (auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (auto maxBlock : { 1, 32, 512, 4096 })
        {
            instance->setRateAndBufferSizeDetails (rate, maxBlock);
            instance->prepareToPlay (rate, maxBlock);

            for (auto signal : { Signal::silence, Signal::noise, Signal::square, Signal::nonFinite, Signal::noise })
            {
                const auto where = juce::String (rate) + " Hz, blocks up to " + juce::String (maxBlock) + ", signal "
                                   + juce::String (static_cast<int> (signal));
                processAndCheck (*instance, maxBlock, signal, where);
            }

            instance->releaseResources();
        }
    }
}

TEST_P (PluginCheck, StateSurvivesAFreshInstanceByteForByte)
{
    auto first = create();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);
    const auto saved = saveState (*first);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    second->prepareToPlay (48000.0, 512);
    EXPECT_EQ (saveState (*second), saved);
}

TEST_P (PluginCheck, ChangedPreferencesSurviveAFreshInstance)
{
    auto first = create();
    ASSERT_NE (first, nullptr);
    const auto defaults = saveState (*first);
    auto ours = readOurState (defaults);
    ASSERT_NE (ours, nullptr) << "no TonlarkState in the host's state";
    EXPECT_EQ (ours->getIntAttribute ("referencePitchTenthsHz"), 4400);

    // A reference pitch of 442 Hz, the Compact view and the meter off.
    const auto changed = editOurState (defaults,
                                       [] (const juce::String& token)
                                       {
                                           return changeToken (token,
                                                               [] (juce::XmlElement& xml)
                                                               {
                                                                   xml.setAttribute ("referencePitchTenthsHz", 4420);
                                                                   xml.setAttribute ("compactModePreference", 1);
                                                                   xml.setAttribute ("correlationMeterPreference", 0);
                                                               });
                                       });
    ASSERT_GT (changed.getSize(), 0u);

    auto second = create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));
    const auto saved = saveState (*second);
    ours = readOurState (saved);
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (ours->getIntAttribute ("referencePitchTenthsHz"), 4420);
    EXPECT_EQ (ours->getIntAttribute ("compactModePreference"), 1);
    EXPECT_EQ (ours->getIntAttribute ("correlationMeterPreference"), 0);

    auto third = create();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (saveState (*third), saved) << "saved, restored and saved again: the same bytes";
}

TEST_P (PluginCheck, ForeignAndTruncatedStateKeepTheDefaults)
{
    auto reference = create();
    ASSERT_NE (reference, nullptr);
    const auto defaults = saveState (*reference);
    ASSERT_GT (defaults.getSize(), 8u);

    std::mt19937 random (11);
    juce::MemoryBlock garbage (777);

    for (size_t i = 0; i < garbage.getSize(); ++i)
        static_cast<char*> (garbage.getData())[i] = static_cast<char> (random());

    const juce::String foreignXml ("<?xml version=\"1.0\"?><SomeOtherPlugin gain=\"0.5\"/>");

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };

    // A well-formed host state around a token of our own choosing: the host
    // passes it on, and our loader alone decides.
    const auto wrapped = [&defaults] (const juce::MemoryBlock& ours)
    {
        return editOurState (defaults, [&ours] (const juce::String&)
                             { return ours.toBase64Encoding(); });
    };

    juce::MemoryBlock ourDefaults;
    editOurState (defaults,
                  [&ourDefaults] (const juce::String& token)
                  {
                      ourDefaults.fromBase64Encoding (token);
                      return juce::String();
                  });
    ASSERT_GT (ourDefaults.getSize(), 40u);

    juce::MemoryBlock foreignElement;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPlugin"), foreignElement);

    const Case cases[] {
        { "random bytes", garbage },
        { "another plug-in's XML", juce::MemoryBlock (foreignXml.toRawUTF8(), foreignXml.getNumBytesAsUTF8()) },
        { "the host's state cut in half", juce::MemoryBlock (defaults.getData(), defaults.getSize() / 2) },
        { "the host's state less its last byte", juce::MemoryBlock (defaults.getData(), defaults.getSize() - 1) },
        { "ours cut in half inside the host's", wrapped (juce::MemoryBlock (ourDefaults.getData(), ourDefaults.getSize() / 2)) },
        { "ours less 20 bytes inside the host's", wrapped (juce::MemoryBlock (ourDefaults.getData(), ourDefaults.getSize() - 20)) },
        { "another plug-in's element inside the host's", wrapped (foreignElement) },
        { "random bytes inside the host's", wrapped (garbage) },
        { "a single byte", juce::MemoryBlock (defaults.getData(), 1) },
        { "nothing", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        auto instance = create();
        ASSERT_NE (instance, nullptr) << c.what;
        instance->setStateInformation (c.data.getData(), static_cast<int> (c.data.getSize()));
        instance->prepareToPlay (48000.0, 256);
        processAndCheck (*instance, 256, Signal::noise, c.what);
        EXPECT_EQ (saveState (*instance), defaults) << c.what;
    }
}

TEST_P (PluginCheck, APlayingHostTransportIsTakenIn)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    PlayingHost host;
    instance->setPlayHead (&host);
    instance->prepareToPlay (48000.0, 480);

    for (int block = 0; block < 200; ++block, host.samples += 480)
        processAndCheck (*instance, 480, Signal::square, "while the host plays");

    instance->setPlayHead (nullptr);
    processAndCheck (*instance, 480, Signal::noise, "after the host took its play head away");
    instance->releaseResources();
}

// The clock on the plug-in's MIDI output, as the host receives it: the
// sample of every clock from the start of the run, and the other messages.
struct HostedMidiOut
{
    std::vector<juce::int64> clocks;
    std::vector<int> others; // status bytes
};

HostedMidiOut playAndCollectMidi (juce::AudioPluginInstance& instance, PlayingHost& host, int blockSize, int numBlocks)
{
    HostedMidiOut out;
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block, host.samples += blockSize)
    {
        buffer.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.7f), 0); // the host's own MIDI, not to come back
        instance.processBlock (buffer, midi);

        for (const auto event : midi)
        {
            if (event.data[0] == 0xf8)
                out.clocks.push_back (host.samples + event.samplePosition);
            else
                out.others.push_back (event.data[0]);
        }
    }

    return out;
}

// With sync out on and a tempo on show (locked here, so no audio is needed)
// the host reads 24 clocks to the quarter note on the LV2's MIDI output while
// it plays; with sync out off, nothing, and never the host's own MIDI.
TEST_P (PluginCheck, SyncOutSendsMidiClockOnThePluginsMidiOutput)
{
    struct Case
    {
        const char* what;
        int syncOutMode; // 0 off, 1 MIDI clock
        int lockedBpmHundredths;
    };

    for (const auto& c : { Case { "sync out off", 0, 12000 }, Case { "MIDI clock at 120 BPM", 1, 12000 },
                           Case { "MIDI clock at 93.5 BPM", 1, 9350 } })
    {
        auto reference = create();
        ASSERT_NE (reference, nullptr);
        const auto state = editOurState (saveState (*reference),
                                         [&c] (const juce::String& token)
                                         {
                                             return changeToken (token,
                                                                 [&c] (juce::XmlElement& xml)
                                                                 {
                                                                     xml.setAttribute ("syncOutModePreference", c.syncOutMode);
                                                                     xml.setAttribute ("tempoLockPreference", 1);
                                                                     xml.setAttribute ("tempoLockedBpmHundredthsPreference", c.lockedBpmHundredths);
                                                                 });
                                         });
        ASSERT_GT (state.getSize(), 0u) << c.what;

        auto instance = create();
        ASSERT_NE (instance, nullptr) << c.what;
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        PlayingHost host;
        instance->setPlayHead (&host);
        instance->prepareToPlay (48000.0, 480);
        const auto out = playAndCollectMidi (*instance, host, 480, 400);
        instance->setPlayHead (nullptr);
        instance->releaseResources();

        // A VST3 event cannot carry MIDI clock: the VST3 has no MIDI output.
        if (c.syncOutMode == 0 || GetParam() == Format::vst3)
        {
            EXPECT_TRUE (out.clocks.empty() && out.others.empty()) << c.what << ": " << out.clocks.size() << " clocks";
            continue;
        }

        EXPECT_EQ (out.others, std::vector<int> { 0xfa }) << c.what << ": Start alone besides the clocks";
        ASSERT_GT (out.clocks.size(), 24u) << c.what;

        // 24 to the quarter note, at the locked tempo, over the last second.
        const auto bpm = c.lockedBpmHundredths / 100.0;
        const auto spacing = 48000.0 * 60.0 / bpm / 24.0;
        const auto lastSecond = std::count_if (out.clocks.begin(), out.clocks.end(),
                                               [&] (auto at) { return at >= host.samples - 48000; });
        EXPECT_NEAR (static_cast<double> (lastSecond), 24.0 * bpm / 60.0, 1.0) << c.what;

        for (size_t i = 1; i < out.clocks.size(); ++i)
            ASSERT_NEAR (static_cast<double> (out.clocks[i] - out.clocks[i - 1]), spacing, 1.0) << c.what << ", clock " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginCheck, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info)
                          { return std::string (nameOf (info.param)); });
