// The tempo and beats of a whole file, as tonlark-analyze reports them: the
// detector's onsets over the whole excerpt, analysed after its end.
#include "analysis/tempo/HeuristicTempoDetector.h"
#include "analysis/tempo/WholeFileTempoAnalyzer.h"

#include "BeatScoring.h"
#include "RhythmSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

using namespace tonlark;
using namespace tonlark::testsignals;

namespace
{
constexpr double sampleRate = 44100.0;

WholeFileTempoAnalyzer::Result analyseWholeFile (const std::vector<float>& mono, double minBpm = 0.0, double maxBpm = 0.0,
                                                 int blockSize = 512)
{
    HeuristicTempoDetector detector;
    WholeFileTempoAnalyzer wholeFile;
    detector.prepare (sampleRate, blockSize, 1);
    detector.setOnsetRecorder (&wholeFile);
    AnalysisState state;

    for (size_t start = 0; start < mono.size(); start += static_cast<size_t> (blockSize))
    {
        AudioFrame frame;
        frame.sampleRate = sampleRate;
        frame.numChannels = 1;
        frame.numSamples = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), mono.size() - start));
        frame.channels[0] = { mono.data() + start, frame.numSamples };
        detector.process (frame, state, static_cast<double> (start) / sampleRate, static_cast<double> (start));
    }

    return wholeFile.analyse (minBpm, maxBpm);
}

std::vector<double> beatTimes (const WholeFileTempoAnalyzer::Result& result)
{
    std::vector<double> times;

    for (const auto& beat : result.beats)
        times.push_back (beat.seconds);

    return times;
}

// A two-bar break in sixteenths: syncopated kicks, a backbeat snare with
// ghost notes around it, and eighth-note hats, looped for `seconds`. As a
// sampled break often is, it was played a little slower than the loop runs
// (`feel`: 1.027 is 2.7 % slower): its hits lag more and more behind the grid
// until the loop starts again on time.
RhythmSignal makeBreakbeat (double bpm, double seconds, uint32_t seed, double feel = 1.0)
{
    struct Hit
    {
        int step; // of the 32 sixteenths of two bars
        char drum; // 'k' kick, 's' snare, 'g' ghost snare
    };

    // clang-format off
    const Hit hits[] {
        { 0, 'k' }, { 2, 'k' }, { 4, 's' }, { 7, 'g' }, { 9, 'g' }, { 10, 'k' }, { 11, 'k' }, { 12, 's' }, { 15, 'g' },
        { 16, 'k' }, { 18, 'k' }, { 20, 's' }, { 23, 'g' }, { 25, 'g' }, { 26, 'k' }, { 28, 's' }, { 30, 'g' }, { 31, 's' },
    };
    // clang-format on

    RhythmSignal signal;
    signal.sampleRate = sampleRate;
    signal.samples.assign (static_cast<size_t> (seconds * sampleRate), 0.0f);
    const auto sixteenth = 15.0 / bpm;
    const auto first = 0.2;
    auto count = 0u;

    for (auto bar = first; bar < seconds; bar += 32 * sixteenth)
    {
        for (const auto& hit : hits)
        {
            const auto t = bar + hit.step * sixteenth * feel;

            if (hit.drum == 'k')
                addKick (signal.samples, sampleRate, t, 0.8f);
            else
                addSnare (signal.samples, sampleRate, t, hit.drum == 's' ? 0.55f : 0.15f, seed + ++count);
        }

        for (int step = 0; step < 32; step += 2)
            addHat (signal.samples, sampleRate, bar + step * sixteenth * feel, step % 4 == 0 ? 0.14f : 0.09f, seed * 3u + ++count);

        for (int quarter = 0; quarter < 8; ++quarter)
            signal.beatSeconds.push_back (bar + quarter * 4 * sixteenth * feel);
    }

    addNoise (signal.samples, 0.005f, seed * 7u);
    return signal;
}

