// Analyze and Live: the state machine inside the engine, driven block by block
// with a scripted detector (so each pulse lands exactly where a case needs it)
// and a fake host play head.
#include "analysis/core/AnalysisEngine.h"
#include "FakePlayHead.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tonlark;

namespace
{
// An aggregate with defaults, so { 0.10 } alone means a measured pulse at 0.10 s with strength
// 0.7. Tests spell out the other fields only for beats that should not be registered.
struct ScriptedPulse
{
    double seconds;
    TempoTimestampSource kind = TempoTimestampSource::MeasuredSample;
    bool measured = true;
    float strength = 0.7f;
};

// Stands in for the real detector and reports exactly what the test wrote into its public fields.
// The tests may change those fields between blocks, and the next process call picks up the new
// values.
class ScriptedDetector final : public ITempoDetector
{
public:
    TempoDetectorType getType() const noexcept override { return TempoDetectorType::Heuristic; }
    const char* getName() const noexcept override { return "ScriptedDetector"; }
    void prepare (double rate, int, int) override { sampleRate = rate; }
    // Only counts the call. The pulses and the periodicity reading survive, so the engine may
    // reset the detector in the middle of a test without losing the script.
    void reset() override { ++resetCount; }
    void setTempoAnalysisFilterSettings (bool, float, bool, float) override {}
    void setSpectralLiftSettings (bool, int, float) override {}

    TempoDetectorOutput process (const AudioFrame& frame, AnalysisState&, double, double blockStartSamples) override
    {
        // Lets a test see whether the engine consulted the detector at all, for instance while it
        // is still waiting for audio.
        ++processCount;
        TempoDetectorOutput out;
        out.hopSamples = 512;
        out.periodicityBpm = periodicityBpm;
        out.periodicityConfidence = periodicityConfidence;

        const auto blockEnd = blockStartSamples + frame.numSamples;

        for (const auto& pulse : pulses)
        {
            const auto position = pulse.seconds * sampleRate;

            // The range includes the block's start and excludes its end, so a pulse on a boundary
            // is reported once. At 0.1 s the position is sample 4800, which belongs to the block
            // starting there and not to the one ending there. If two pulses fall into one block,
            // the later entry in the list wins.
            if (position >= blockStartSamples && position < blockEnd)
            {
                out.beatDetected = true;
                out.beatMeasured = pulse.measured;
                // The exact position is passed on, not the start of the block, so intervals can be
                // checked to within a sample.
                out.beatSamplePosition = position;
                out.beatTimestampKind = pulse.kind;
                out.beatStrength = pulse.strength;
            }
        }

        return out;
    }

    std::vector<ScriptedPulse> pulses;
    // This reading goes out with every processed block until a test changes it, whether or not a
    // pulse falls into that block.
    float periodicityBpm = 0.0f;
    float periodicityConfidence = 0.0f;
    double sampleRate = 48000.0;
    int resetCount = 0;
    int processCount = 0;
};

class AudioTempoDetectTest : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480; // 10 ms

    AudioTempoDetectTest() { playHead.setPlaying (false); } // a host that is stopped

    // Some tests call this again in their body to get a fresh engine. It leaves clockSeconds and
    // the detector's script as they are, so those callers must reset both themselves.
    void SetUp() override
    {
        engine = std::make_unique<AnalysisEngine>();
        engine->setTempoDetectorOverride (&detector);
        engine->prepare (sampleRate, blockSize, 2);
        silence.clear();
        test::fillConstant (loud, 0.1f);
    }

    // Runs blocks until the analysis clock reaches `untilSeconds`.
    void runUntil (double untilSeconds, bool withAudio = true)
    {
        // The small margin absorbs rounding in the summed clock. Ten steps of 0.01 can end just
        // short of 0.1, and without the margin an eleventh block would run. A time that has
        // already been reached runs nothing.
        while (clockSeconds + 1.0e-9 < untilSeconds)
        {
            engine->analyzeBlock (withAudio ? loud : silence, midi, 2, &playHead);
            clockSeconds += blockSize / sampleRate;
        }
    }

    AudioTempoDetectResult latest()
    {
        AnalysisState state;
        engine->pullLatestState (state);
        return state.audioTempoDetect;
    }

