// The tempo and beats of a whole file, as tonlark-analyze reports them: the
// detector's onsets over the whole excerpt, analysed after its end.
#include "analysis/HeuristicTempoDetector.h"
#include "analysis/WholeFileTempoAnalyzer.h"

#include "BeatScoring.h"
#include "RhythmSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tonlark;
using namespace tonlark::testsignals;

namespace
{
constexpr double sampleRate = 44100.0;

// Streams the samples through the live detector block by block while the analyser records its
// onsets, then analyses them once the last block is in. Limits of 0 set no tempo range.
WholeFileTempoAnalyzer::Result analyseWholeFile (const std::vector<float>& mono, double minBpm = 0.0, double maxBpm = 0.0,
                                                 int blockSize = 512)
{
    HeuristicTempoDetector detector;
    WholeFileTempoAnalyzer wholeFile;
    detector.prepare (sampleRate, blockSize, 1);
    // The recorder has to be attached before the first block, or the onsets of the opening would
    // be missing from the analysis.
    detector.setOnsetRecorder (&wholeFile);
    AnalysisState state;

    for (size_t start = 0; start < mono.size(); start += static_cast<size_t> (blockSize))
    {
        AudioFrame frame;
        frame.sampleRate = sampleRate;
        frame.numChannels = 1;
        // The last block may be short: 30 s is 1,323,000 samples, which makes 2583 blocks of 512
        // and one of 504.
        frame.numSamples = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), mono.size() - start));
        // The frame refers to the samples in mono by pointer and length, so mono must stay alive
        // and unchanged during the call.
        frame.channels[0] = { mono.data() + start, frame.numSamples };
        // Time and position are those of the block's first sample. Both are computed from start
        // rather than summed up, so rounding errors don't build up over the file.
        detector.process (frame, state, static_cast<double> (start) / sampleRate, static_cast<double> (start));
    }

    return wholeFile.analyse (minBpm, maxBpm);
}

// Reduces the beats to their times, the form in which getBeatFMeasure compares them with the
// pattern's own beats.
std::vector<double> beatTimes (const WholeFileTempoAnalyzer::Result& result)
{
    std::vector<double> times;

    for (const auto& beat : result.beats)
        times.push_back (beat.seconds);

    return times;
}

// Works on its own copy, so the caller's excerpt keeps its level for the readings that follow.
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
        // The F-measure falls with missed beats as well as with extra ones, so the right tempo at
        // the wrong phase would not pass.
        EXPECT_GE (getBeatFMeasure (beatTimes (result), excerpt.beatSeconds), 0.95) << bpm << " BPM";
    }
}

TEST (WholeFileTempo, FastDrumsReadAtHalfUnlessTheRangeAsksForTheirTempo)
{
    const auto excerpt = makeDrumPattern (sampleRate, 172.0, 30.0, 0.01f, 6u);
    // Without a range the reading settles at half of 172.
    EXPECT_NEAR (analyseWholeFile (excerpt.samples).bpm, 86.0, 0.5);

    // A range of 100 to 200 BPM leaves 86 out, so the reading has to be the played tempo.
    const auto inRange = analyseWholeFile (excerpt.samples, 100.0, 200.0);
    EXPECT_NEAR (inRange.bpm, 172.0, 0.5);
    // This also rules out beats at half tempo: hitting every second beat gives full precision but
    // a recall of 0.5, an F-measure of about 0.67.
    EXPECT_GE (getBeatFMeasure (beatTimes (inRange), excerpt.beatSeconds), 0.95);
}

