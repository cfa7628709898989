#pragma once

#include "analysis/core/AnalysisState.h"
#include "analysis/tempo/TempoOnsetFunction.h"

#include <array>

namespace tonlark
{

// The second stage of tempo detection: the periodicity of the onsets and the
// metrical level read from it.
//
// The onset history is loaded (centred, oldest first); its autocorrelation,
// weighted by a prior over tempi, gives the strongest lag, refined between
// lags by a parabola. The metrical level is then chosen: a dotted periodicity
// gives way to the beat where the beat lines up with the bar better, the
// octave rule folds a fast reading onto half of it (and a slow one onto
// double) where the other level is nearly as strong, and a preferred tempo
// range, when set, moves the reading by octaves into it. The strongest peaks
// are kept as alternate tempi.
class TempoPeriodicityEstimator
{
public:
    using OdfHistory = TempoOnsetFunction::History;

    static constexpr int historySize = TempoOnsetFunction::historySize;
    static constexpr int minOdfValuesForEstimate = 96;
    static constexpr float minTempoBpm = 55.0f;
    static constexpr float maxTempoBpm = 210.0f;
    static constexpr int maxRefiningMultiples = 8;

    struct TempoEstimate
    {
        bool valid = false;
        int lag = 0;
        double refinedLag = 0.0;
        float bpm = 0.0f;
        float confidence = 0.0f;
        float score = 0.0f;
        // The octave rule could not yet read the phase evidence between this
        // level and the next (the history holds less than two slower beats):
        // the level may still change.
        bool levelInDoubt = false;
    };

    void setHopSeconds (double seconds) noexcept { hopSeconds = seconds; }
    double getHopSeconds() const noexcept { return hopSeconds; }

    // 0, 0 (or any unusable pair): no preference, the octave rule alone.
    void setPreferredTempoRange (double minBpm, double maxBpm) noexcept;

    void reset() noexcept;

    // Loads the history and estimates its tempo; the candidate list is rebuilt.
    TempoEstimate estimateTempo (const OdfHistory& history, int fill, int writeIndex) noexcept;

    // On the loaded history (loadHistory, or the last estimation's).
    void loadHistory (const OdfHistory& history, int fill, int writeIndex) noexcept;
    float getAutocorrelationScore (int lag) const noexcept; // 0..1, 0 outside 1..n-1
    double refineLag (int lag) const noexcept;
    void applyOctaveCorrection (TempoEstimate& estimate) const noexcept;
    void applyPreferredRange (TempoEstimate& estimate) const noexcept;

    int getTempoCandidateCount() const noexcept { return candidateCount; }
    TempoCandidate getTempoCandidate (int index) const noexcept;
    const TempoCandidate* getTempoCandidates() const noexcept { return candidates; }

    static float getTempoPrior (float bpm) noexcept;

private:
    void cacheScores (int firstLag, int lastLag) noexcept;
    float computeScore (int lag) const noexcept;
    float getMetricalSupport (int lag) const noexcept;
    void applyDottedCorrection (TempoEstimate& estimate) const noexcept;
    float getPeakScoreNear (double lag) const noexcept;
    float getBeatSupport (double period) const noexcept;
    void applyBarCorrection (TempoEstimate& estimate) const noexcept;
    void refineByMultiples (TempoEstimate& estimate) const noexcept;
    float getFamilySupport (const TempoEstimate& estimate) const noexcept;
    void updateCandidates (int minLag, int maxLag) noexcept;
    void insertTempoCandidate (const TempoCandidate& candidate) noexcept;
    bool isTempoInRange (double bpm) const noexcept { return bpm >= minTempoBpm && bpm <= maxTempoBpm; }
    double lagToBpm (double lag) const noexcept { return 60.0 / (hopSeconds * lag); }

    double hopSeconds = 512.0 / 44100.0;
    double preferredMinBpm = 0.0, preferredMaxBpm = 0.0;

    // The loaded history (centred) and some of its scores by lag.
    std::array<float, historySize> centredHistory {};
    std::array<float, historySize> loadedOnsets {}; // the same, as they were (for the beat's phase)
    std::array<double, historySize + 1> energyPrefix {}; // running sums of the squares
    int loadedCount = 0;
    std::array<float, historySize> cachedScores {};
    int cachedScoresFrom = 1, cachedScoresTo = 0;

    TempoCandidate candidates[maxTempoCandidates] {};
    int candidateCount = 0;
};

} // namespace tonlark
