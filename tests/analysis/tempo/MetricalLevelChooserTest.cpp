// The metrical level of a rhythm, chosen from onset patterns of known metre.
#include "analysis/tempo/MetricalLevelChooser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tonlark::MetricalLevelChooser;

namespace
{
// One onset value covers one hop of 512 samples at 44.1 kHz, about 11.6 ms. This converts between
// seconds and the frame positions and lags used below.
constexpr double hopSeconds = 512.0 / 44100.0;

struct Hit
{
    double sixteenth; // position in the bar
    float strength;
};

// Onset values of a bar pattern repeated for 30 s at `bpm`.
std::vector<float> makeOnsets (double bpm, const std::vector<Hit>& bar)
{
    std::vector<float> onsets (static_cast<size_t> (30.0 / hopSeconds), 0.0f);
    // A sixteenth is a quarter of a beat, so it lasts 15 / bpm seconds. At 120 BPM that is 0.125 s
    // or about 10.77 frames, and the fraction is kept so that the tempo stays exact.
    const auto sixteenthFrames = 15.0 / bpm / hopSeconds;

    for (double barStart = 5.0; barStart < onsets.size(); barStart += 16.0 * sixteenthFrames)
        for (const auto& hit : bar)
        {
            // Each hit is rounded from its exact position, so it lands within half a frame of it
            // and the error does not build up from bar to bar.
            const auto frame = static_cast<size_t> (std::lround (barStart + hit.sixteenth * sixteenthFrames));

            // The last bar can run past the end, and its late hits are dropped. Hits that share a
            // frame keep the stronger value rather than the sum.
            if (frame < onsets.size())
                onsets[frame] = std::max (onsets[frame], hit.strength);
        }

    return onsets;
}

struct Analysed
{
    std::vector<float> onsets, autocorrelation;

    MetricalLevelChooser::Choice choose (double minBpm = 0.0, double maxBpm = 0.0) const
    {
        // The input only points into this object's vectors, so they must stay alive and unchanged
        // during the call.
        MetricalLevelChooser::Input input;
        input.autocorrelation = autocorrelation.data();
        input.lagCount = static_cast<int> (autocorrelation.size());
        input.onsets = onsets.data();
        input.onsetCount = static_cast<int> (onsets.size());
        input.hopSeconds = hopSeconds;
        input.minPreferredBpm = minBpm;
        input.maxPreferredBpm = maxBpm;
        return MetricalLevelChooser::choose (input);
    }
};

// Builds the autocorrelation with the mean removed and scaled by the variance, so lag 0 gives 1
// and the overall loudness of the pattern cancels out.
Analysed analyse (std::vector<float> onsets)
{
    Analysed analysed { onsets, {} };
    double mean = 0.0;

    for (auto v : onsets)
        mean += v;

    mean /= static_cast<double> (onsets.size());
    double energy = 0.0;

    for (auto v : onsets)
        energy += (v - mean) * (v - mean);

    const auto n = static_cast<int> (onsets.size());

    // 520 lags reach about 6 s, more than a whole bar at the slowest tempo tested. The input needs
    // at least 520 values, or the count of pairs, n - lag, would fall to zero.
    for (int lag = 0; lag < 520; ++lag)
    {
        double sum = 0.0;

        for (int i = 0; i + lag < n; ++i)
            sum += (onsets[static_cast<size_t> (i)] - mean) * (onsets[static_cast<size_t> (i + lag)] - mean);

        // Dividing by the number of overlapping pairs keeps long lags from shrinking just because
        // fewer pairs are left.
        analysed.autocorrelation.push_back (static_cast<float> ((sum / (n - lag)) / (energy / n)));
    }

    return analysed;
}

// Kick on 1 and 3, snare on 2 and 4, hi-hat on the eighths.
const std::vector<Hit> rock { { 0, 1.0f }, { 4, 0.9f }, { 8, 1.0f }, { 12, 0.9f }, { 2, 0.3f }, { 6, 0.3f }, { 10, 0.3f }, { 14, 0.3f } };

// Kicks three sixteenths apart (0, 3, 6, 10), snare on the backbeat, hats on
// every sixteenth: a strong dotted-eighth periodicity that is no beat.
const std::vector<Hit> funk { { 0, 1.0f }, { 3, 0.9f }, { 6, 0.9f }, { 10, 0.9f }, { 4, 0.8f }, { 12, 0.8f }, { 1, 0.2f }, { 2, 0.25f }, { 5, 0.2f }, { 7, 0.2f }, { 8, 0.3f }, { 9, 0.2f }, { 11, 0.2f }, { 13, 0.2f }, { 14, 0.25f }, { 15, 0.2f } };

// Half-time: kick on 1, snare on 3, hi-hat on the eighths.
const std::vector<Hit> halfTime { { 0, 1.0f }, { 8, 1.0f }, { 4, 0.5f }, { 12, 0.5f }, { 2, 0.4f }, { 6, 0.4f }, { 10, 0.4f }, { 14, 0.4f } };

// Two percent allows for frame rounding yet tells the octaves and dotted periods apart: 120 BPM
// accepts 117.6 to 122.4.
bool isNear (double bpm, double expected) { return std::abs (bpm - expected) <= expected * 0.02; }
} // namespace

