/*
 * Checks how taps and sample-positioned pulses become a tempo, a confidence and a list of
 * intervals. Most cases are scripts of steps that run() plays into a fresh TempoEngine, whose
 * result is then compared with an expected one. Event times and elapsed blocks are separate
 * inputs: taps and pulses carry their own time, while just the silence steps call update(), so a
 * script can tell a gap between timestamps from a time-out. Two tests then look at when a tempo
 * hypothesis is held or dropped, and the last group sends taps through the queue of
 * AnalysisEngine, where they take effect in the next analysed block.
 */
#include "analysis/core/AnalysisEngine.h"
#include "analysis/tap/TempoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using tonlark::TempoEngine;
using tonlark::TempoResult;
using tonlark::TempoTimestampSource;

// At this rate 0.5 s is 24000 samples and 1 ms is 48, which is the factor the interval check uses.
constexpr double pulseRate = 48000.0;
constexpr int hop = 256;
// Blocks of 1/64 s add up exactly, so time-out and fade thresholds are hit on
// a known block.
constexpr double blockSeconds = 1.0 / 64.0;

// One event of a scripted sequence. Taps and pulses are given in seconds;
// pulses are registered as sample positions at 48 kHz.
struct Step
{
    // For silence the seconds are a duration; for the other kinds they are an absolute time on the
    // script's own time line.
    enum Kind
    {
        tap,
        pulse,
        prime,
        silence
    };
    Kind kind;
    double seconds;
};

Step tap (double s) { return { Step::tap, s }; }
Step pulse (double s) { return { Step::pulse, s }; }
Step prime (double s) { return { Step::prime, s }; }
Step silence (double s) { return { Step::silence, s }; }

std::vector<Step> steadyTaps (int count, double interval = 0.5, double start = 0.0)
{
    std::vector<Step> steps;

    for (int i = 0; i < count; ++i)
        steps.push_back (tap (start + i * interval));

    return steps;
}

std::vector<Step> steadyPulses (int count, double interval = 0.5, double start = 0.0)
{
    std::vector<Step> steps;

    for (int i = 0; i < count; ++i)
        steps.push_back (pulse (start + i * interval));

    return steps;
}

// Joins two scripts without shifting times, so the second part must already carry the times it
// needs. The first is taken by value, which keeps shared scripts such as steadyFour unchanged.
std::vector<Step> operator+ (std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<double> repeated (double value, int count) { return std::vector<double> (static_cast<size_t> (count), value); }

// The block counter starts at 0 on each call and moves on just in silence steps. Events in a row
// therefore share a block number however far apart their timestamps are.
void run (TempoEngine& engine, const std::vector<Step>& steps)
{
    uint64_t block = 0;

    for (const auto& step : steps)
    {
        const auto position = step.seconds * pulseRate;

        switch (step.kind)
        {
            case Step::tap:
                engine.registerTap (step.seconds, block);
                break;
            case Step::pulse:
                engine.registerSamplePulse (position, pulseRate, hop, TempoTimestampSource::MeasuredSample, block);
                break;
            case Step::prime:
                engine.primeNextSamplePulse (position, pulseRate, hop, TempoTimestampSource::MeasuredSample, block);
                break;
            case Step::silence:
                // The length is rounded to whole blocks: 2.5 s is exactly 160 updates, while 2.4 s
                // is 153.6 and becomes 154, or 2.40625 s.
                for (auto n = std::lround (step.seconds / blockSeconds); n > 0; --n)
                    engine.update (blockSeconds, ++block);
                break;
        }
    }
}

// The last event that is not silence decides the mode, and a prime counts as a pulse. An empty
// script, or one of silence alone, gives false.
bool endsInPulseMode (const std::vector<Step>& steps)
{
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->kind != Step::silence)
            return it->kind != Step::tap;

    return false;
}

// What the engine must report after the script. A bpm of 0 stands for no tempo, in which case the
// beat length must be 0 as well.
struct Expected
{
    bool hasTempo;
    double bpm;
    int tapCount;
    double confidence;
    std::vector<double> intervalsMs; // oldest first; the count is its size
};

