// Live tempo detection end to end: generated rhythm through the whole engine
// until the tempo card would read "Tracking" with the right tempo.
#include "LiveTempoRun.h"
#include "RhythmSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <tuple>
#include <vector>

using namespace tonlark;
using namespace tonlark::testsignals;

namespace
{
// Runs generated audio through runLiveTempo and judges the trace of status and shown tempo that
// comes back. The first parameterised test feeds clicks or drums at a known tempo and wants the
// right reading in time and still there at the end. The second feeds tones and noise in two run
// modes and wants no tempo in any block. Both share the sample rate constant, and their parameters
// also supply the test names.
struct LiveCase
{
    const char* pattern;
    double bpm;

    // The detector folds fast tempi onto its preferred range (an octave
    // correction that favours the slower reading when both score alike), so
    // above 145 BPM the half tempo counts as right; the card offers Double.
    double expectedBpm() const { return bpm > 145.0 ? bpm * 0.5 : bpm; }

    friend void PrintTo (const LiveCase& c, std::ostream* os) { *os << c.pattern << " at " << c.bpm << " BPM"; }
};

class LiveTempoEndToEnd : public ::testing::TestWithParam<LiveCase>
{
};

constexpr double sampleRate = 44100.0;
// Ten seconds longer than the deadline, so a reading that is reached in time must also survive
// until the end.
constexpr double excerptSeconds = 25.0;
constexpr double trackingDeadlineSeconds = 15.0;
} // namespace

TEST_P (LiveTempoEndToEnd, ReachesTrackingWithTheRightTempo)
{
    const auto& c = GetParam();
    // Wrapped in std::string because comparing two char pointers would compare addresses. Any
    // pattern other than "clicks" gets drums.
    const auto signal = std::string (c.pattern) == "clicks" ? makeClickTrack (sampleRate, c.bpm, excerptSeconds)
                                                            : makeDrumPattern (sampleRate, c.bpm, excerptSeconds, 0.01f, 3u);
    const auto trace = runLiveTempo (signal.samples, sampleRate);

    // Tracking, showing the right tempo, within the deadline; and still
    // showing it at the end.
    const auto expected = c.expectedBpm();
    const auto tracking = trace.firstTrackingWithin (expected);
    // A negative time stands for "never". It would pass the deadline check below, so this check
    // has to come with it.
    EXPECT_GE (tracking, 0.0) << "never read Tracking with the right tempo";
    EXPECT_LE (tracking, trackingDeadlineSeconds);
    // The tolerance scales with the tempo: for 150 BPM the expected reading is 75, give or take 3.
    EXPECT_NEAR (trace.finalBpm, expected, expected * 0.04);

    const auto settled = trace.settledSeconds (expected);
    EXPECT_GE (settled, 0.0) << "the shown tempo did not settle within 4 %";
    EXPECT_LE (settled, trackingDeadlineSeconds);

    std::printf ("[ timing   ] %s at %.0f BPM: Tracking at the right tempo after %.2f s, settled within 4 %% after %.2f s, final %.2f BPM\n",
                 c.pattern, c.bpm, tracking, settled, static_cast<double> (trace.finalBpm));
}

// The cast in the name drops any fraction, so two cases of one pattern need different whole BPM
// values: names such as drums_128 must be unique.
INSTANTIATE_TEST_SUITE_P (GeneratedRhythm, LiveTempoEndToEnd,
                          ::testing::Values (LiveCase { "clicks", 60.0 }, LiveCase { "clicks", 90.0 }, LiveCase { "clicks", 120.0 },
                                             LiveCase { "clicks", 150.0 }, LiveCase { "clicks", 190.0 },
                                             LiveCase { "drums", 70.0 }, LiveCase { "drums", 100.0 }, LiveCase { "drums", 128.0 },
                                             LiveCase { "drums", 160.0 }, LiveCase { "drums", 185.0 }),
                          [] (const auto& info)
                          { return std::string (info.param.pattern) + "_" + std::to_string (static_cast<int> (info.param.bpm)); });