std::vector<float> scaled (std::vector<float> samples, float gain)
{
    for (auto& x : samples)
        x *= gain;

    return samples;
}
} // namespace

TEST (WholeFileTempo, DrumsGiveTheirTempoAndBeatsOnTheBeat)
{
    for (const auto bpm : { 84.0, 112.0, 137.0 })
    {
        const auto excerpt = makeDrumPattern (sampleRate, bpm, 30.0, 0.01f, 4u);
        const auto result = analyseWholeFile (excerpt.samples);
        ASSERT_TRUE (result.hasTempo) << bpm << " BPM";
        EXPECT_NEAR (result.bpm, bpm, 0.1) << bpm << " BPM";
        EXPECT_GE (result.confidence, 0.84f) << bpm << " BPM";
        EXPECT_GE (getBeatFMeasure (beatTimes (result), excerpt.beatSeconds), 0.95) << bpm << " BPM";
    }
}

TEST (WholeFileTempo, FastDrumsReadAtHalfUnlessTheRangeAsksForTheirTempo)
{
    const auto excerpt = makeDrumPattern (sampleRate, 172.0, 30.0, 0.01f, 6u);
    EXPECT_NEAR (analyseWholeFile (excerpt.samples).bpm, 86.0, 0.5);

    const auto inRange = analyseWholeFile (excerpt.samples, 100.0, 200.0);
    EXPECT_NEAR (inRange.bpm, 172.0, 0.5);
    EXPECT_GE (getBeatFMeasure (beatTimes (inRange), excerpt.beatSeconds), 0.95);
}

TEST (WholeFileTempo, GainStartAndBlockSizeDoNotMoveTheReading)
{
    const auto excerpt = makeSwungDrumPattern (sampleRate, 103.0, 30.0, 0.02f, 8u);
    const auto reference = analyseWholeFile (excerpt.samples);
    ASSERT_NEAR (reference.bpm, 103.0, 0.5);

    const auto cut = static_cast<size_t> (0.37 * sampleRate);
    const std::vector<float> later (excerpt.samples.begin() + static_cast<long> (cut), excerpt.samples.end());

    EXPECT_NEAR (analyseWholeFile (scaled (excerpt.samples, 0.25f)).bpm, reference.bpm, 0.1) << "-12 dB";
    EXPECT_NEAR (analyseWholeFile (later).bpm, reference.bpm, 0.1) << "first 0.37 s cut";
    EXPECT_NEAR (analyseWholeFile (excerpt.samples, 0.0, 0.0, 64).bpm, reference.bpm, 0.1) << "blocks of 64";
    EXPECT_NEAR (analyseWholeFile (excerpt.samples, 0.0, 0.0, 4096).bpm, reference.bpm, 0.1) << "blocks of 4096";
}

TEST (WholeFileTempo, HeldSoundIsNoConfidentTempo)
{
    const auto seconds = 30.0;
    const auto count = static_cast<size_t> (seconds * sampleRate);
    std::vector<float> square (count), tremolo (count), chord (count);
    double phase = 0.0;

    for (size_t i = 0; i < count; ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        phase += 110.0 / sampleRate;
        phase -= std::floor (phase);
        square[i] = phase < 0.5 ? 1.0f : -1.0f; // aliasing, at full scale
        tremolo[i] = static_cast<float> (0.5 * std::sin (rhythmTwoPi * 440.0 * t) * (1.0 - 0.8 * (0.5 + 0.5 * std::sin (rhythmTwoPi * 6.0 * t))));
        chord[i] = static_cast<float> (0.2 * (std::sin (rhythmTwoPi * 261.63 * t) + std::sin (rhythmTwoPi * 329.63 * t) + std::sin (rhythmTwoPi * 392.0 * t)));
    }

    for (const auto* signal : { &square, &tremolo, &chord })
    {
        const auto result = analyseWholeFile (*signal);
        EXPECT_LT (result.confidence, 0.5f) << (signal == &square ? "square" : signal == &tremolo ? "tremolo"
                                                                                                  : "chord")
                                            << " read "
                                            << result.bpm;
    }
}