struct SequenceCase
{
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores
    // and must be unique within its suite.
    std::string name;
    bool persistentHypothesis;
    std::vector<Step> steps;
    Expected expected;
};

// GoogleTest finds this by argument type and prints the name in place of the raw bytes of the
// case.
void PrintTo (const SequenceCase& c, std::ostream* os) { *os << c.name; }

class TempoSequence : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P (TempoSequence, ProducesExpectedResult)
{
    const auto& c = GetParam();
    TempoEngine engine;
    engine.setPersistentHypothesisEnabled (c.persistentHypothesis);
    run (engine, c.steps);

    const auto r = engine.getResult();
    const auto& e = c.expected;
    // Intervals in samples are known just for pulses: 500 ms must read 24000 samples. After taps
    // the same fields must be 0.
    const auto samplesPerMs = endsInPulseMode (c.steps) ? pulseRate / 1000.0 : 0.0;

    EXPECT_EQ (r.hasTempo, e.hasTempo);
    EXPECT_NEAR (r.bpm, e.bpm, 1.0e-3);
    EXPECT_NEAR (r.rollingAverageBpm, e.bpm, 1.0e-3);
    EXPECT_NEAR (r.beatMs, e.bpm > 0.0 ? 60000.0 / e.bpm : 0.0, 1.0e-3);
    EXPECT_EQ (r.tapCount, e.tapCount);
    EXPECT_NEAR (r.confidence, e.confidence, 1.0e-4);
    // Stops here when the counts differ, since the loop below would otherwise compare entries the
    // engine does not report as valid.
    ASSERT_EQ (r.intervalCount, static_cast<int> (e.intervalsMs.size()));

    for (size_t i = 0; i < e.intervalsMs.size(); ++i)
    {
        EXPECT_NEAR (r.intervalsMs[i], e.intervalsMs[i], 1.0e-3) << "interval " << i;
        EXPECT_NEAR (r.intervalsSamples[i], e.intervalsMs[i] * samplesPerMs, 1.0e-6) << "interval " << i;
    }
}

// The intervals that remain once the first one, 400 ms, has dropped out of a history of eight.
// Their mean is 445 ms and their variance 525 ms squared, a deviation of about 22.9 ms, so the
// expected confidence is 1 - 6 * 22.9 / 445, about 0.69.
std::vector<double> taps410To480()
{
    std::vector<double> ms;

    for (int i = 1; i <= 8; ++i)
        ms.push_back (400.0 + 10.0 * i);

    return ms;
}

std::vector<Step> tapsWithGrowingIntervals()
{
    // Nine intervals: 400, 410, ... 480 ms.
    std::vector<Step> steps { tap (0.0) };
    double t = 0.0;

    for (int i = 0; i <= 8; ++i)
    {
        // Times are summed rather than computed from the index because each interval is 10 ms
        // longer than the one before; the ten taps fall at 0, 0.4, 0.81, 1.23 s and so on.
        t += 0.4 + 0.01 * i;
        steps.push_back (tap (t));
    }

    return steps;
}

const auto steadyFour = steadyTaps (4); // taps at 0, 0.5, 1.0, 1.5 s
const auto steadyFive = steadyTaps (5); // four steady 500 ms intervals, last tap at 2.0 s
const auto steadyNine = steadyPulses (9); // eight steady 500 ms intervals, last pulse at 4.0 s

// Confidence held by the hypothesis once the pulses stop at 4.0 s: full
// confidence, fading by 0.035 per second once 2.5 s have passed.
constexpr double fadedAfter3s = 1.0 - 0.035 * 0.5;
// The hypothesis holds for 2.5 of the 4 seconds and fades for the other 1.5, which leaves 0.9475.
constexpr double fadedAfter4s = 1.0 - 0.035 * 1.5;

