#pragma once

namespace tonlark
{

// Which metrical level of a rhythm is its beat.
//
// An autocorrelation of onsets peaks at every level of the metre at once: the
// eighth notes, the beat, two beats, the bar, and, in syncopated music, at
// dotted periods (three sixteenths, a beat and a half) that are no level of
// the metre at all. The strongest peak is therefore not necessarily the beat.
// The chooser weighs the levels related to the strongest periodicity by
// whole ratios (1/2, 2/3, 3/4, 1, 4/3, 3/2, 2) by the evidence of the whole
// rhythm:
//  - bar-level support: the beat recurs at two, three and four beats, so a
//    true beat's multiples correlate too, while a dotted period meets the bar
//    at none of them;
//  - beat-phase consistency: laid over all the onsets at its best phase, a
//    beat lands on strong onsets and its half-way points on weaker ones (or,
//    in a backbeat, on the other drum).
// Besides the dotted relations, the runner-up periodicity of another family
// is weighed too. Among the levels of the winning family it takes the one
// inside the preferred tempo range; where more than one lies inside, the
// octave rule (a beat between 72 and 145 BPM) decides, and where two levels
// lie at its edges the phase evidence does: the slower one is the beat only
// where the faster one is its unsubdivided half (eighths under a quarter).
//
// Works on caller-owned arrays and allocates nothing, so the audio thread can
// use it on its onset history as well as offline tools on a whole file.
class MetricalLevelChooser
{
public:
    struct Input
    {
        const float* autocorrelation = nullptr; // r[lag], lag 0..lagCount-1, r[0] = 1
        int lagCount = 0;
        const float* onsets = nullptr; // oldest first
        int onsetCount = 0;
        double hopSeconds = 0.0;
        double minPreferredBpm = 0.0; // 0: no preference
        double maxPreferredBpm = 0.0;
    };

    static constexpr int maxLevels = 8;

    struct Choice
    {
        bool valid = false;
        double period = 0.0; // frames
        double bpm = 0.0;
        float familySupport = 0.0f; // bar-level support of the chosen family, 0..1
        float strength = 0.0f; // autocorrelation at the chosen period, 0..1
        // How much more bar-level support the chosen family has than the best
        // other family weighed (a dotted relation or another strong
        // periodicity), 0..1: near 0 the metre itself is in doubt.
        float metreMargin = 1.0f;
        int alternateCount = 0;
        double alternateBpms[maxLevels] {}; // the other levels of the family inside 40..240 BPM
    };

    static Choice choose (const Input& input) noexcept;

    // Helpers on the autocorrelation, in frames.
    static float getInterpolated (const Input& input, double lag) noexcept;
    static float getPeakNear (const Input& input, double lag) noexcept;
    static float getBarSupport (const Input& input, double period) noexcept;
    static double refinePeriod (const Input& input, double period) noexcept;

    // The beat-phase evidence of a period: the mean onset at the period's best
    // phase (onBeat) and half-way between (offBeat).
    struct PhaseEvidence
    {
        float onBeat = 0.0f, offBeat = 0.0f;
        double phase = 0.0; // frames from the first onset
    };

    static PhaseEvidence getPhaseEvidence (const Input& input, double period) noexcept;

    // Whether the faster of two levels an octave apart is only the pulse
    // under the slower one's beat (see the phase evidence).
    static double findRunnerUpPeriod (const Input& input, int bestLag, float bestWeighted, int minLag, int maxLag) noexcept;
    static bool isSubdivisionOf (const Input& input, double fastPeriod, double slowPeriod) noexcept;

    // The tempo range where the octave rule puts the beat.
    static constexpr double octaveRuleMinBpm = 72.0;
    static constexpr double octaveRuleMaxBpm = 145.0;
    // A tempo written at the edge of that range is read a hair either side of
    // it; within this factor of an edge the rhythm decides between octaves.
    static constexpr double ruleEdgeTolerance = 1.04;
    static bool isNearOctaveRule (double bpm) noexcept
    {
        return bpm >= octaveRuleMinBpm / ruleEdgeTolerance && bpm <= octaveRuleMaxBpm * ruleEdgeTolerance;
    }
    static constexpr double minLevelBpm = 40.0;
    static constexpr double maxLevelBpm = 240.0;
};

} // namespace tonlark
