// Live tempo detection end to end: generated rhythm through the whole engine
// until the tempo card would read "Tracking" with the right tempo.
#include "LiveTempoRun.h"
#include "RhythmSignals.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tonlark;
using namespace tonlark::testsignals;

namespace
{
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
constexpr double excerptSeconds = 25.0;
constexpr double trackingDeadlineSeconds = 15.0;
} // namespace

TEST_P (LiveTempoEndToEnd, ReachesTrackingWithTheRightTempo)
{
    const auto& c = GetParam();
    const auto signal = std::string (c.pattern) == "clicks" ? makeClickTrack (sampleRate, c.bpm, excerptSeconds)
                                                            : makeDrumPattern (sampleRate, c.bpm, excerptSeconds, 0.01f, 3u);
    const auto trace = runLiveTempo (signal.samples, sampleRate);

    // Tracking, showing the right tempo, within the deadline; and still
    // showing it at the end.
    const auto expected = c.expectedBpm();
    const auto tracking = trace.firstTrackingWithin (expected);
    EXPECT_GE (tracking, 0.0) << "never read Tracking with the right tempo";
    EXPECT_LE (tracking, trackingDeadlineSeconds);
    EXPECT_NEAR (trace.finalBpm, expected, expected * 0.04);

    const auto settled = trace.settledSeconds (expected);
    EXPECT_GE (settled, 0.0) << "the shown tempo did not settle within 4 %";
    EXPECT_LE (settled, trackingDeadlineSeconds);

    std::printf ("[ timing   ] %s at %.0f BPM: Tracking at the right tempo after %.2f s, settled within 4 %% after %.2f s, final %.2f BPM\n",
                 c.pattern, c.bpm, tracking, settled, static_cast<double> (trace.finalBpm));
}

INSTANTIATE_TEST_SUITE_P (GeneratedRhythm, LiveTempoEndToEnd,
                          ::testing::Values (LiveCase { "clicks", 60.0 }, LiveCase { "clicks", 90.0 }, LiveCase { "clicks", 120.0 },
                                             LiveCase { "clicks", 150.0 }, LiveCase { "clicks", 190.0 },
                                             LiveCase { "drums", 70.0 }, LiveCase { "drums", 100.0 }, LiveCase { "drums", 128.0 },
                                             LiveCase { "drums", 160.0 }, LiveCase { "drums", 185.0 }),
                          [] (const auto& info)
                          { return std::string (info.param.pattern) + "_" + std::to_string (static_cast<int> (info.param.bpm)); });