INSTANTIATE_TEST_SUITE_P (
    Taps, TempoSequence,
    ::testing::Values (
        SequenceCase { "SingleTapShowsNoTempo", false, steadyTaps (1), { false, 0.0, 1, 0.0, {} } },
        SequenceCase { "SecondTapGivesTempoWithoutConfidence", false, steadyTaps (2), { true, 120.0, 2, 0.0, { 500.0 } } },
        SequenceCase { "FourSteadyTaps", false, steadyFour, { true, 120.0, 4, 3.0 / 7.0, repeated (500.0, 3) } },
        SequenceCase { "BounceChangesNothing", false, steadyTaps (2) + std::vector<Step> { tap (0.65) }, { true, 120.0, 2, 0.0, { 500.0 } } },
        SequenceCase { "ShortOutlierIsIgnoredAndDoesNotAnchor", false, steadyFive + std::vector<Step> { tap (2.25), tap (2.5) }, { true, 120.0, 6, 5.0 / 7.0, repeated (500.0, 5) } },
        SequenceCase { "LateOutlierIsNotStored", false, steadyFive + std::vector<Step> { tap (2.9) }, { true, 120.0, 5, 4.0 / 7.0, repeated (500.0, 4) } },
        SequenceCase { "LateOutlierBecomesTheAnchor", false, steadyFive + std::vector<Step> { tap (2.9), tap (3.4) }, { true, 120.0, 6, 5.0 / 7.0, repeated (500.0, 5) } },
        SequenceCase { "OutliersAreAcceptedBeforeThreeIntervals", false, steadyTaps (3) + std::vector<Step> { tap (1.25) }, { true, 60.0 / (1.25 / 3.0), 4, 0.0, { 500.0, 500.0, 250.0 } } },
        SequenceCase { "SilenceKeepsTheShownTempo", false, steadyFour + std::vector<Step> { silence (2.5) }, { true, 120.0, 4, 3.0 / 7.0, repeated (500.0, 3) } },
        SequenceCase { "TapAfterTimeOutStartsOver", false, steadyFour + std::vector<Step> { silence (2.5), tap (2.0) }, { false, 0.0, 1, 0.0, {} } },
        SequenceCase { "ShortSilenceDoesNotTimeOut", false, steadyFour + std::vector<Step> { silence (2.4), tap (2.0) }, { true, 120.0, 5, 4.0 / 7.0, repeated (500.0, 4) } },
        SequenceCase { "GapRestartsTheSequence", false, steadyTaps (3) + std::vector<Step> { tap (3.1) }, { false, 0.0, 1, 0.0, {} } },
        SequenceCase { "TapAfterGapStartsNewIntervals", false, steadyTaps (3) + std::vector<Step> { tap (3.1), tap (3.6) }, { true, 120.0, 2, 0.0, { 500.0 } } },
        SequenceCase { "NineIntervalsKeepTheLastEight", false, tapsWithGrowingIntervals(), { true, 60.0 / 0.445, 10, 1.0 - 6.0 * std::sqrt (0.000525) / 0.445, taps410To480() } },
        SequenceCase { "BrokenClockReadingIsIgnored", false, steadyTaps (2) + std::vector<Step> { tap (std::numeric_limits<double>::quiet_NaN()), tap (std::numeric_limits<double>::infinity()) }, { true, 120.0, 2, 0.0, { 500.0 } } }),
    [] (const auto& info)
    { return info.param.name; });