//==============================================================================
// Audio without a beat: held tones, a swell and noise. Whatever the onset
// detector makes of them, nothing periodic, so no tempo may be claimed.
namespace
{
struct BeatlessCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    std::vector<float> (*make) (double sampleRate, double seconds);

    friend void PrintTo (const BeatlessCase& c, std::ostream* os) { *os << c.name; }
};

// Needs at least one frequency, since the sum is divided by their number.
std::vector<float> makeTones (double sampleRate, double seconds, std::initializer_list<double> frequencies,
                              double tremoloHz = 0.0, double tremoloDepth = 0.0)
{
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate));

    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Time comes from the index rather than a running sum, so rounding errors don't build up
        // over the excerpt.
        const auto t = static_cast<double> (i) / sampleRate;
        double sum = 0.0;

        for (const auto frequency : frequencies)
            sum += std::sin (rhythmTwoPi * frequency * t);

        // Moves between 1 - tremoloDepth and 1: a depth of 0.6 gives 0.4 to 1, the default 0 a
        // constant 1.
        const auto swell = 1.0 - tremoloDepth * 0.5 * (1.0 + std::sin (rhythmTwoPi * tremoloHz * t));
        // Dividing by the number of tones keeps the peak within 0.4, for a chord as for a single
        // sine.
        samples[i] = static_cast<float> (0.4 * swell * sum / static_cast<double> (frequencies.size()));
    }

    return samples;
}

std::vector<float> makeNoise (double sampleRate, double seconds, float level)
{
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate), 0.0f);
    addNoise (samples, level, 29u);
    return samples;
}

// The names become part of test names, so they may hold only letters, digits and underscores.
const BeatlessCase beatlessCases[] {
    { "sine_82Hz", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 82.0 }); } },
    { "sine_440Hz", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 440.0 }); } },
    { "sine_1kHz", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 1000.0 }); } },
    { "sine_3520Hz", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 3520.0 }); } },
    { "C_major_chord", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 261.63, 329.63, 392.0 }); } },
    { "sine_with_slow_tremolo", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 440.0 }, 3.0, 0.6); } },
    { "white_noise", [] (double rate, double seconds)
      { return makeNoise (rate, seconds, 0.3f); } },
    { "noise_floor", [] (double rate, double seconds)
      { return makeNoise (rate, seconds, 0.003f); } }, // about -55 dBFS
};

class BeatlessAudio : public ::testing::TestWithParam<std::tuple<BeatlessCase, TempoRunMode>>
{
};
} // namespace

TEST_P (BeatlessAudio, GivesNoTempoAndNeverTracks)
{
    const auto& [c, mode] = GetParam();
    const auto trace = runLiveTempo (c.make (sampleRate, 30.0), sampleRate, 512, mode);

    int blocksWithTempo = 0;

    // One index serves status, time and tempo, so the trace must hold an entry in each for every
    // block.
    for (size_t i = 0; i < trace.status.size(); ++i)
    {
        EXPECT_NE (trace.status[i], AudioTempoDetectStatus::Tracking) << "at " << trace.blockEndSeconds[i] << " s";
        // Counted here and checked once after the loop, so a wrongly shown tempo gives one failure
        // instead of one per block.
        blocksWithTempo += trace.shownBpm[i] > 0.0f ? 1 : 0;
    }

    EXPECT_EQ (blocksWithTempo, 0) << "a tempo was shown, the last " << trace.finalBpm << " BPM";
    // Stricter than the loop, which only rules out Tracking.
    EXPECT_EQ (trace.finalStatus, AudioTempoDetectStatus::Listening);
}

// Combine pairs each signal with both modes, so eight signals make sixteen tests.
INSTANTIATE_TEST_SUITE_P (HeldTonesAndNoise, BeatlessAudio,
                          ::testing::Combine (::testing::ValuesIn (beatlessCases),
                                              ::testing::Values (TempoRunMode::live, TempoRunMode::analyzeWhileHostPlays)),
                          [] (const auto& info)
                          {
                              // Any mode but live is named "_Analyze", so a third mode would need
                              // its own suffix to keep the names unique.
                              return std::string (std::get<0> (info.param).name)
                                     + (std::get<1> (info.param) == TempoRunMode::live ? "_Live" : "_Analyze");
                          });