TEST (MetricalLevelChooser, RockReadsItsBeatWithTheOctaveRule)
{
    for (const auto bpm : { 84.0, 100.0, 124.0, 140.0 })
    {
        const auto choice = analyse (makeOnsets (bpm, rock)).choose();
        ASSERT_TRUE (choice.valid);
        EXPECT_TRUE (isNear (choice.bpm, bpm)) << bpm << " BPM read " << choice.bpm;
        EXPECT_GT (choice.familySupport, 0.4f);
    }
}

TEST (MetricalLevelChooser, FastRhythmFoldsToHalfUnlessTheRangeAsksForIt)
{
    for (const auto bpm : { 160.0, 174.0, 190.0 })
    {
        const auto analysed = analyse (makeOnsets (bpm, rock));
        EXPECT_TRUE (isNear (analysed.choose().bpm, bpm / 2.0)) << bpm << " BPM read " << analysed.choose().bpm;
        EXPECT_TRUE (isNear (analysed.choose (100.0, 200.0).bpm, bpm)) << bpm << " BPM, range 100-200, read " << analysed.choose (100.0, 200.0).bpm;
        // Half of 190 is 95, which lies outside 60-90, as do 47.5 and 190. The nearest octave is
        // expected there, not a failed choice.
        EXPECT_TRUE (isNear (analysed.choose (60.0, 90.0).bpm, bpm / 2.0)) << bpm << " BPM, range 60-90, read " << analysed.choose (60.0, 90.0).bpm;
    }
}

TEST (MetricalLevelChooser, AtTheEdgesOfTheOctaveRuleTheRhythmDecides)
{
    // A tempo written at 72 or 145 is read a hair either side of the rule's
    // range; which octave is the beat then follows the drums, not the hair.
    struct Case
    {
        const char* name;
        double bpm;
        const std::vector<Hit>* bar;
    };

    const Case cases[] {
        { "rock, eighths under a slow beat", 71.5, &rock },
        { "rock, eighths under a slow beat", 72.5, &rock },
        { "rock, backbeat at the fast edge", 144.5, &rock },
        { "rock, backbeat at the fast edge", 146.0, &rock },
        { "half-time, eighths under the beat", 140.0, &halfTime },
        { "half-time, eighths under the beat", 148.0, &halfTime },
    };

    // The half-time bar at 148 must stay at 148, although plain rock at 160 in the test above
    // folds to 80.
    for (const auto& c : cases)
    {
        const auto choice = analyse (makeOnsets (c.bpm, *c.bar)).choose();
        ASSERT_TRUE (choice.valid) << c.name;
        EXPECT_TRUE (isNear (choice.bpm, c.bpm)) << c.name << " at " << c.bpm << " BPM read " << choice.bpm;
    }
}

TEST (MetricalLevelChooser, SyncopatedKicksDoNotPullTheReadingToADottedPeriod)
{
    for (const auto bpm : { 96.0, 112.0, 128.0 })
    {
        const auto choice = analyse (makeOnsets (bpm, funk)).choose();
        ASSERT_TRUE (choice.valid);
        // Any octave passes, but a dotted reading does not: at 96 BPM, three sixteenths taken as a
        // beat would read 128, a ratio of 4/3.
        EXPECT_TRUE (isNear (choice.bpm, bpm) || isNear (choice.bpm, bpm / 2.0) || isNear (choice.bpm, bpm * 2.0))
            << bpm << " BPM read " << choice.bpm << " (x " << choice.bpm / bpm << ")";
    }
}

TEST (MetricalLevelChooser, AlternatesAreTheOtherOctavesNearestFirst)
{
    const auto choice = analyse (makeOnsets (120.0, rock)).choose();
    ASSERT_GE (choice.alternateCount, 2);
    // 60 and 240 are both one octave from 120, so either may come first.
    EXPECT_TRUE (isNear (choice.alternateBpms[0], 60.0) || isNear (choice.alternateBpms[0], 240.0));
    EXPECT_TRUE (isNear (choice.alternateBpms[1], 60.0) || isNear (choice.alternateBpms[1], 240.0));
}

TEST (MetricalLevelChooser, NothingToChooseFrom)
{
    EXPECT_FALSE (MetricalLevelChooser::choose ({}).valid);

    // Without any variation the variance is zero, so every autocorrelation value is 0 / 0, not a
    // number, and the choice must still come back as not valid.
    const auto silent = analyse (std::vector<float> (2000, 0.0f));
    EXPECT_FALSE (silent.choose().valid);
}
