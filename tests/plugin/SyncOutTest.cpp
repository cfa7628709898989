// Sync out on the processor's side: the command line's option, which tempo
// and which beats the clock follows, and the choice remembered against the
// choice for one session.
#include "plugin/PluginProcessor.h"
#include "plugin/sync/JackSyncOut.h"
#include "plugin/sync/SyncOutClock.h"
#include "plugin/sync/SyncOutOption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
struct OptionCase
{
    const char* what;
    std::vector<const char*> arguments;
    bool given;
    SyncOutMode mode;
    bool error;
};

// clang-format off
const OptionCase optionCases[] = {
    { "nothing",                   {},                                          false, SyncOutMode::off,                   false },
    { "other options only",        { "--verbose", "file.wav" },                false, SyncOutMode::off,                   false },
    { "midi",                      { "--sync-out", "midi" },                   true,  SyncOutMode::midiClock,             false },
    { "transport",                 { "--sync-out", "transport" },              true,  SyncOutMode::midiClockAndTransport, false },
    { "off",                       { "--sync-out", "off" },                    true,  SyncOutMode::off,                   false },
    { "with an equals sign",       { "--sync-out=transport" },                 true,  SyncOutMode::midiClockAndTransport, false },
    { "in capitals",               { "--sync-out", "MIDI" },                   true,  SyncOutMode::midiClock,             false },
    { "among others",              { "-x", "--sync-out", "midi", "--other" },  true,  SyncOutMode::midiClock,             false },
    { "the last one counts",       { "--sync-out", "midi", "--sync-out=off" }, true,  SyncOutMode::off,                   false },
    { "no value",                  { "--sync-out" },                           false, SyncOutMode::off,                   true },
    { "an unknown value",          { "--sync-out", "clock" },                  false, SyncOutMode::off,                   true },
    { "an empty value",            { "--sync-out=" },                          false, SyncOutMode::off,                   true },
};
// clang-format on

class SyncOutOptionTest : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P (SyncOutOptionTest, ReadsTheCommandLine)
{
    const auto& c = GetParam();
    juce::StringArray arguments;

    for (auto* a : c.arguments)
        arguments.add (a);

    const auto parsed = SyncOutOption::parse (arguments);
    EXPECT_EQ (parsed.error.isNotEmpty(), c.error) << c.what << ": " << parsed.error;

