#pragma once

#include "analysis/pitch/PartialsPeriod.h"
#include "analysis/pitch/YinDifferenceFunction.h"

#include <array>

namespace tonlark
{

// What one window's analysis found.
struct PitchWindowReading
{
    bool hasPitch = false;
    float frequencyHz = 0.0f; // 0 when no pitch was found
    float confidence = 0.0f; // 1 - the normalised difference at the chosen period
    float levelDb = -100.0f; // the window's RMS level
    // The period's double or half explains the window nearly as well as the
    // period: which octave sounds is not yet clear (a note's attack thumping
    // an octave below it, a struck string whose second partial outweighs the
    // first for a moment).
    bool octaveAmbiguous = false;
    // The note's second to fifth partials repeat at a period far from the
    // one read: another tone beats with its fundamental.
    bool periodInDoubt = false;
};

// The pitch of one window of mono samples with the YIN method: the level
// gate, the difference function, the choice of the dip that is the period
// (and of the period among its multiples and fractions), the refinement of
// that period between lags, and the zero-crossing estimate that replaces it
// for very regular waveforms. A pure function of the window and the sample
// rate (and of what the window a hop earlier read and how long the note has
// been read, when they are given): no state carries over from one window to
// the next, and no thread is involved
// (the pitch engine feeds it from its worker).
//
// Every buffer is a member array (about 250 kB): owners keep the object
// inside a heap-allocated one. analyse never allocates, locks or waits.
class PitchWindowAnalyzer
{
public:
    static constexpr int maxWindowSize = YinDifferenceFunction::maxWindowSize;
    static constexpr float minFrequencyHz = 40.0f;
    static constexpr float maxFrequencyHz = 4000.0f;
    static constexpr float minLevelDb = -45.0f;

    struct LagRange
    {
        int minLag = 0;
        int maxLag = 0;
        bool isValid() const noexcept { return maxLag > minLag; }
    };

    PitchWindowAnalyzer() = default;

    PitchWindowAnalyzer (const PitchWindowAnalyzer&) = delete;
    PitchWindowAnalyzer& operator= (const PitchWindowAnalyzer&) = delete;

    // Analyses window[0..n-1] (n within 1..maxWindowSize) at sampleRate.
    // previousFrequencyHz is what the analysis of the window a hop earlier
    // found (0 for nothing): a period and its double can match a note almost
    // alike, and then whether the note's fundamental was heard a moment ago
    // decides between them. noteAgeSamples is how long the same note has been
    // read before this window (samples from the window of its first reading
    // to this one, 0 for a new note): a new note's period is measured over
    // the newest few periods of the window, and over more of it as the note
    // settles, until the whole window measures it. Nothing else carries over
    // between windows.
    PitchWindowReading analyse (const float* window, int n, double sampleRate, float previousFrequencyHz = 0.0f,
                                int noteAgeSamples = 0) noexcept;

    // How long a note is read before it is settled (0.37 s at 44.1 kHz).
    static constexpr int youngNoteSamples = 16384;

    // Forgets the last window and its difference function.
    void clear() noexcept;

    // ---- the last analysis, for tests and the engine's own interface ------------
    const YinDifferenceFunction& getDifferenceFunction() const noexcept { return difference; }
    void setDifferenceChunkLags (int lags) noexcept { difference.setChunkLags (lags); }
    const double* getWindow() const noexcept { return windowWide.data(); }

    // The fractional period around a lag, from the last difference function:
    // the vertex of the parabola through the lag and its neighbours.
    double refinePeriod (int lag) const noexcept;

    // The mean interval between rising zero crossings of the last window (of
    // the stretch its period was measured on), as a frequency; true when it
    // may replace the YIN frequency (a clean, nearly sinusoidal tone).
    bool tryEstimateZeroCrossingFrequency (int n, double yinFrequencyHz, double& frequencyHz, double& relativeJitter,
                                           int& intervalCount) const noexcept;

    static LagRange getLagRange (double sampleRate, int windowSize) noexcept;

private:
    // A stretch of the analysis window, [start, end).
    struct SampleSpan
    {
        int start = 0;
        int end = 0;
    };

    bool findPitch (int n, PitchWindowReading& reading) noexcept;
    int findCandidateLag (const LagRange& range) noexcept;
    int findDipBottom (int firstLagBelowThreshold, const LagRange& range) noexcept;
    int findLowestPairDifference (int firstLag, int lastLag) noexcept;
    int followDownhill (int lag, const LagRange& range) noexcept;
    int findDipNearFraction (int lag, int divisor, const LagRange& range) noexcept;
    int findFractionAsDeep (int lag, double value, const LagRange& range) noexcept;
    double refinePeriodOverNewestSamples (int lag) noexcept;
    int preferLongerPeriod (int lag, const LagRange& range) noexcept;
    int preferShorterPeriod (int lag, const LagRange& range) noexcept;
    bool doesDoubleExplainMore (int lag, int doubled, SampleSpan span) const noexcept;
    bool isHalfPeriodBetter (int half, int lag, SampleSpan span) noexcept;
    bool isPlainToneBelow (int lag, SampleSpan span) const noexcept;
    bool isPreviousPeriod (int lag) const noexcept;
    bool isDipBottom (int lag, const LagRange& range) noexcept;
    bool isPeriodBelowMinimumLag (const LagRange& range) noexcept;
    bool isOctaveAmbiguous (int lag, const LagRange& range) noexcept;
    bool isSubharmonicFading (int lag, const LagRange& range) noexcept;
    bool isOctaveChoiceClose (int lag, const LagRange& range) noexcept;
    bool continuesPreviousNote (int lag) const noexcept;

    SampleSpan getSoundingSpan() const noexcept;
    bool isMostlySilent (SampleSpan span) const noexcept;
    SampleSpan getComparisonSpan (int longestLag) const noexcept;
    static bool isLongEnoughFor (SampleSpan span, int longestLag) noexcept;
    double getSoundingMismatch (int lag, SampleSpan span) const noexcept;
    double getDipResidual (int lag, SampleSpan span) const noexcept;

    static constexpr int minSoundingPairs = 512;
    static constexpr int soundingStretchLength = 256;

    double sampleRate = 0.0;
    double previousPeriod = 0.0; // in samples; 0 for none
    int noteAge = 0; // in samples, at most youngNoteSamples
    int measuredFrom = 0; // the first sample of the stretch the period was measured on
    int windowLength = 0;
    alignas (64) std::array<double, maxWindowSize> windowWide {};
    YinDifferenceFunction difference;
    PartialsPeriod partialsPeriod;
};

} // namespace tonlark
