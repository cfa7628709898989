// Beat tracking: measured beats against the grid, and the grid as a bridge.
#include "TempoDetectorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

using namespace tonlark::tempotest;
using tonlark::TempoBeatTracker;
using tonlark::TempoCandidate;
using tonlark::TempoPeriodicityEstimator;
using tonlark::TempoReading;

TEST (TempoBeatTrackerPulses, AcceptanceAgainstTheGrid)
{
    struct Step
    {
        double t, period;
        bool accepted;
        double gridAfter; // -1: none
    };

    // Refractory 0.2 s without a tempo; with a 0.5 s tempo a 0.225 s
    // refractory and a 0.12 s window around the grid.
    const Step steps[] = {
        { -0.1, 0.0, false, -1.0 },
        { 1.0, 0.0, true, -1.0 },
        { 1.1, 0.0, false, -1.0 },
        { 1.25, 0.0, true, -1.0 },
        { 2.0, 0.5, true, 2.5 }, // the first beat with a tempo starts the grid
        { 2.2, 0.5, false, 2.5 }, // too soon after the last beat
        { 2.58, 0.5, true, 3.08 }, // inside the window: re-phases the grid
        { 3.3, 0.5, false, 3.08 }, // outside; the grid is 3.08 still
        { 3.9, 0.5, false, 4.08 }, // the grid moves on even though refused
        { 4.05, 0.5, true, 4.55 },
    };

    HeuristicTempoDetector detector;

    for (const auto& step : steps)
    {
        EXPECT_EQ (detector.getBeatTracker().shouldAcceptMeasuredPulse (step.t, step.period), step.accepted) << "t = " << step.t;
        EXPECT_NEAR (detector.getBeatTracker().getNextExpectedBeatSeconds(), step.gridAfter, 1.0e-9) << "t = " << step.t;
    }

    EXPECT_DOUBLE_EQ (detector.getBeatTracker().getLastAcceptedBeatSeconds(), 4.05);
}

TEST (TempoBeatTrackerPulses, SecondOnsetTooSoonBeforeAnyTempoIsRefused)
{
    DetectorRun run;
    const auto audio = signals::makeClicksAt (run.sampleRate, { 0.3, 0.4 }, 0.8);
    const auto outputs = run.feed (audio.samples);

    std::vector<BlockOutput> detected;

    for (const auto& block : outputs)
        if (block.output.beatDetected)
            detected.push_back (block);

    ASSERT_EQ (detected.size(), 2u);

    const auto& first = detected[0].output;
    EXPECT_TRUE (first.beatMeasured);
    EXPECT_EQ (first.beatTimestampKind, TempoTimestampSource::MeasuredSample);
    EXPECT_EQ (first.hopSamples, 512);
    EXPECT_NEAR (detected[0].getBeatSeconds (run.sampleRate), 0.3, 0.003);
    EXPECT_GT (first.beatStrength, 0.0f);
    EXPECT_LE (first.beatStrength, 1.0f);

    const auto& second = detected[1].output;
    EXPECT_FALSE (second.beatMeasured);
    EXPECT_EQ (second.beatTimestampKind, TempoTimestampSource::None);
    EXPECT_GT (second.beatStrength, 0.0f);
    EXPECT_NEAR (detected[1].startSeconds, 0.4, 0.012);
}

TEST (TempoBeatTrackerPulses, SyntheticGridContinuesAfterTheClicksStop)
{
    DetectorRun run;
    const auto clicks = signals::makeClickTrack (run.sampleRate, 120.0, 8.0);
    const auto tracked = run.feed (clicks.samples);
    const auto silent = run.feed (run.silence (3.0));

    for (const auto& block : tracked)
        EXPECT_NE (block.output.beatTimestampKind, TempoTimestampSource::SyntheticGrid) << "at " << block.startSeconds;

    const auto beats = measuredBeats (tracked);
    ASSERT_FALSE (beats.empty());
    const auto lastBeat = beats.back().getBeatSeconds (run.sampleRate);
    EXPECT_NEAR (lastBeat, clicks.beatSeconds.back(), 0.01);

    const auto period = 60.0 / run.detector->getReportedTempoBpm();
    ASSERT_NEAR (period, 0.5, 0.005);

    std::vector<BlockOutput> synthetic;

    for (const auto& block : silent)
    {
        EXPECT_FALSE (block.output.beatDetected && ! block.output.beatMeasured);

        if (block.output.beatDetected)
            synthetic.push_back (block);
    }

    ASSERT_GE (synthetic.size(), 4u);

    for (size_t i = 0; i < synthetic.size(); ++i)
    {
        const auto& block = synthetic[i];
        EXPECT_TRUE (block.output.beatMeasured);
        EXPECT_EQ (block.output.beatTimestampKind, TempoTimestampSource::SyntheticGrid);
        EXPECT_EQ (block.output.hopSamples, 512);
        EXPECT_FLOAT_EQ (block.output.beatStrength, std::min (1.0f, block.output.periodicityConfidence));
        EXPECT_GE (block.startSeconds, block.getBeatSeconds (run.sampleRate));

        // After the first, each is due in the block it is reported in.
        if (i > 0)
        {
            const auto interval = block.getBeatSeconds (run.sampleRate) - synthetic[i - 1].getBeatSeconds (run.sampleRate);
            EXPECT_NEAR (interval, period, 0.002) << "beat " << i;
            EXPECT_LT (block.startSeconds - block.getBeatSeconds (run.sampleRate), 512.0 / run.sampleRate) << "beat " << i;
        }
    }

    // The first waits for 1.75 periods of silence but carries the grid time.
    EXPECT_GT (synthetic[0].startSeconds, lastBeat + 0.875);
    EXPECT_LT (synthetic[0].startSeconds, lastBeat + 0.875 + 512.0 / run.sampleRate);
    EXPECT_NEAR (synthetic[0].getBeatSeconds (run.sampleRate) - lastBeat, 0.5, 0.002);
}