    if (! c.error)
    {
        EXPECT_EQ (parsed.given, c.given) << c.what;
        EXPECT_EQ (parsed.mode, c.mode) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P (Arguments, SyncOutOptionTest, ::testing::ValuesIn (optionCases));

TEST (SyncOutOptionHelp, NamesTheOptionAndItsValues)
{
    const auto help = SyncOutOption::getHelpText();

    for (auto* word : { "--sync-out", "off", "midi", "transport", "Tonlark:clock_out" })
        EXPECT_TRUE (help.contains (word)) << word;
}

//==============================================================================
struct NextBeatCase
{
    const char* what;
    double anchor, blockStart, samplesPerBeat, expected;
};

// clang-format off
const NextBeatCase nextBeatCases[] = {
    { "anchor ahead",                 1000.0,  500.0, 24000.0,   500.0 },
    { "anchor at the block",          1000.0, 1000.0, 24000.0,     0.0 },
    { "a beat after the anchor",      1000.0, 2000.0, 24000.0, 23000.0 },
    { "three beats on",               1000.0, 1000.0 + 2.5 * 24000.0, 24000.0, 12000.0 },
    { "too old to guide",             1000.0, 1000.0 + 4.5 * 24000.0, 24000.0,    -1.0 },
    { "no anchor",                      -1.0, 2000.0, 24000.0,    -1.0 },
    { "no tempo",                     1000.0, 2000.0,     0.0,    -1.0 },
    { "anchor not a number",           NAN,   2000.0, 24000.0,    -1.0 },
};
// clang-format on

TEST (SyncOutClockTest, PredictsTheNextBeatFromTheNewestOne)
{
    for (const auto& c : nextBeatCases)
        EXPECT_NEAR (SyncOutClock::samplesToNextBeat (c.anchor, c.blockStart, c.samplesPerBeat), c.expected, 1.0e-6) << c.what;
}

// Runs the clock for seconds of 480-sample blocks at 48 kHz; returns the
// absolute samples of its clocks.
std::vector<double> runClock (SyncOutClock& clock, SyncOutClock::Block block, double seconds, double& analysed)
{
    std::vector<double> clocks;
    block.sampleRate = 48000.0;
    block.numSamples = 480;

    for (auto t = 0.0; t < seconds; t += 0.01)
    {
        analysed += block.numSamples;
        block.analysedSamples = analysed;
        const auto count = clock.process (block);

        for (int i = 0; i < count; ++i)
            if (clock.getEvents()[i].type == tonlark::MidiClockEvent::Type::clock)
                clocks.push_back (analysed - block.numSamples + clock.getEvents()[i].sampleOffset);
    }

    return clocks;
}

double bpmOf (const std::vector<double>& clocks)
{
    return (static_cast<double> (clocks.size()) - 1.0) / ((clocks.back() - clocks.front()) / 48000.0) * 60.0 / 24.0;
}

// The tempo of the clocks of the last 8 s, as a drum machine would hear it.
double bpmOfTheLast8Seconds (const std::vector<double>& clocks)
{
    std::vector<double> last;

    for (const auto t : clocks)
        if (t > clocks.back() - 8.0 * 48000.0)
            last.push_back (t);

    return bpmOf (last);
}

// The tempo card's tempo wins while it is handed over; without it (no
// window) the processor's own reading is used; off, nothing is sent.
TEST (SyncOutClockTest, FollowsTheCardsTempoAndWithoutItTheProcessorsReading)
{
    SyncOutClock clock;
    SyncOutClock::Block block;
    block.ownReadingBpm = 90.0f;
    double analysed = 0.0;

    EXPECT_TRUE (runClock (clock, block, 1.0, analysed).empty());
    EXPECT_FALSE (clock.isSending());

    clock.setMode (SyncOutMode::midiClock);
    clock.setShownTempo (128.0f);
    auto clocks = runClock (clock, block, 0.5, analysed);

    for (int i = 0; i < 4; ++i)
    {
        clock.setShownTempo (128.0f);
        const auto more = runClock (clock, block, 0.5, analysed);
        clocks.insert (clocks.end(), more.begin(), more.end());
    }

    EXPECT_TRUE (clock.isSending());
    EXPECT_NEAR (bpmOf (clocks), 128.0, 0.2);

    // The card stops handing over (its window closed): after the hold, the
    // processor's own reading.
    runClock (clock, block, SyncOutClock::shownTempoHoldSeconds + 1.0, analysed);
    EXPECT_NEAR (bpmOf (runClock (clock, block, 4.0, analysed)), 90.0, 0.1);
}

// Switched on while the user taps (a tap on every beat) or the detector
// hears beats, the clock starts on the next beat and its quarter-note
// clocks stay on the beats; once the taps end, it runs on at exactly their
// tempo.
TEST (SyncOutClockTest, PutsTheQuarterClocksOnTheTapsAndOnTheDetectedBeats)
{
    for (const auto audio : { false, true })
    {
        SyncOutClock clock;
        SyncOutClock::Block block;
        block.ownReadingBpm = 100.0f;
        block.audioSource = audio;
        double analysed = 0.0;
        const auto samplesPerBeat = 48000.0 * 60.0 / 100.0;

        runClock (clock, block, 3.3, analysed);
        const auto firstBeat = analysed;
        std::vector<double> clocks;

        for (int beat = 0; beat < 80; ++beat) // 48 s of beats
        {
            block.tapCount = 2 + beat;
            // The detector hears a beat a little after it was played.
            block.lastBeatSamples = audio ? firstBeat + beat * samplesPerBeat : 0.0;

            if (beat == 3)
                clock.setMode (SyncOutMode::midiClock);

            clocks = runClock (clock, block, 0.6, analysed);
        }

        auto worst = 0.0;

        for (const auto c : clocks)
        {
            const auto beats = (c - firstBeat) / samplesPerBeat;
            const auto off = std::abs (beats - std::round (beats)) * samplesPerBeat;

            if (off < samplesPerBeat / 48.0)
                worst = std::max (worst, off);
        }

        EXPECT_LT (worst / 48000.0, 0.003) << (audio ? "detected beats" : "taps");

        if (! audio)
        {
            runClock (clock, block, 2.0, analysed);
            EXPECT_NEAR (bpmOf (runClock (clock, block, 4.0, analysed)), 100.0, 0.02) << "after the taps";
        }
    }
}

// The card's tempo wanders a little off the band's (a reading of the moment);
// the detector's beats, however sparse and a little early or late, hold the
// clock at the tempo they were played at. A tempo that no longer agrees with
// the beats (the card halved it) is followed at once.
TEST (SyncOutClockTest, HoldsTheTempoTheBeatsWereHeardAt)
{
    struct Case
    {
        const char* what;
        double bandBpm;
        float shownBpm;
        double expectedBpm;
    };

    for (const auto& c : { Case { "card a little slow", 112.0, 111.0f, 112.0 },
                           Case { "card a little fast", 87.5, 88.2f, 87.5 },
                           Case { "card halved the tempo", 140.0, 70.0f, 70.0 } })
    {
        SyncOutClock clock;
        clock.setMode (SyncOutMode::midiClock);
        SyncOutClock::Block block;
        block.audioSource = true;
        double analysed = 0.0;
        const auto period = 48000.0 * 60.0 / c.bandBpm;
        const int gaps[] { 1, 1, 3, 1, 6, 1, 2, 8, 1, 4 };
        std::vector<double> clocks;
        auto beat = 0;

        for (int i = 0; beat < 120; ++i)
        {
            beat += gaps[i % std::size (gaps)];
            const auto late = 0.008 * 48000.0 * std::sin (i * 2.1);
            block.lastBeatSamples = 24000.0 + beat * period + late;

            // The card's reading wanders around its tempo.
            block.ownReadingBpm = c.shownBpm + 0.3f * static_cast<float> (std::sin (i * 0.7));
            while (analysed < block.lastBeatSamples + 3000.0)
            {
                const auto more = runClock (clock, block, 0.01, analysed);
                clocks.insert (clocks.end(), more.begin(), more.end());
            }
        }

        EXPECT_NEAR (bpmOfTheLast8Seconds (clocks), c.expectedBpm, 0.1) << c.what;
    }
}

// Without beats to fit (a funk groove's few beats, half of them on a
// syncopated sixteenth), the clock runs at the card's reading averaged over
// a few seconds, and lone beats do not pull it about: over the last 8 s it
// keeps the band's tempo within 0.1 BPM though the reading wanders by
// 0.25. A new tempo (the card doubled it) is taken at once.
TEST (SyncOutClockTest, WithoutBeatsToFitRunsAtTheAveragedReading)
{
    struct Case
    {
        const char* what;
        double loneBeatEverySeconds; // 0: no beat at all
    };

    for (const auto& c : { Case { "no beats", 0.0 }, Case { "lone beats, some syncopated", 7.3 } })
    {
        SyncOutClock clock;
        clock.setMode (SyncOutMode::midiClock);
        SyncOutClock::Block block;
        block.audioSource = true;
        const auto bandBpm = 104.0;
        const auto period = 48000.0 * 60.0 / bandBpm;
        double analysed = 0.0;
        std::vector<double> clocks;
        auto beats = 0;

        for (auto t = 0.0; t < 30.0; t += 0.01)
        {
            block.ownReadingBpm = static_cast<float> (bandBpm + 0.25 * std::sin (t * 2.1));

            if (c.loneBeatEverySeconds > 0.0 && t >= (beats + 1) * c.loneBeatEverySeconds)
            {
                ++beats;
                const auto beat = std::round (t * 48000.0 / period);
                block.lastBeatSamples = (beat - (beats % 2 == 0 ? 0.25 : 0.0)) * period;
            }

            const auto more = runClock (clock, block, 0.01, analysed);
            clocks.insert (clocks.end(), more.begin(), more.end());
        }

        EXPECT_NEAR (bpmOfTheLast8Seconds (clocks), bandBpm, 0.1) << c.what;

        block.ownReadingBpm = static_cast<float> (2.0 * bandBpm);
        runClock (clock, block, 2.0, analysed); // the generator's own glide
        EXPECT_NEAR (bpmOf (runClock (clock, block, 2.0, analysed)), 2.0 * bandBpm, 0.1) << c.what << ": doubled";
    }
}

// A band that speeds up by 2 % over a minute, every beat heard: the clock
// follows, however long the beats before were fitted. Its tempo over the
// last 8 s lags the band's then by a little less than a quarter of a BPM:
// the card's reading lags the band (here by 2 s) and the clock averages it.
TEST (SyncOutClockTest, FollowsABandThatDrifts)
{
    SyncOutClock clock;
    clock.setMode (SyncOutMode::midiClock);
    SyncOutClock::Block block;
    block.audioSource = true;
    const auto bpmAt = [] (double t) { return 110.0 * (1.0 + 0.02 * t / 60.0); };
    double analysed = 0.0, beatAt = 1.0;
    std::vector<double> clocks;

    while (beatAt < 60.0)
    {
        block.lastBeatSamples = beatAt * 48000.0 + 0.004 * 48000.0 * std::sin (beatAt * 9.1);
        block.ownReadingBpm = static_cast<float> (bpmAt (beatAt - 2.0)); // the reading lags the band

        while (analysed < beatAt * 48000.0 + 4000.0)
        {
            const auto more = runClock (clock, block, 0.01, analysed);
            clocks.insert (clocks.end(), more.begin(), more.end());
        }

        beatAt += 60.0 / bpmAt (beatAt);
    }

    EXPECT_NEAR (bpmOfTheLast8Seconds (clocks), bpmAt (56.0), 0.25);
}

//==============================================================================
// The command line's choice holds for the session and is not saved; the
// user's choice replaces it and is saved; a loaded state sets the clock.
TEST (SyncOutPreferenceTest, ASessionChoiceWinsUntilTheUserChoosesAndIsNeverSaved)
{
    TonlarkAudioProcessor p;
    EXPECT_EQ (p.getSyncOutMode(), SyncOutMode::off);

    p.setSyncOutModeForSession (SyncOutMode::midiClockAndTransport);
    EXPECT_EQ (p.getSyncOutMode(), SyncOutMode::midiClockAndTransport);
    EXPECT_EQ (p.getSyncOutModePreference(), SyncOutMode::off);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    TonlarkAudioProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (restored.getSyncOutMode(), SyncOutMode::off);

    p.setSyncOutModePreference (SyncOutMode::midiClock);
    EXPECT_EQ (p.getSyncOutMode(), SyncOutMode::midiClock);
    p.getStateInformation (saved);
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (restored.getSyncOutMode(), SyncOutMode::midiClock);
}

//==============================================================================
// A plug-in's MIDI output over a run of blocks: the messages at their
// samples from the start of the run, the host's own MIDI put in every block.
struct PluginMidiOut
{
    std::vector<juce::int64> clocks;
    std::vector<std::pair<juce::int64, int>> others; // sample, status byte
    int outsideTheBlock = 0;
};

void runPluginBlocks (TonlarkAudioProcessor& p, double sampleRate, const std::vector<int>& blockSizes, double seconds,
                      juce::int64& position, PluginMidiOut& out)
{
    const auto maxBlock = *std::max_element (blockSizes.begin(), blockSizes.end());
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    const auto end = position + static_cast<juce::int64> (seconds * sampleRate);

    for (size_t i = 0; position < end; ++i)
    {
        const auto size = blockSizes[i % blockSizes.size()];
        buffer.setSize (2, size, false, false, true);
        buffer.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
        midi.addEvent (juce::MidiMessage::midiClock(), size - 1); // a clock from elsewhere is not ours to pass on
        p.processBlock (buffer, midi);

        for (const auto event : midi)
        {
            if (event.samplePosition < 0 || event.samplePosition >= size)
                ++out.outsideTheBlock;

            const auto at = position + event.samplePosition;

            if (event.data[0] == 0xf8)
                out.clocks.push_back (at);
            else
                out.others.emplace_back (at, event.data[0]);
        }

        position += size;
    }
}

struct PluginClockCase
{
    const char* what;
    juce::AudioProcessor::WrapperType format;
    double sampleRate;
    float bpm;
    std::vector<int> blockSizes;
    bool carriesTheClock; // an LV2; a VST3's events have no MIDI clock
};

// clang-format off
const PluginClockCase pluginClockCases[] = {
    { "LV2, 48 kHz, 120 BPM",                juce::AudioProcessor::wrapperType_LV2,  48000.0,  120.0f, { 512 },                     true },
    { "LV2, 44.1 kHz, 97.5 BPM, odd blocks", juce::AudioProcessor::wrapperType_LV2,  44100.0,  97.5f,  { 1, 333, 64, 17, 1024 },  true },
    { "LV2, 192 kHz, 174 BPM, big blocks",   juce::AudioProcessor::wrapperType_LV2,  192000.0, 174.0f, { 8192, 4095 },            true },
    { "LV2, 96 kHz, 60 BPM",                 juce::AudioProcessor::wrapperType_LV2,  96000.0,  60.0f,  { 256, 7 },                true },
    { "VST3, 48 kHz, 120 BPM",               juce::AudioProcessor::wrapperType_VST3, 48000.0,  120.0f, { 512, 31 },               false },
};
// clang-format on

class PluginClockTest : public ::testing::TestWithParam<PluginClockCase>
{
};

// With sync out on, the LV2's MIDI output carries Start and then 24 clocks
// to the quarter note of the tempo on show, each at its sample inside the
// block; switched off, Stop and nothing more. The host's MIDI never comes
// back out, whether the clock runs or not, in either format.
TEST_P (PluginClockTest, SendsTheClockOnItsMidiOutputOnlyWhileSyncIsOn)
{
    const auto& c = GetParam();
    juce::AudioProcessor::setTypeOfNextNewPlugin (c.format);
    TonlarkAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (p.producesMidi(), c.carriesTheClock) << c.what;

    const auto maxBlock = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
    p.prepareToPlay (c.sampleRate, maxBlock);
    p.setTempoLockPreference (true, c.bpm);
    juce::int64 position = 0;

    PluginMidiOut before;
    runPluginBlocks (p, c.sampleRate, c.blockSizes, 2.0, position, before);
    EXPECT_TRUE (before.clocks.empty() && before.others.empty()) << c.what << ": sync out is off";

    p.setSyncOutModePreference (SyncOutMode::midiClock);
    PluginMidiOut on;
    const auto startedAt = position;
    runPluginBlocks (p, c.sampleRate, c.blockSizes, 8.0, position, on);

    if (! c.carriesTheClock)
    {
        EXPECT_TRUE (on.clocks.empty() && on.others.empty()) << c.what << ": nothing goes out";
        EXPECT_FALSE (p.isSyncOutSending()) << c.what << ": no CLOCK OUT shown for a clock that cannot leave";
        return;
    }

    EXPECT_TRUE (p.isSyncOutSending()) << c.what;
    ASSERT_EQ (on.others.size(), 1u) << c.what << ": Start alone besides the clocks";
    EXPECT_EQ (on.others[0].second, 0xfa) << c.what;
    EXPECT_EQ (on.outsideTheBlock, 0) << c.what;
    ASSERT_GT (on.clocks.size(), 100u) << c.what;
    EXPECT_GE (on.clocks.front(), on.others[0].first) << c.what << ": the first clock follows Start";

    const auto spacing = c.sampleRate * 60.0 / c.bpm / 24.0;
    const auto perSecond = 24.0 * c.bpm / 60.0;
    EXPECT_NEAR (static_cast<double> (on.clocks.size()), 8.0 * perSecond, 0.1 * perSecond + 2.0) << c.what;

    for (size_t i = 1; i < on.clocks.size(); ++i)
        ASSERT_NEAR (static_cast<double> (on.clocks[i] - on.clocks[i - 1]), spacing, 1.0) << c.what << ": clock " << i;

    const auto measured = static_cast<double> (on.clocks.back() - on.clocks.front()) / static_cast<double> (on.clocks.size() - 1);
    EXPECT_NEAR (c.sampleRate * 60.0 / (measured * 24.0), c.bpm, 0.01) << c.what;
    EXPECT_LT (on.clocks.front() - startedAt, static_cast<juce::int64> (24 * spacing) + 1) << c.what << ": starts within a beat";

    p.setSyncOutModePreference (SyncOutMode::off);
    PluginMidiOut off;
    runPluginBlocks (p, c.sampleRate, c.blockSizes, 1.0, position, off);
    ASSERT_EQ (off.others.size(), 1u) << c.what;
    EXPECT_EQ (off.others[0].second, 0xfc) << c.what << ": Stop when switched off";

    for (const auto clock : off.clocks)
        EXPECT_LT (clock, off.others[0].first) << c.what << ": no clock after Stop";
}

INSTANTIATE_TEST_SUITE_P (FormatsRatesAndBlocks, PluginClockTest, ::testing::ValuesIn (pluginClockCases),
                          [] (const auto& info)
                          { return "case" + std::to_string (info.index); });

TEST (PluginClockTest, ABypassedPluginSendsNoMidi)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    TonlarkAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p.prepareToPlay (48000.0, 512);
    p.setSyncOutModePreference (SyncOutMode::midiClock);
    p.setTempoLockPreference (true, 120.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        p.processBlockBypassed (buffer, midi);
        EXPECT_EQ (midi.getNumEvents(), 0) << "block " << block;
    }
}

//==============================================================================
struct BarBeatTickCase
{
    double clocks;
    int beatsPerBar, beatType;
    int bar, beat, tick;
    double barStartTick;
};

// clang-format off
const BarBeatTickCase barBeatTickCases[] = {
    {    0.0, 4, 4, 1, 1,    0,     0.0 },
    {   -5.0, 4, 4, 1, 1,    0,     0.0 }, // before the first beat
    {   12.0, 4, 4, 1, 1,  960,     0.0 },
    {   24.0, 4, 4, 1, 2,    0,     0.0 },
    {   95.9, 4, 4, 1, 4, 1912,     0.0 },
    {   96.0, 4, 4, 2, 1,    0,  7680.0 },
    {  240.0, 3, 4, 4, 2,    0, 17280.0 },
    {   36.0, 6, 8, 1, 4,    0,     0.0 }, // eighths: 12 clocks each
};
// clang-format on

TEST (JackTransportPosition, BarBeatAndTickOfTheClock)
{
    for (const auto& c : barBeatTickCases)
    {
        const auto bbt = JackSyncOut::toBarBeatTick (c.clocks, c.beatsPerBar, c.beatType);
        EXPECT_EQ (bbt.bar, c.bar) << c.clocks;
        EXPECT_EQ (bbt.beat, c.beat) << c.clocks;
        EXPECT_EQ (bbt.tick, c.tick) << c.clocks;
        EXPECT_DOUBLE_EQ (bbt.barStartTick, c.barStartTick) << c.clocks;
    }
}
} // namespace