    // Appends to the script without clearing it. Pulses must be added before the clock passes
    // them, because a position in a block that has already run is never reported. A count of 6
    // gives five intervals.
    void addPulses (double from, double period, int count)
    {
        for (int i = 0; i < count; ++i)
            detector.pulses.push_back ({ from + period * i });
    }

    // Declared before the engine and so destroyed after it, because the engine is given a pointer
    // to this detector.
    ScriptedDetector detector;
    tonlark::test::FakePlayHead playHead;
    std::unique_ptr<AnalysisEngine> engine;
    juce::AudioBuffer<float> silence { 2, blockSize }, loud { 2, blockSize };
    juce::MidiBuffer midi;
    // Mirrors the engine's analysis clock, so it has to go back to zero whenever a test sets up a
    // new engine.
    double clockSeconds = 0.0;
};
} // namespace

TEST_F (AudioTempoDetectTest, LiveWaitsForAudioThenListens)
{
    engine->startLiveAudioTempoDetect();
    runUntil (0.1, false);
    auto r = latest();
    EXPECT_EQ (r.status, AudioTempoDetectStatus::WaitingForAudio);
    EXPECT_FALSE (r.audioActive);
    // Waiting for audio means the detector is not run at all, not merely that its output is
    // dropped.
    EXPECT_EQ (detector.processCount, 0);

    // Exactly one loud block. It both switches the status to Listening and reaches the detector
    // itself, so the beginning of the sound is not lost.
    runUntil (0.11, true);
    r = latest();
    EXPECT_EQ (r.status, AudioTempoDetectStatus::Listening);
    EXPECT_TRUE (r.audioActive);
    EXPECT_EQ (detector.processCount, 1);

    // A short gap (the silence between two clicks) keeps it listening;
    // a long one pauses it.
    runUntil (1.0, false);
    EXPECT_EQ (latest().status, AudioTempoDetectStatus::Listening);
    EXPECT_FALSE (latest().audioActive);
    // By now the silence has lasted 1.59 s, against 0.89 s at the check before. The status is
    // WaitingForAudio and not MusicStopped because no tempo had been found that could be held.
    runUntil (1.7, false);
    EXPECT_EQ (latest().status, AudioTempoDetectStatus::WaitingForAudio);
}

TEST_F (AudioTempoDetectTest, AnalyzeFollowsTheHostTransport)
{
    engine->startAudioTempoDetect();
    runUntil (0.5);
    EXPECT_EQ (latest().status, AudioTempoDetectStatus::WaitingForPlayback) << "loud input alone does not start Analyze";

    playHead.setPlaying (true);
    runUntil (0.6);
    EXPECT_EQ (latest().status, AudioTempoDetectStatus::Listening);

    // The input is still loud here. Analyze leaves Listening because the transport stopped,
    // without needing a stretch of silence as Live does.
    playHead.setPlaying (false);
    runUntil (0.7);
    EXPECT_EQ (latest().status, AudioTempoDetectStatus::WaitingForPlayback);
}

TEST_F (AudioTempoDetectTest, StopKeepsTheTempoAndResetClearsIt)
{
    // Pulses from 0.1 to 2.6 s, all of them before the first check at 3.0 s.
    addPulses (0.1, 0.5, 6);
    engine->startLiveAudioTempoDetect();
    runUntil (3.0);
    const auto running = latest();
    ASSERT_EQ (running.acceptedBeatCount, 6);
    ASSERT_TRUE (running.result.hasTempo);

    engine->stopAudioTempoDetect();
    runUntil (3.1);
    const auto stopped = latest();
    EXPECT_EQ (stopped.status, AudioTempoDetectStatus::Idle);
    EXPECT_EQ (stopped.acceptedBeatCount, 6);
    EXPECT_TRUE (stopped.result.hasTempo);
    EXPECT_FLOAT_EQ (stopped.result.bpm, running.result.bpm);

    // Reset is requested while the detector is already idle, so it must clear the records without
    // a run being active.
    engine->resetAudioTempoDetect();
    runUntil (3.2);
    const auto cleared = latest();
    EXPECT_EQ (cleared.status, AudioTempoDetectStatus::Idle);
    EXPECT_EQ (cleared.acceptedBeatCount, 0);
    EXPECT_FALSE (cleared.result.hasTempo);
}