TEST (WholeFileTempo, TooLittleAudioGivesNoTempo)
{
    WholeFileTempoAnalyzer empty;
    EXPECT_FALSE (empty.analyse (0.0, 0.0).hasTempo);

    const auto excerpt = makeDrumPattern (sampleRate, 120.0, 2.0);
    EXPECT_FALSE (analyseWholeFile (excerpt.samples).hasTempo);
}

TEST (WholeFileTempo, ASlipOfTheBeatChainDoesNotTiltTheTempo)
{
    // Forty beats at 93 BPM whose chain slips a quarter beat early twice (a
    // fill pulled it onto the snare); counting periods across the slips would
    // read about 1 % fast.
    const auto period = 60.0 / 93.0;
    std::vector<WholeFileTempoAnalyzer::Beat> beats;
    auto time = 0.3;

    for (int i = 0; i < 40; ++i)
    {
        beats.push_back ({ time, 1.0f });
        time += (i == 14 || i == 30) ? 0.75 * period : period;
    }

    EXPECT_NEAR (60.0 / WholeFileTempoAnalyzer::getPooledBeatSlope (beats, period), 93.0, 0.01);

    // Too few beats in runs: no slope.
    beats.resize (6);
    EXPECT_EQ (WholeFileTempoAnalyzer::getPooledBeatSlope (beats, period), 0.0);
}

// Beat chains at 100 BPM as the dynamic programme may leave them, the slope
// read with a period a little off, as the chain was built with: what is off
// the grid only for a beat is counted through, a lasting slip is not.
TEST (WholeFileTempo, ThePooledSlopeCountsThroughBeatsOffTheGridButNotThroughSlips)
{
    struct Case
    {
        const char* what;
        std::function<double (int)> offset; // of beat i from the grid, in beats
        double givenPeriodFactor;
    };

    // clang-format off
    const Case cases[] {
        { "on the grid",                                   [] (int) { return 0.0; },                              1.0 },
        { "a period 5 % off given",                        [] (int) { return 0.0; },                              0.95 },
        { "every fourth beat on a kick a quarter late",    [] (int i) { return i % 4 == 3 ? 0.25 : 0.0; },        1.0 },
        { "a loop of eight played 2.7 % slow",             [] (int i) { return 0.027 * (i % 8); },                1.027 },
        { "a loop of four played 3 % fast",                [] (int i) { return -0.03 * (i % 4); },                0.97 },
        { "two beats half a beat off over a fill",         [] (int i) { return i == 20 || i == 21 ? 0.5 : 0.0; }, 1.0 },
        { "slips a quarter early twice, for good",         [] (int i) { return i > 14 ? (i > 30 ? -0.5 : -0.25) : 0.0; }, 1.0 },
    };
    // clang-format on

    const auto period = 0.6;

    for (const auto& c : cases)
    {
        std::vector<WholeFileTempoAnalyzer::Beat> beats;

        for (int i = 0; i < 48; ++i)
            beats.push_back ({ 0.4 + (i + c.offset (i)) * period, 1.0f });

        EXPECT_NEAR (WholeFileTempoAnalyzer::getPooledBeatSlope (beats, period * c.givenPeriodFactor), period, period * 1.0e-3) << c.what;
    }
}