TEST (TempoBeatTrackerPulses, WeakOnsetIsHeardOnlyWhereTheGridExpectsABeat)
{
    // After a 120 BPM track stops (last click at 3.75 s) the grid expects the
    // next beat at 4.25 s. A click a hundred times softer than the track is
    // below the plain thresholds; near the expected beat the thresholds are
    // relaxed, so there, and only there, it counts as a beat.
    struct Case
    {
        const char* name;
        double clickSeconds;
        bool heard;
    };

    const Case cases[] = {
        { "on the expected beat", 4.25, true },
        { "half a beat off it", 4.5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DetectorRun run;
        auto audio = signals::makeClickTrack (run.sampleRate, 120.0, 4.0);
        audio.samples.resize (static_cast<size_t> (signals::secondsToSamples (5.0, run.sampleRate)), 0.0f);
        signals::addClick (audio.samples, run.sampleRate, c.clickSeconds, 0.005f);
        const auto outputs = run.feed (audio.samples);

        // The grid fills in its own beats from 4.625 s on; those are not the click.
        std::vector<BlockOutput> heard;

        for (const auto& block : outputs)
            if (block.startSeconds > 4.0 && block.output.beatDetected
                && block.output.beatTimestampKind != TempoTimestampSource::SyntheticGrid)
                heard.push_back (block);

        if (c.heard)
        {
            ASSERT_EQ (heard.size(), 1u);
            EXPECT_TRUE (heard[0].output.beatMeasured);
            EXPECT_EQ (heard[0].output.beatTimestampKind, TempoTimestampSource::MeasuredSample);
            EXPECT_NEAR (heard[0].getBeatSeconds (run.sampleRate), c.clickSeconds, 0.003);
        }
        else
        {
            EXPECT_TRUE (heard.empty()) << "heard at " << heard[0].startSeconds;
        }
    }
}

TEST (TempoBeatTrackerPulses, EmptyFrameGivesNoBeatAndChangesNothing)
{
    DetectorRun run;
    run.feed (signals::makeClickTrack (run.sampleRate, 120.0, 4.0).samples);
    const auto bpm = run.detector->getReportedTempoBpm();
    ASSERT_GT (bpm, 0.0f);

    for (auto [channels, samples] : { std::pair { 0, 512 }, std::pair { 2, 0 } })
    {
        std::vector<float> data (512, 0.5f);
        AudioFrame frame;
        frame.numChannels = channels;
        frame.numSamples = samples;

        for (int ch = 0; ch < channels; ++ch)
            frame.channels[ch] = { data.data(), samples };

        const auto output = run.detector->process (frame, run.state, run.elapsedSamples / run.sampleRate, run.elapsedSamples);
        EXPECT_FALSE (output.beatDetected);
        EXPECT_FALSE (output.beatMeasured);
        EXPECT_EQ (output.beatTimestampKind, TempoTimestampSource::None);
        EXPECT_FLOAT_EQ (output.periodicityBpm, bpm);
        EXPECT_FLOAT_EQ (run.detector->getReportedTempoBpm(), bpm);
    }
}

//==============================================================================

TEST (TempoBeatTrackerPulses, AligningTheGridMovesOnlyAGridOffTheBeatAndNeverRepeatsABeat)
{
    // A 0.5 s tempo.
    struct Case
    {
        const char* name;
        double grid; // where the grid expects its next beat, -1: not started
        double lastBeat; // the beat given last, -1: none
        double anchor; // a beat the rhythm shows
        double gridAfter;
    };

    const Case cases[] {
        { "on the beat already", 10.0, -1.0, 8.0, 10.0 },
        { "a little off: stays", 10.0, -1.0, 8.08, 10.0 },
        { "on the off-beat: moved", 10.0, -1.0, 8.25, 10.25 },
        { "late in the beat: moved back", 10.0, -1.0, 7.85, 9.85 },
        { "not started: starts on the anchor", -1.0, -1.0, 9.3, 9.3 },
        { "not started, the anchor a beat already given: the next one", -1.0, 9.75, 9.76, 10.26 },
    };

    for (const auto& c : cases)
    {
        TempoBeatTracker tracker;
        tracker.prepare (44100.0, 512);
        tracker.setTempo (120.0f, 1.0f);

        if (c.lastBeat >= 0.0)
            ASSERT_TRUE (tracker.shouldAcceptMeasuredPulse (c.lastBeat, 0.5)) << c.name;

        tracker.restartGrid();

        if (c.grid >= 0.0)
            tracker.alignGrid (c.grid);

        tracker.alignGrid (c.anchor);
        EXPECT_NEAR (tracker.getNextExpectedBeatSeconds(), c.gridAfter, 1.0e-9) << c.name;
    }
}