TEST_F (AudioTempoDetectTest, StartDuringARunRestartsIt)
{
    addPulses (0.1, 0.5, 4);
    engine->startLiveAudioTempoDetect();
    runUntil (2.0);
    ASSERT_EQ (latest().acceptedBeatCount, 4);

    // Starts the other mode without a stop in between. The play head is stopped, so the new run
    // can only wait, and the zero count shows that nothing was carried over from Live.
    engine->startAudioTempoDetect();
    runUntil (2.1);
    const auto restarted = latest();
    EXPECT_EQ (restarted.status, AudioTempoDetectStatus::WaitingForPlayback);
    EXPECT_EQ (restarted.acceptedBeatCount, 0);
    EXPECT_FALSE (restarted.result.hasTempo);
}

TEST_F (AudioTempoDetectTest, PulsesCloserThanTwoTenthsOfASecondAreRefused)
{
    // 0.25 follows 0.10 by only 0.15 s and is refused, while 0.60 is 0.5 s after the last accepted
    // pulse. Had the refused pulse become the reference, the interval would be 0.35 s, or 16800
    // samples instead of 24000.
    detector.pulses = { { 0.10 }, { 0.25 }, { 0.60 } };
    engine->startLiveAudioTempoDetect();
    runUntil (0.3);
    auto r = latest();
    EXPECT_EQ (r.acceptedBeatCount, 1);
    EXPECT_FLOAT_EQ (r.lastBeatStrength, 0.7f) << "a refused pulse still reports its strength";

    runUntil (0.7);
    r = latest();
    EXPECT_EQ (r.acceptedBeatCount, 2);
    ASSERT_EQ (r.result.intervalCount, 1);
    EXPECT_NEAR (r.result.intervalsSamples[0], 0.5 * sampleRate, 1.0) << "the interval runs from the accepted pulse";

    // The pulse engine drops the early 1.85 as an outlier of its steady
    // half-second chain and keeps timing from 1.6. The 2.0 comes too soon
    // after 1.85 and is refused here; had it reached the pulse engine, its
    // 0.4 s from 1.6 would have gone in as an interval.
    detector.pulses.insert (detector.pulses.end(), { { 1.10 }, { 1.60 }, { 1.85 }, { 2.00 }, { 2.10 } });
    runUntil (2.2);
    r = latest();
    // The two from before plus 1.10, 1.60, 1.85 and 2.10. The count includes 1.85 because it
    // passed the spacing check, even though it adds no interval. That is why six accepted beats
    // give four intervals and not five.
    EXPECT_EQ (r.acceptedBeatCount, 6);
    ASSERT_EQ (r.result.intervalCount, 4);

    for (int i = 0; i < r.result.intervalCount; ++i)
        EXPECT_NEAR (r.result.intervalsSamples[i], 0.5 * sampleRate, 1.0) << "interval " << i;
}