TEST (WholeFileTempo, GainStartAndBlockSizeDoNotMoveTheReading)
{
    const auto excerpt = makeSwungDrumPattern (sampleRate, 103.0, 30.0, 0.02f, 8u);
    const auto reference = analyseWholeFile (excerpt.samples);
    // The readings below are compared with this one, so it must be right before their agreement
    // means anything.
    ASSERT_NEAR (reference.bpm, 103.0, 0.5);

    // About 16317 samples, which is neither a whole number of 512-sample blocks (31.9) nor of
    // beats (0.64 of one), so the cut shifts the music against both.
    const auto cut = static_cast<size_t> (0.37 * sampleRate);
    const std::vector<float> later (excerpt.samples.begin() + static_cast<long> (cut), excerpt.samples.end());

    EXPECT_NEAR (analyseWholeFile (scaled (excerpt.samples, 0.25f)).bpm, reference.bpm, 0.1) << "-12 dB";
    EXPECT_NEAR (analyseWholeFile (later).bpm, reference.bpm, 0.1) << "first 0.37 s cut";
    EXPECT_NEAR (analyseWholeFile (excerpt.samples, 0.0, 0.0, 64).bpm, reference.bpm, 0.1) << "blocks of 64";
    EXPECT_NEAR (analyseWholeFile (excerpt.samples, 0.0, 0.0, 4096).bpm, reference.bpm, 0.1) << "blocks of 4096";
}

// Three sounds without drum strokes. The analyser may still report a tempo for them, but its
// confidence has to stay below 0.5.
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
        // The phase counts cycles and is wrapped into 0 to 1, so the comparison with 0.5 splits
        // each cycle into a high and a low half.
        phase -= std::floor (phase);
        square[i] = phase < 0.5 ? 1.0f : -1.0f; // aliasing, at full scale
        // The inner sine is mapped to 0 to 1, so the gain swings between 1.0 and 0.2 six times a
        // second: a regular pulse in level, but with no attack.
        tremolo[i] = static_cast<float> (0.5 * std::sin (rhythmTwoPi * 440.0 * t) * (1.0 - 0.8 * (0.5 + 0.5 * std::sin (rhythmTwoPi * 6.0 * t))));
        // Three sines of 0.2 each can add up to 0.6 at most, so the chord doesn't clip.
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

    // Two seconds at 120 BPM hold only about four beats.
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
        // The steps after beats 14 and 30 are short, which leaves runs of 15, 16 and 9 beats.
        // Across the slips, 39 steps span 38.5 periods and would read 93 * 39 / 38.5 = 94.2 BPM.
        time += (i == 14 || i == 30) ? 0.75 * period : period;
    }

    // The slope is in seconds per beat, so 60 divided by it is the tempo.
    EXPECT_NEAR (60.0 / WholeFileTempoAnalyzer::getPooledBeatSlope (beats, period), 93.0, 0.01);

    // Too few beats in runs: no slope.
    beats.resize (6);
    // The six beats left are evenly spaced and contain no slip; their small number alone has to
    // give 0.
    EXPECT_EQ (WholeFileTempoAnalyzer::getPooledBeatSlope (beats, period), 0.0);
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

            // The remainder is the signed distance to the stroke's nearest repetition in any bar.
            // Half a hop to either side picks the closest frame: a stroke at 0.5 s falls on frame
            // 43, which starts at 0.4992 s.
            for (const auto stroke : strokes)
                if (std::abs (std::remainder (t - stroke * bar, bar)) < 0.5 * hop)
                    onset = 1.0f;

            // The frame is stamped one hop after its start.
            wholeFile.addOnsetFrame (onset, onset > 0.0f ? 0.8f : 0.0f, t + hop);
        }

        return wholeFile.analyse (0.0, 0.0);
    };

    // In twelfths of the bar, every third pulse gives 0, 3, 6, 9 and every second gives 0, 2, 4,
    // 6, 8, 10. Pulses 0 and 6 are shared, so eight strokes remain.
    const auto hemiola = analyseBar ({ 0.0, 2.0 / 12, 3.0 / 12, 4.0 / 12, 6.0 / 12, 8.0 / 12, 9.0 / 12, 10.0 / 12 });
    EXPECT_LT (hemiola.confidence, 0.5f) << hemiola.bpm << " BPM";

    // The counterpart: the same feed with strokes 0.5 s apart must be confident, which shows that
    // the low value above comes from the metre and not from the artificial onsets.
    const auto fourBeats = analyseBar ({ 0.0, 0.25, 0.5, 0.75 });
    ASSERT_TRUE (fourBeats.hasTempo);
    EXPECT_NEAR (fourBeats.bpm, 120.0, 1.0);
    EXPECT_GE (fourBeats.confidence, 0.84f);
}