// A break's syncopation pulls some beats of the chain off the beat and back;
// the tempo is still the tempo of the beats reported, and of the music.
TEST (WholeFileTempo, ABreakReadsTheTempoOfItsOwnBeats)
{
    struct Case
    {
        double bpm, feel;
    };

    // clang-format off
    const Case cases[] {
        { 92.0, 1.0 }, { 118.0, 1.0 }, { 172.67, 1.0 },
        { 108.0, 1.027 }, { 118.0, 1.027 }, { 132.0, 1.027 }, { 172.67, 1.027 },
        { 100.0, 1.015 }, { 126.0, 0.98 }, { 160.0, 0.975 },
    };
    // clang-format on

    for (const auto [bpm, feel] : cases)
    {
        SCOPED_TRACE (juce::String (bpm) + " BPM, played at " + juce::String (feel) + " of it");
        const auto excerpt = makeBreakbeat (bpm, 30.0, static_cast<uint32_t> (bpm), feel);
        const auto result = analyseWholeFile (excerpt.samples);
        ASSERT_TRUE (result.hasTempo);

        // Read at the level the octave rule gives: above 145 the half.
        const auto truth = bpm > 145.0 ? bpm / 2.0 : bpm;
        EXPECT_NEAR (result.bpm / truth, 1.0, 0.002) << "read " << result.bpm;

        // The beats' own tempo: their times against their counts of beats
        // (each interval a whole number of them), fitted by least squares.
        ASSERT_GE (result.beats.size(), 20u);
        const auto period = 60.0 / result.bpm;
        std::vector<double> counts { 0.0 };

        for (size_t i = 1; i < result.beats.size(); ++i)
            counts.push_back (counts.back() + std::max (1.0, std::round ((result.beats[i].seconds - result.beats[i - 1].seconds) / period)));

        const auto n = static_cast<double> (counts.size());
        const auto meanK = std::accumulate (counts.begin(), counts.end(), 0.0) / n;
        const auto times = beatTimes (result);
        const auto meanT = std::accumulate (times.begin(), times.end(), 0.0) / n;
        double sumKT = 0.0, sumKK = 0.0;

        for (size_t i = 0; i < counts.size(); ++i)
        {
            sumKT += (counts[i] - meanK) * (times[i] - meanT);
            sumKK += (counts[i] - meanK) * (counts[i] - meanK);
        }

        const auto ownBpm = 60.0 * sumKK / sumKT;
        EXPECT_NEAR (result.bpm / ownBpm, 1.0, 0.001) << "read " << result.bpm << ", its beats run at " << ownBpm;
    }
}

TEST (WholeFileTempo, AnAmbiguousMetreIsNoConfidentTempo)
{
    // Onsets straight from a pattern: a bar of 2 s with strokes every third
    // and every second of its twelve pulses, all alike (four dotted beats
    // against six straight ones) is as much 120 as 180 BPM, while a plain
    // four-beat bar is one tempo.
    auto analyseBar = [] (std::initializer_list<double> strokes)
    {
        constexpr double hop = 512.0 / 44100.0;
        constexpr double bar = 2.0;
        WholeFileTempoAnalyzer wholeFile;

        for (int frame = 0; frame * hop < 30.0; ++frame)
        {
            const auto t = frame * hop;
            auto onset = 0.0f;

            for (const auto stroke : strokes)
                if (std::abs (std::remainder (t - stroke * bar, bar)) < 0.5 * hop)
                    onset = 1.0f;

            wholeFile.addOnsetFrame (onset, onset > 0.0f ? 0.8f : 0.0f, t + hop);
        }

        return wholeFile.analyse (0.0, 0.0);
    };

    const auto hemiola = analyseBar ({ 0.0, 2.0 / 12, 3.0 / 12, 4.0 / 12, 6.0 / 12, 8.0 / 12, 9.0 / 12, 10.0 / 12 });
    EXPECT_LT (hemiola.confidence, 0.5f) << hemiola.bpm << " BPM";

    const auto fourBeats = analyseBar ({ 0.0, 0.25, 0.5, 0.75 });
    ASSERT_TRUE (fourBeats.hasTempo);
    EXPECT_NEAR (fourBeats.bpm, 120.0, 1.0);
    EXPECT_GE (fourBeats.confidence, 0.84f);
}