TEST_F (AudioTempoDetectTest, SyntheticGridPulsesAreNotRegistered)
{
    // The second pulse is barred by its kind and the third by its measured flag. They lie 0.5 and
    // 0.6 s after the first, so the spacing rule cannot be what keeps them out.
    detector.pulses = { { 0.1 }, { 0.6, TempoTimestampSource::SyntheticGrid, true, 0.4f }, { 0.7, TempoTimestampSource::MeasuredSample, false, 0.3f } };
    engine->startLiveAudioTempoDetect();
    // Stops between the two pulses, because the one at 0.7 will overwrite the strength being
    // checked.
    runUntil (0.65);
    EXPECT_FLOAT_EQ (latest().lastBeatStrength, 0.4f) << "a filled-in beat still reports its strength";

    runUntil (1.0);
    const auto r = latest();
    EXPECT_EQ (r.acceptedBeatCount, 1);
    EXPECT_FLOAT_EQ (r.lastBeatStrength, 0.3f);
    EXPECT_EQ (r.result.intervalCount, 0);

    // A steady chain, then sixteen seconds in which the detector only fills
    // in grid beats. None of them is registered, but the pulse engine's clock
    // runs through them as through a stretch without pulses, so the held
    // tempo's confidence fades exactly as much.
    auto fadeAfterTheChain = [this] (bool fillIn)
    {
        // Both runs need a fresh engine and a clock at zero. If the clock stayed at 20.0 after the
        // first run, the second would run no blocks at all.
        SetUp();
        clockSeconds = 0.0;
        detector.pulses.clear();
        addPulses (0.1, 0.5, 8); // 0.1 to 3.6: seven intervals, full confidence

        if (fillIn)
            for (int beat = 1; beat <= 32; ++beat)
                detector.pulses.push_back ({ 3.6 + 0.5 * beat, TempoTimestampSource::SyntheticGrid, true, 0.4f });

        engine->startLiveAudioTempoDetect();
        // The input stays loud throughout, so listening never pauses and the fade comes only from
        // the missing pulses. The filled-in beats run from 4.1 to 19.6 s.
        runUntil (20.0);
        return latest();
    };

    const auto silent = fadeAfterTheChain (false);
    const auto filledIn = fadeAfterTheChain (true);
    ASSERT_EQ (silent.result.intervalCount, 7);
    // Guards the comparison below: if the confidence had not faded, equal values would say nothing
    // about the clock running on.
    ASSERT_LT (silent.result.confidence, 0.6f) << "the held tempo fades";
    EXPECT_EQ (filledIn.acceptedBeatCount, silent.acceptedBeatCount);
    EXPECT_EQ (filledIn.result.intervalCount, silent.result.intervalCount);
    EXPECT_FLOAT_EQ (filledIn.result.bpm, silent.result.bpm);
    EXPECT_FLOAT_EQ (filledIn.result.confidence, silent.result.confidence);
}

TEST_F (AudioTempoDetectTest, FirstPulseAfterAPauseIsNeverRefusedForSpacing)
{
    // The second pulse is only 0.15 s after the first, so within a single listening period it
    // would be refused.
    detector.pulses = { { 0.10 }, { 0.25 } };
    playHead.setPlaying (true);
    engine->startAudioTempoDetect();
    runUntil (0.2);
    ASSERT_EQ (latest().acceptedBeatCount, 1);

    // Two blocks with the transport stopped end the first listening period, and playing again
    // opens the next one before the pulse at 0.25 arrives.
    playHead.setPlaying (false);
    runUntil (0.22);
    playHead.setPlaying (true);
    runUntil (0.3);
    EXPECT_EQ (latest().acceptedBeatCount, 1) << "a new listening period counts from zero and takes its first pulse";
}

TEST_F (AudioTempoDetectTest, LiveResumesAfterSilenceWithoutAnIntervalAcrossIt)
{
    // The pause is shorter than the pulse engine's own two-second restart, so
    // only the priming keeps the 1.8 s from 1.1 to 2.9 out of the intervals.
    addPulses (0.1, 0.5, 3); // 0.1, 0.6, 1.1
    addPulses (2.9, 0.5, 3); // 2.9, 3.4, 3.9
    engine->startLiveAudioTempoDetect();
    runUntil (1.2);
    ASSERT_EQ (latest().result.intervalCount, 2);

    // 1.55 s of silence is long enough to end the listening period. Unlike a pause before any
    // tempo was found, this one reports MusicStopped.
    runUntil (2.75, false);
    EXPECT_EQ (latest().status, AudioTempoDetectStatus::MusicStopped) << "the music stopped with a tempo on show";

    runUntil (4.0);
    const auto r = latest();
    EXPECT_EQ (r.status, AudioTempoDetectStatus::Listening);
    // The beat count starts over with the new listening period and covers only 2.9, 3.4 and 3.9,
    // while the intervals from before the pause are kept.
    EXPECT_EQ (r.acceptedBeatCount, 3);

    // The first pulse after the pause only anchors the new chain: the two
    // intervals from before stay, and the two after it are added.
    ASSERT_EQ (r.result.intervalCount, 4);
    EXPECT_NEAR (r.result.bpm, 120.0f, 0.01f);

    // An interval measured across the pause would show up here as 86400 samples instead of 24000.
    for (int i = 0; i < r.result.intervalCount; ++i)
        EXPECT_NEAR (r.result.intervalsSamples[i], 0.5 * sampleRate, 1.0) << "interval " << i;
}