// After pulses at 4.0 and 5.0, one at 5.5 would give a 500 ms interval if 5.0 had become the
// anchor; the count staying at 9 shows it did not. A prime moves the anchor without being counted,
// so 7.0 to 7.5 is stored as 500 ms, but after taps it just clears them and the next pulse is the
// first. After a restart, two intervals keep their own 2/7, while three, worth 3/7 alone, are
// raised to the faded hypothesis of 0.9475.
INSTANTIATE_TEST_SUITE_P (
    Pulses, TempoSequence,
    ::testing::Values (
        SequenceCase { "SteadyPulsesReachFullConfidence", true, steadyNine, { true, 120.0, 9, 1.0, repeated (500.0, 8) } },
        SequenceCase { "OneSecondOutlierIsIgnored", true, steadyNine + std::vector<Step> { pulse (5.0) }, { true, 120.0, 9, 1.0, repeated (500.0, 8) } },
        SequenceCase { "PulsesNeverReAnchorOnAnOutlier", true, steadyNine + std::vector<Step> { pulse (5.0), pulse (5.5) }, { true, 120.0, 9, 1.0, repeated (500.0, 8) } },
        SequenceCase { "HypothesisHoldsForTwoAndAHalfSeconds", true, steadyNine + std::vector<Step> { silence (2.5) }, { true, 120.0, 9, 1.0, repeated (500.0, 8) } },
        SequenceCase { "SilenceFadesTheConfidence", true, steadyNine + std::vector<Step> { silence (3.0) }, { true, 120.0, 9, fadedAfter3s, repeated (500.0, 8) } },
        SequenceCase { "SilenceNeverTimesOutWhileHeld", true, steadyNine + std::vector<Step> { silence (12.0) }, { true, 120.0, 9, 1.0 - 0.035 * 9.5, repeated (500.0, 8) } },
        SequenceCase { "PulseAfterLongSilenceRestarts", true, steadyNine + std::vector<Step> { silence (4.0), pulse (8.0) }, { false, 0.0, 1, 0.0, {} } },
        SequenceCase { "RestartFirstIntervalHasNoConfidence", true, steadyNine + std::vector<Step> { silence (4.0) } + steadyPulses (2, 0.5, 8.0), { true, 120.0, 2, 0.0, { 500.0 } } },
        SequenceCase { "RestartSecondIntervalIsNotRaised", true, steadyNine + std::vector<Step> { silence (4.0) } + steadyPulses (3, 0.5, 8.0), { true, 120.0, 3, 2.0 / 7.0, repeated (500.0, 2) } },
        SequenceCase { "RestartThirdIntervalIsHeldAtTheHypothesis", true, steadyNine + std::vector<Step> { silence (4.0) } + steadyPulses (4, 0.5, 8.0), { true, 120.0, 4, fadedAfter4s, repeated (500.0, 3) } },
        SequenceCase { "WithoutHypothesisPulsesTimeOut", false, steadyNine + std::vector<Step> { silence (2.5), pulse (4.5) }, { false, 0.0, 1, 0.0, {} } },
        SequenceCase { "PrimeThenPulseStoresOneInterval", true, std::vector<Step> { pulse (0.0), prime (7.0), pulse (7.5) }, { true, 120.0, 2, 0.0, { 500.0 } } },
        SequenceCase { "PrimeAfterSteadyPulsesBridgesThePause", true, steadyPulses (4) + std::vector<Step> { prime (30.0), pulse (30.5) }, { true, 120.0, 5, 4.0 / 7.0, repeated (500.0, 4) } },
        SequenceCase { "UnusablePulsesAreIgnored", true, steadyPulses (2) + std::vector<Step> { pulse (-1.0), prime (-1.0), pulse (std::numeric_limits<double>::infinity()) }, { true, 120.0, 2, 0.0, { 500.0 } } },
        SequenceCase { "TapsClearPulses", false, steadyPulses (4) + std::vector<Step> { tap (2.0) }, { false, 0.0, 1, 0.0, {} } },
        SequenceCase { "PulsesClearTaps", false, steadyTaps (4) + std::vector<Step> { pulse (2.0) }, { false, 0.0, 1, 0.0, {} } },
        SequenceCase { "PrimeClearsTaps", false, steadyTaps (4) + std::vector<Step> { prime (2.0), pulse (2.5) }, { false, 0.0, 1, 0.0, {} } },
        SequenceCase { "TapsAfterPulsesBuildTheirOwnSequence", false, steadyPulses (4) + steadyTaps (3, 0.5, 10.0), { true, 120.0, 3, 2.0 / 7.0, repeated (500.0, 2) } }),
    [] (const auto& info)
    { return info.param.name; });

TEST (TempoEngine, ResetDropsTheHypothesis)
{
    TempoEngine engine;
    engine.setPersistentHypothesisEnabled (true);
    run (engine, steadyNine);
    // Must drop the hypothesis along with the intervals. A hypothesis that survived would keep the
    // short sequence below from timing out.
    engine.reset();

    EXPECT_FALSE (engine.getResult().hasTempo);

    // Without a hypothesis a short sequence times out again, so a pulse on
    // the beat after the silence starts over instead of extending it.
    run (engine, steadyPulses (3) + std::vector<Step> { silence (2.5), pulse (1.5) });
    const auto r = engine.getResult();
    EXPECT_FALSE (r.hasTempo);
    EXPECT_EQ (r.tapCount, 1);
}

