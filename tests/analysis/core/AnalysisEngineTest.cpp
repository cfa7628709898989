/*
 * Drives an AnalysisEngine one block at a time and checks the state it publishes. Most tests
 * follow the same path: make requests such as taps, starts, stops, resets or section switches, run
 * at least one block so the engine acts on them, then pull the newest state and compare. Pulling
 * empties the queue, so every further pull needs a new block first. The fixture supplies a
 * prepared engine, while the last two tests check settings and plain state without running audio.
 */
#include "analysis/core/AnalysisEngine.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tonlark;

namespace
{
class AnalysisEngineTest : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        engine = std::make_unique<AnalysisEngine>();
        engine->prepare (sampleRate, blockSize, 2);
        // JUCE leaves the contents of a newly sized buffer undefined, so it has to be cleared
        // before it can serve as silence.
        silence.clear();
    }

    // The null play head means there is no host transport, so a test that starts Analyze here can
    // get no further than waiting for playback.
    void runBlock (const juce::AudioBuffer<float>& buffer, int channels = 2)
    {
        engine->analyzeBlock (buffer, midi, channels, nullptr);
    }

    void runSilentBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            runBlock (silence);
    }

    // Needs at least one block since the last pull, or the expectation fails and a default state
    // is returned. It uses EXPECT because the ASSERT macros cannot be used in a function that
    // returns a value.
    AnalysisState pull()
    {
        AnalysisState out;
        EXPECT_TRUE (engine->pullLatestState (out));
        return out;
    }

    std::unique_ptr<AnalysisEngine> engine;
    juce::AudioBuffer<float> silence { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (AnalysisEngineTest, CommandsActOnceInTheOrderResetStopStart)
{
    struct Case
    {
        const char* name;
        bool reset, stop, startLive;
        AudioTempoDetectStatus expected;
    };

    const Case cases[] = {
        { "stop then start: the start wins", false, true, true, AudioTempoDetectStatus::WaitingForAudio },
        { "reset then start: the start wins", true, false, true, AudioTempoDetectStatus::WaitingForAudio },
        { "reset, stop and start together", true, true, true, AudioTempoDetectStatus::WaitingForAudio },
        { "reset and stop only", true, true, false, AudioTempoDetectStatus::Idle },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row begins from an Idle that was reached by a real start and stop, so the outcome
        // does not depend on the row before it.
        engine->startLiveAudioTempoDetect();
        runSilentBlocks (1);
        ASSERT_EQ (pull().audioTempoDetect.status, AudioTempoDetectStatus::WaitingForAudio);

        engine->stopAudioTempoDetect();
        runSilentBlocks (1);
        ASSERT_EQ (pull().audioTempoDetect.status, AudioTempoDetectStatus::Idle);

        // The requests are made in the reverse of the order in which they must act. Played back in
        // call order, the first row would start and then stop, ending Idle instead of
        // WaitingForAudio.
        if (c.startLive)
            engine->startLiveAudioTempoDetect();
        if (c.stop)
            engine->stopAudioTempoDetect();
        if (c.reset)
            engine->resetAudioTempoDetect();
        runSilentBlocks (1);
        EXPECT_EQ (pull().audioTempoDetect.status, c.expected);

        // Each request acted once: a later block changes nothing.
        runSilentBlocks (1);
        EXPECT_EQ (pull().audioTempoDetect.status, c.expected);

        // Leaves the engine idle for the next row. This block's state is not pulled, which does no
        // harm because the next pull takes the newest one.
        engine->stopAudioTempoDetect();
        runSilentBlocks (1);
    }
}

TEST_F (AnalysisEngineTest, AnalyzeStartWaitsForPlayback)
{
    engine->startAudioTempoDetect();
    runSilentBlocks (2);
    EXPECT_EQ (pull().audioTempoDetect.status, AudioTempoDetectStatus::WaitingForPlayback);
}

TEST_F (AnalysisEngineTest, TapsBetweenBlocksReachTheTapEngineInOrder)
{
    // All three taps wait in the queue and are handled by a single block. Taps 0.5 s apart give
    // two intervals of 500 ms, and 60 / 0.5 is 120 BPM.
    engine->registerTempoTapAt (100.0);
    engine->registerTempoTapAt (100.5);
    engine->registerTempoTapAt (101.0);
    runSilentBlocks (1);

    const auto state = pull();
    EXPECT_EQ (state.tempo.tapCount, 3);
    ASSERT_EQ (state.tempo.intervalCount, 2);
    EXPECT_NEAR (state.tempo.intervalsMs[0], 500.0f, 0.01f);
    EXPECT_NEAR (state.tempo.bpm, 120.0f, 0.01f);
}

TEST_F (AnalysisEngineTest, TapResetEmptiesTheTapTempo)
{
    engine->registerTempoTapAt (10.0);
    engine->registerTempoTapAt (10.5);
    runSilentBlocks (1);
    ASSERT_TRUE (pull().tempo.hasTempo);

    engine->resetTempoTap();
    runSilentBlocks (1);
    EXPECT_FALSE (pull().tempo.hasTempo);
}

TEST_F (AnalysisEngineTest, DisabledTempoSectionKeepsRecordsAndPendingCommands)
{
    engine->registerTempoTapAt (5.0);
    engine->registerTempoTapAt (5.5);
    runSilentBlocks (1);
    const auto before = pull();
    ASSERT_TRUE (before.tempo.hasTempo);

    // The second flag is the tempo section. While it is off, the requests below must neither act
    // nor get lost.
    engine->setAnalysisSectionEnabled (true, false, true);
    engine->resetTempoTap();
    engine->startLiveAudioTempoDetect();
    engine->registerTempoTapAt (6.0);
    runSilentBlocks (3);

    auto during = pull();
    EXPECT_EQ (during.tempo.tapCount, before.tempo.tapCount);
    EXPECT_EQ (during.audioTempoDetect.status, AudioTempoDetectStatus::Idle);
    // The record's own block index stands still over three blocks, which shows that it was left
    // alone and not merely recomputed to equal values.
    EXPECT_EQ (during.audioTempoDetect.blockIndex, before.audioTempoDetect.blockIndex);

    // Enabled again: the pending start and tap reset act now; the reset also
    // empties the tap queue, so the tap queued before it is gone.
    engine->setAnalysisSectionEnabled (true, true, true);
    runSilentBlocks (1);
    const auto after = pull();
    EXPECT_EQ (after.audioTempoDetect.status, AudioTempoDetectStatus::WaitingForAudio);
    EXPECT_EQ (after.tempo.tapCount, 0);
}

TEST_F (AnalysisEngineTest, DisabledTunerKeepsThePitchRecord)
{
    // Pitch analyses on this thread, so the reading is there block for block.
    engine->setPitchWorkerMode (PitchWorkerMode::manual);
    engine->prepare (sampleRate, blockSize, 2);

    juce::AudioBuffer<float> tone (2, blockSize);

    // The start sample moves on by one block each time (0, 512, 1024), so the sine runs on without
    // a phase jump. A block holds about 4.7 periods of 440 Hz, so restarting it at zero would
    // break the wave at each boundary.
    for (int i = 0; i < 25; ++i)
    {
        test::fillSine (tone, 440.0, sampleRate, 0.5f, static_cast<long long> (i) * blockSize);
        runBlock (tone);
    }

    const auto before = pull().pitch;
    ASSERT_TRUE (before.hasPitch);
    ASSERT_EQ (before.midiNote, 69);

    // Longer than even a sticky note is held through silence: an enabled
    // tuner would have cleared it by now, a disabled one leaves it alone.
    engine->setAnalysisSectionEnabled (false, true, true);
    // 220 blocks of 512 samples at 48 kHz are about 2.3 s of silence.
    runSilentBlocks (220);

    const auto state = pull();
    // 25 tone blocks and 220 silent ones make 245, counted from 0, so the last is 244. The level
    // record keeps advancing while the pitch record stays frozen.
    EXPECT_EQ (state.inputLevel.blockIndex, 244u);
    EXPECT_TRUE (state.pitch.hasPitch);
    EXPECT_EQ (state.pitch.midiNote, before.midiNote);
    EXPECT_FLOAT_EQ (state.pitch.frequencyHz, before.frequencyHz);
    EXPECT_FLOAT_EQ (state.pitch.confidence, before.confidence);
    EXPECT_EQ (state.pitch.blockIndex, before.blockIndex);
}

TEST_F (AnalysisEngineTest, AnalysesAtMostEightChannels)
{
    juce::AudioBuffer<float> buffer (10, blockSize);
    buffer.clear();
    // Only channels 8 and 9 are loud. A level at the -100 dB floor therefore proves that neither
    // of them was measured.
    for (int ch = 8; ch < 10; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.9f, blockSize);

    runBlock (buffer, 10);
    const auto state = pull();
    EXPECT_TRUE (state.inputLevel.hasSignal);
    EXPECT_FLOAT_EQ (state.inputLevel.rmsDb, -100.0f);
}

TEST_F (AnalysisEngineTest, NoChannelsStillPublishes)
{
    juce::AudioBuffer<float> empty (0, 0);
    runSilentBlocks (2);
    // Empties the queue, so the next successful pull can only come from the block without
    // channels. That block has index 2, after the silent blocks 0 and 1.
    pull();
    runBlock (empty, 0);

    const auto state = pull();
    EXPECT_FALSE (state.inputLevel.hasSignal);
    EXPECT_FLOAT_EQ (state.inputLevel.rmsDb, -100.0f);
    EXPECT_FALSE (state.inputLevel.correlationValid);
    EXPECT_FLOAT_EQ (state.inputLevel.correlation, 1.0f);
    EXPECT_EQ (state.inputLevel.blockIndex, 2u);
}

TEST_F (AnalysisEngineTest, StalledReaderGetsTheNewestAndEmptiesTheQueue)
{
    // Lets ever more states pile up unread. After 200 blocks the pull must give index 199, not the
    // oldest state still waiting, and a second pull must find nothing.
    for (const auto blocks : { 1, 63, 64, 200 })
    {
        SCOPED_TRACE (blocks);
        engine->prepare (sampleRate, blockSize, 2);
        runSilentBlocks (blocks);

        AnalysisState out;
        ASSERT_TRUE (engine->pullLatestState (out));
        EXPECT_EQ (out.inputLevel.blockIndex, static_cast<uint64_t> (blocks - 1));
        EXPECT_FALSE (engine->pullLatestState (out));
    }
}

TEST_F (AnalysisEngineTest, ClockAndBlockIndexRestartOnPrepare)
{
    runSilentBlocks (5);
    engine->prepare (sampleRate, blockSize, 2);
    AnalysisState out;
    // The five states published before the second prepare must be gone, or a reader would see old
    // block indices after the restart.
    EXPECT_FALSE (engine->pullLatestState (out));
    runSilentBlocks (1);
    EXPECT_EQ (pull().inputLevel.blockIndex, 0u);
}

TEST (AnalysisEngineSettings, FilterAndLiftSettingsAreRoundedAndClamped)
{
    struct Case
    {
        float lowCut, highCut;
        int expectedLow, expectedHigh;
    };

    // Values are rounded to whole hertz and held within 20 to 200 for the low cut and 2000 to
    // 20000 for the high cut: 30.5 becomes 31 and 500 becomes 200. NaN ends at the lower limits.
    const Case cases[] = {
        { 10.6f, 1999.0f, 20, 2000 },
        { 30.5f, 10000.4f, 31, 10000 },
        { 500.0f, 50000.0f, 200, 20000 },
        { std::nanf (""), std::nanf (""), 20, 2000 },
    };

    AnalysisEngine engine;

    for (const auto& c : cases)
    {
        engine.setTempoAnalysisFilterSettings (true, c.lowCut, true, c.highCut);
        EXPECT_EQ (engine.getLowCutHz(), c.expectedLow);
        EXPECT_EQ (engine.getHighCutHz(), c.expectedHigh);
    }

    // Octaves are held within 1 to 2 and the weight within 0 to 0.5, read back in thousandths, so
    // 0.9 becomes 500.
    engine.setTempoSpectralLiftSettings (true, 5, 0.9f);
    EXPECT_EQ (engine.getSpectralLiftOctaves(), 2);
    EXPECT_EQ (engine.getSpectralLiftWeightPermille(), 500);

    engine.setTempoSpectralLiftSettings (false, 0, -1.0f);
    EXPECT_EQ (engine.getSpectralLiftOctaves(), 1);
    EXPECT_EQ (engine.getSpectralLiftWeightPermille(), 0);
}

TEST (AnalysisStateTest, ResetKeepsTheModeAndStatusTextsFallBackToIdle)
{
    AnalysisState state;
    state.setAnalysisMode (AnalysisMode::Live);
    state.pitch.hasPitch = true;
    state.reset();
    EXPECT_EQ (state.getAnalysisMode(), AnalysisMode::Live);
    EXPECT_FALSE (state.pitch.hasPitch);
    // A note of -1 stands for no note, since 0 is a valid MIDI note.
    EXPECT_EQ (state.pitch.midiNote, -1);

    EXPECT_STREQ (getAudioTempoDetectStatusText (AudioTempoDetectStatus::WaitingForAudio), "Waiting for Audio");
    EXPECT_STREQ (getAudioTempoDetectStatusText (AudioTempoDetectStatus::MusicStopped), "Music Stopped");
    EXPECT_EQ (static_cast<int> (AudioTempoDetectStatus::Tracking), 5) << "the older values keep their numbers";
    EXPECT_EQ (static_cast<int> (AudioTempoDetectStatus::MusicStopped), 6);
    // The value 9 matches none of the statuses checked above and must still give a usable text.
    EXPECT_STREQ (getAudioTempoDetectStatusText (static_cast<AudioTempoDetectStatus> (9)), "Idle");
}