TEST_F (AudioTempoDetectTest, PeriodicityEstimateStandsInUntilTheMeasuredTempoAgrees)
{
    struct Case
    {
        const char* name;
        double pulsePeriod;
        int pulses;
        float periodicityBpm, periodicityConfidence;
        double runSeconds;
        float expectedBpm;
        // True when the result is built from the periodicity reading and not from the measured
        // pulses.
        bool synthesised;
        int expectedAnalyzedBeats; // -1: not checked
    };

    // Six pulses give five intervals that already say 100, yet the estimate is still shown. Nine
    // give eight intervals, and then agreement decides: 121 is within 1 % of 120 and is shown
    // itself, but too far from 115 to replace it. In the second row, 20 s at 100 BPM are 33.3
    // beats, counted as 33. In the last row the estimate's confidence of 0.05 is too low, so three
    // intervals are enough for the measured 120.
    const Case cases[] = {
        { "100 BPM estimate with five intervals", 0.6, 6, 100.0f, 0.5f, 3.7, 100.0f, true, -1 },
        { "estimate counts beats over the listening time", 0.5, 10, 100.0f, 0.5f, 20.0, 100.0f, true, 33 },
        { "measured 121 against 115 (5.2 % apart)", 60.0 / 121.0, 9, 115.0f, 0.3f, 5.0, 115.0f, true, -1 },
        { "measured 121 agreeing with 120", 60.0 / 121.0, 9, 120.0f, 0.3f, 5.0, 121.0f, false, -1 },
        { "weak estimate with three intervals", 0.5, 4, 100.0f, 0.05f, 2.1, 120.0f, false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        clockSeconds = 0.0;
        detector.pulses.clear();
        addPulses (0.05, c.pulsePeriod, c.pulses);
        detector.periodicityBpm = c.periodicityBpm;
        detector.periodicityConfidence = c.periodicityConfidence;

        engine->startLiveAudioTempoDetect();
        runUntil (c.runSeconds);
        const auto r = latest();

        EXPECT_NEAR (r.result.bpm, c.expectedBpm, 0.5f);
        // The live figure follows the estimate in every row, even in the last one, where the tempo
        // shown is the measured 120.
        EXPECT_FLOAT_EQ (r.liveBpm, c.periodicityBpm);

        if (c.synthesised)
        {
            EXPECT_FLOAT_EQ (r.result.confidence, c.periodicityConfidence);
            EXPECT_EQ (r.result.tapCount, r.acceptedBeatCount);
            EXPECT_EQ (r.result.intervalCount, 0);
        }
        else
        {
            EXPECT_GT (r.result.intervalCount, 0);
        }

        if (c.expectedAnalyzedBeats >= 0)
        {
            // The two counts differ on purpose: ten pulses were accepted, while the analyzed beats
            // are derived from the listening time and the estimate.
            EXPECT_EQ (r.acceptedBeatCount, c.pulses);
            EXPECT_EQ (r.analyzedBeatCount, c.expectedAnalyzedBeats);
        }
    }
}

// Live over music that stops and starts: each phase plays (or not) for so
// long, with pulses at a period (0: none) and a periodicity reading, and ends
// with what the card is given.
TEST_F (AudioTempoDetectTest, TheLastTempoStaysWhenTheMusicStops)
{
    struct Phase
    {
        const char* what;
        double seconds;
        bool audio;
        double pulsePeriod;
        float periodicityBpm, periodicityConfidence;
        AudioTempoDetectStatus status;
        float shownBpm; // 0: none
        bool held;
    };

    using S = AudioTempoDetectStatus;
    // clang-format off
    const Phase phases[] {
        { "silence before any music: nothing to hold", 1.0, false, 0.0, 0.0f,   0.0f, S::WaitingForAudio, 0.0f,   false },
        { "a groove at 120",                           5.0, true,  0.5, 120.0f, 0.9f, S::Tracking,        120.0f, false },
        { "the music stops: its tempo is held",        4.0, false, 0.0, 0.0f,   0.0f, S::MusicStopped,    120.0f, true  },
        { "still silent much later",                  20.0, false, 0.0, 0.0f,   0.0f, S::MusicStopped,    120.0f, true  },
        { "sound without a beat yet: still held",      0.5, true,  0.0, 0.0f,   0.0f, S::Listening,       120.0f, true  },
        { "new music brings its own tempo",            6.0, true,  0.6, 100.0f, 0.9f, S::Tracking,        100.0f, false },
        { "and stops too",                             3.0, false, 0.0, 0.0f,   0.0f, S::MusicStopped,    100.0f, true  },
    };
    // clang-format on

    engine->startLiveAudioTempoDetect();

    // The phases are not independent. They run back to back on one engine and one clock, so each
    // starts with whatever tempo the previous one left behind.
    for (const auto& phase : phases)
    {
        SCOPED_TRACE (phase.what);
        detector.pulses.clear();

        // The offset of 0.05 s puts the first pulse inside the phase, and the count keeps the last
        // one there too: 5 s at 0.5 gives ten pulses, the last 4.55 s in.
        if (phase.pulsePeriod > 0.0)
            addPulses (clockSeconds + 0.05, phase.pulsePeriod, static_cast<int> (phase.seconds / phase.pulsePeriod));

        detector.periodicityBpm = phase.periodicityBpm;
        detector.periodicityConfidence = phase.periodicityConfidence;
        runUntil (clockSeconds + phase.seconds, phase.audio);

        const auto r = latest();
        EXPECT_EQ (r.status, phase.status);
        EXPECT_EQ (r.result.hasTempo, phase.shownBpm > 0.0f);
        EXPECT_NEAR (r.result.hasTempo ? r.result.bpm : 0.0f, phase.shownBpm, 0.5f);
        EXPECT_NEAR (r.liveBpm, phase.shownBpm, 0.5f) << "the Live Tempo goes with the tempo shown";
        // Held means that the tempo shown comes from music that has stopped. Sound alone does not
        // end it, as the fifth phase shows; a new tempo does.
        EXPECT_EQ (r.tempoHeld, phase.held);
    }

    // Reset lets go of it; so does a new start.
    engine->resetAudioTempoDetect();
    // Both requests are handled in the same block, the reset before the start. If the old tempo
    // survived, the silence that follows would still report a held 100 BPM.
    engine->startLiveAudioTempoDetect();
    runUntil (clockSeconds + 0.1, false);
    const auto r = latest();
    EXPECT_EQ (r.status, AudioTempoDetectStatus::WaitingForAudio);
    EXPECT_FALSE (r.result.hasTempo);
    EXPECT_FALSE (r.tempoHeld);
}

TEST_F (AudioTempoDetectTest, ATempoOnceShownDoesNotBlinkAwayWhileListening)
{
    // No measured pulses, and a periodicity reading whose confidence dips
    // below what it takes to be shown every few tenths of a second.
    detector.periodicityBpm = 118.0f;
    engine->startLiveAudioTempoDetect();
    auto shownOnce = false;

    // 40 steps of 30 blocks of 10 ms make 12 s, with the confidence switching between 0.3 and 0.03
    // every 0.3 s.
    for (int step = 0; step < 40; ++step)
    {
        detector.periodicityConfidence = step % 2 == 0 ? 0.3f : 0.03f;

        for (int block = 0; block < 30; ++block)
        {
            // Advances by a single block, so the state is read after each one and even a gap of
            // one block would be noticed.
            runUntil (clockSeconds + blockSize / sampleRate);
            const auto r = latest();
            // Once set, this stays set. The comparison below therefore allows a missing tempo
            // before the first one appears, but not after.
            shownOnce = shownOnce || r.result.hasTempo;

            ASSERT_EQ (r.result.hasTempo, shownOnce) << "at " << clockSeconds << " s";
            ASSERT_EQ (r.liveBpm > 0.0f, r.result.hasTempo) << "at " << clockSeconds << " s";
            ASSERT_EQ (r.status, AudioTempoDetectStatus::Listening);
            ASSERT_FALSE (r.tempoHeld) << "a moment of doubt is no stopped music";
        }
    }

    // Without this check the test would also pass if a tempo never appeared, since both sides of
    // the comparison would stay false.
    EXPECT_TRUE (shownOnce);
}