TEST (TempoEngine, WeakSequenceHoldsNoHypothesis)
{
    // Three uneven intervals give a confidence under 0.35: no hypothesis, so
    // silence times the sequence out as it would for taps.
    TempoEngine engine;
    engine.setPersistentHypothesisEnabled (true);
    // The intervals are 500, 400 and 600 ms: the mean is 500 and the deviation about 82, so 1 - 6
    // * 82 / 500 leaves next to nothing. The last pulse is 500 ms after the one before it, so only
    // the time-out can explain a count of 1.
    run (engine, std::vector<Step> { pulse (0.0), pulse (0.5), pulse (0.9), pulse (1.5), silence (2.5), pulse (2.0) });

    const auto r = engine.getResult();
    EXPECT_FALSE (r.hasTempo);
    EXPECT_EQ (r.tapCount, 1);
}

//==============================================================================
// Taps through the analysis engine's queue.

class EngineTapTempo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine->prepare (48000.0, 480, 2);
        // A new AudioBuffer holds undefined samples. Clearing it gives the engine silence, so the
        // tempo comes from the taps alone.
        buffer.clear();
    }

    // Analyses one block of 10 ms, which takes in the queued taps, and returns the state published
    // after it. EXPECT is used because ASSERT cannot return from a function with a result.
    tonlark::AnalysisState analyzeAndPull()
    {
        engine->analyzeBlock (buffer, midi, 2, nullptr);
        tonlark::AnalysisState out;
        EXPECT_TRUE (engine->pullLatestState (out));
        return out;
    }

    std::unique_ptr<tonlark::AnalysisEngine> engine = std::make_unique<tonlark::AnalysisEngine>();
    juce::AudioBuffer<float> buffer { 2, 480 };
    juce::MidiBuffer midi;
};

TEST_F (EngineTapTempo, QueuedTapsReachTheSnapshot)
{
    for (int i = 0; i < 4; ++i)
    {
        // The tap brings its own time, so taps half a second apart are measured correctly although
        // the blocks between them last just 10 ms.
        engine->registerTempoTapAt (100.0 + 0.5 * i);
        analyzeAndPull();
    }

    // One more block without a tap: the snapshot must go on showing the tempo.
    const auto tempo = analyzeAndPull().tempo;
    EXPECT_TRUE (tempo.hasTempo);
    EXPECT_NEAR (tempo.bpm, 120.0f, 1.0e-3f);
    EXPECT_EQ (tempo.tapCount, 4);
    EXPECT_EQ (tempo.intervalCount, 3);
    EXPECT_NEAR (tempo.confidence, 3.0f / 7.0f, 1.0e-5f);
}

TEST_F (EngineTapTempo, SeveralTapsInOneBlockAreTakenInOrder)
{
    // The times are 10.0, 10.6 and 11.2 s. Intervals are differences between neighbours, so 600 ms
    // and 100 BPM come out only if the queue keeps its order.
    for (int i = 0; i < 3; ++i)
        engine->registerTempoTapAt (10.0 + 0.6 * i);

    const auto tempo = analyzeAndPull().tempo;
    EXPECT_NEAR (tempo.bpm, 100.0f, 1.0e-3f);
    EXPECT_EQ (tempo.intervalCount, 2);
}

TEST_F (EngineTapTempo, ResetClearsTheTapTempo)
{
    engine->registerTempoTapAt (1.0);
    engine->registerTempoTapAt (1.5);
    ASSERT_TRUE (analyzeAndPull().tempo.hasTempo);

    // Like a tap, the reset is checked through the state of the next analysed block.
    engine->resetTempoTap();
    const auto tempo = analyzeAndPull().tempo;
    EXPECT_FALSE (tempo.hasTempo);
    EXPECT_EQ (tempo.tapCount, 0);
}

} // namespace
