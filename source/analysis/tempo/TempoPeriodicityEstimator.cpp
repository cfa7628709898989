#include "analysis/tempo/TempoPeriodicityEstimator.h"
#include "analysis/tempo/MetricalLevelChooser.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    constexpr float minWeightedScore = 0.1f;
    constexpr float minCandidateScore = 0.06f;
    constexpr float minEstimateConfidence = 0.18f;
    constexpr float doubleLagScoreRatio = 0.68f;
    constexpr float halfLagScoreRatio = 0.78f;
    constexpr float dottedLagScoreRatio = 0.6f;
    // The bar: how far from four beats of a reading its peak is looked for,
    // how clearly it must recur, and how much better the beat it implies must
    // line up with the bar than the reading does.
    constexpr double barSearchTolerance = 0.08;
    constexpr float minBarScore = 0.5f;
    constexpr float barBeatSupportRatio = 1.25f;
    constexpr double minBarBeatChange = 0.015;
    // An estimate whose level is still open is believed this much less, so
    // that it does not show as Tracking at an octave it may yet leave.
    constexpr float levelInDoubtConfidence = 0.6f;
    constexpr float doubtfulLevelShare = 0.5f;

    template <typename T>
    T clampUnit (T value) noexcept
    {
        return std::clamp (value, T (0), T (1));
    }
} // namespace

void TempoPeriodicityEstimator::setPreferredTempoRange (double minBpm, double maxBpm) noexcept
{
    const auto usable = std::isfinite (minBpm) && std::isfinite (maxBpm) && minBpm > 0.0 && maxBpm > minBpm;
    preferredMinBpm = usable ? minBpm : 0.0;
    preferredMaxBpm = usable ? maxBpm : 0.0;
}

void TempoPeriodicityEstimator::reset() noexcept
{
    candidateCount = 0;
    std::fill (std::begin (candidates), std::end (candidates), TempoCandidate {});
    loadedCount = 0;
    cachedScoresFrom = 1;
    cachedScoresTo = 0;
}

TempoCandidate TempoPeriodicityEstimator::getTempoCandidate (int index) const noexcept
{
    return index >= 0 && index < candidateCount ? candidates[index] : TempoCandidate {};
}

void TempoPeriodicityEstimator::applyPreferredRange (TempoEstimate& estimate) const noexcept
{
    // The reading moves by octaves (a whole level of the metre, never a
    // dotted one) until it lies inside the range, as far as the history
    // holds the lag: 87 BPM becomes 174 for a range of 100 to 200.
    if (! (preferredMaxBpm > preferredMinBpm) || ! estimate.valid || estimate.lag < 1)
        return;

    for (int step = 0; step < 3; ++step)
    {
        if (estimate.bpm < preferredMinBpm && estimate.lag >= 2 && estimate.bpm * 2.0f <= preferredMaxBpm * 1.04)
        {
            estimate.lag /= 2;
            estimate.refinedLag *= 0.5;
            estimate.bpm *= 2.0f;
        }
        else if (estimate.bpm > preferredMaxBpm && 2 * estimate.lag < loadedCount - 1 && estimate.bpm * 0.5f >= preferredMinBpm * 0.96)
        {
            estimate.lag *= 2;
            estimate.refinedLag *= 2.0;
            estimate.bpm *= 0.5f;
        }
        else
        {
            break;
        }
    }
}

float TempoPeriodicityEstimator::getTempoPrior (float bpm) noexcept
{
    if (bpm >= 82.0f && bpm <= 150.0f)
        return 1.08f;

    if ((bpm >= 68.0f && bpm < 82.0f) || (bpm > 150.0f && bpm <= 180.0f))
        return 1.0f;

    return 0.82f;
}

void TempoPeriodicityEstimator::loadHistory (const OdfHistory& history, int fill, int writeIndex) noexcept
{
    loadedCount = std::clamp (fill, 0, historySize);
    double sum = 0.0;

    for (int i = 0; i < loadedCount; ++i)
        sum += TempoOnsetFunction::getHistoryOldestToNewest (history, fill, writeIndex, i);

    const auto mean = loadedCount > 0 ? static_cast<float> (sum / loadedCount) : 0.0f;

    energyPrefix[0] = 0.0;

    for (int i = 0; i < loadedCount; ++i)
    {
        const auto centred = TempoOnsetFunction::getHistoryOldestToNewest (history, fill, writeIndex, i) - mean;
        centredHistory[static_cast<size_t> (i)] = centred;
        loadedOnsets[static_cast<size_t> (i)] = centred + mean;
        energyPrefix[static_cast<size_t> (i + 1)] = energyPrefix[static_cast<size_t> (i)] + static_cast<double> (centred) * centred;
    }

    cachedScoresFrom = 1;
    cachedScoresTo = 0;
}

void TempoPeriodicityEstimator::cacheScores (int firstLag, int lastLag) noexcept
{
    cachedScoresFrom = 1;
    cachedScoresTo = 0;
    firstLag = std::max (1, firstLag);
    lastLag = std::min (loadedCount - 1, lastLag);

    for (int lag = firstLag; lag <= lastLag; ++lag)
        cachedScores[static_cast<size_t> (lag)] = computeScore (lag);

    cachedScoresFrom = firstLag;
    cachedScoresTo = lastLag;
}

float TempoPeriodicityEstimator::getAutocorrelationScore (int lag) const noexcept
{
    if (lag >= cachedScoresFrom && lag <= cachedScoresTo)
        return cachedScores[static_cast<size_t> (lag)];

    return computeScore (lag);
}

float TempoPeriodicityEstimator::computeScore (int lag) const noexcept
{
    const auto n = loadedCount;

    if (lag < 1 || lag >= n)
        return 0.0f;

    const auto earlyEnergy = energyPrefix[static_cast<size_t> (n - lag)];
    const auto lateEnergy = energyPrefix[static_cast<size_t> (n)] - energyPrefix[static_cast<size_t> (lag)];

    // Eight running sums, so the compiler can keep them in one vector register.
    const auto* early = centredHistory.data();
    const auto* late = centredHistory.data() + lag;
    const auto count = n - lag;
    float partial[8] {};
    int j = 0;

    for (; j + 8 <= count; j += 8)
        for (int k = 0; k < 8; ++k)
            partial[k] += early[j + k] * late[j + k];

    double cross = 0.0;

    for (auto p : partial)
        cross += p;

    for (; j < count; ++j)
        cross += static_cast<double> (early[j]) * late[j];

    if (! (earlyEnergy > 0.0) || ! (lateEnergy > 0.0))
        return 0.0f;

    return static_cast<float> (std::clamp (cross / std::sqrt (earlyEnergy * lateEnergy), 0.0, 1.0));
}

double TempoPeriodicityEstimator::refineLag (int lag) const noexcept
{
    if (lag < 2 || lag >= loadedCount - 2)
        return lag;

    const double left = getAutocorrelationScore (lag - 1);
    const double middle = getAutocorrelationScore (lag);
    const double right = getAutocorrelationScore (lag + 1);
    const auto curvature = left - 2.0 * middle + right;

    if (std::abs (curvature) <= 0.000001)
        return lag;

    return lag + std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5);
}

void TempoPeriodicityEstimator::applyOctaveCorrection (TempoEstimate& estimate) const noexcept
{
    const auto lag = estimate.lag;
    const auto n = loadedCount;

    // How well the tempo an octave down (double lag) or up (half lag) fits.
    auto octaveScore = [this] (int octaveLag)
    {
        const auto bpm = lagToBpm (octaveLag);
        return isTempoInRange (bpm) ? getAutocorrelationScore (octaveLag) * getTempoPrior (static_cast<float> (bpm)) : 0.0f;
    };

    const auto doubleLagScore = lag >= 1 && 2 * lag < n - 1 ? octaveScore (2 * lag) : 0.0f;
    const auto halfLagScore = lag >= 4 && lag / 2 < n - 1 ? octaveScore (lag / 2) : 0.0f;

    // A tempo written at 72 or 145 BPM is read a hair either side of the
    // rule's range: where both octaves lie near it, the drums decide. The
    // slower octave is the beat only where the faster pulse is its
    // unsubdivided half (eighths under a quarter-note beat).
    if (estimate.bpm > 0.0f && MetricalLevelChooser::isNearOctaveRule (estimate.bpm))
    {
        const auto slower = MetricalLevelChooser::isNearOctaveRule (estimate.bpm * 0.5) && 2 * lag < n - 1;
        const auto faster = MetricalLevelChooser::isNearOctaveRule (estimate.bpm * 2.0) && lag >= 4;

        if (slower || faster)
        {
            // Until the history holds two beats of the slower level, its
            // off-beats cannot be read and the rule decides without them; a
            // level taken so against a periodicity twice as strong at the
            // other one (or kept so) is still open.
            const auto slowerUnjudged = slower && n < 4.0 * estimate.refinedLag + 1.0 && estimate.score < doubtfulLevelShare * doubleLagScore;
            const auto fasterUnjudged = faster && n < 2.0 * estimate.refinedLag + 1.0 && halfLagScore < doubtfulLevelShare * estimate.score;
            estimate.levelInDoubt = slowerUnjudged || fasterUnjudged;
            MetricalLevelChooser::Input input;
            input.onsets = loadedOnsets.data();
            input.onsetCount = n;
            input.hopSeconds = hopSeconds;
            const auto period = estimate.refinedLag;

            if (slower && MetricalLevelChooser::isSubdivisionOf (input, period, 2.0 * period) && doubleLagScore > 0.0f)
            {
                estimate.lag = 2 * lag;
                estimate.refinedLag *= 2.0;
                estimate.bpm *= 0.5f;
                estimate.score = doubleLagScore;
            }
            else if (faster && ! MetricalLevelChooser::isSubdivisionOf (input, 0.5 * period, period) && halfLagScore > 0.0f)
            {
                estimate.lag = lag / 2;
                estimate.refinedLag *= 0.5;
                estimate.bpm *= 2.0f;
                estimate.score = halfLagScore;
            }

            return;
        }
    }

    if (estimate.bpm > 145.0f && doubleLagScore >= doubleLagScoreRatio * estimate.score)
    {
        estimate.lag = 2 * lag;
        estimate.refinedLag *= 2.0;
        estimate.bpm *= 0.5f;
        estimate.score = doubleLagScore;
    }
    else if (estimate.bpm < 72.0f && halfLagScore >= halfLagScoreRatio * estimate.score)
    {
        estimate.lag = lag / 2;
        estimate.refinedLag *= 0.5;
        estimate.bpm *= 2.0f;
        estimate.score = halfLagScore;
    }
}

float TempoPeriodicityEstimator::getMetricalSupport (int lag) const noexcept
{
    // A beat's period recurs at two beats and at four, a bar of common time;
    // a dotted period (a beat and a half) meets the bar at neither. Whole
    // multiples of a lag rounded to frames drift off the true ones, so each is
    // taken from the refined lag, give or take a frame.
    const auto refinedLag = refineLag (lag);
    auto support = getAutocorrelationScore (lag);

    for (const auto multiple : { 2.0, 4.0 })
    {
        const auto centre = static_cast<int> (std::lround (multiple * refinedLag));
        support += std::max ({ getAutocorrelationScore (centre - 1), getAutocorrelationScore (centre), getAutocorrelationScore (centre + 1) });
    }

    return support;
}

void TempoPeriodicityEstimator::applyDottedCorrection (TempoEstimate& estimate) const noexcept
{
    // Kicks three sixteenths apart (0, 3, 6 and 10 of a bar, say) correlate
    // at the dotted quarter, six sixteenths, as well as the beat does at
    // four: the best lag may be the dotted one, two thirds of the tempo and
    // no octave of it. Where the beat (two thirds of the lag) or two beats
    // (four thirds) are a periodicity of their own and line up with the bar
    // better, the better of them is taken.
    if (estimate.lag < 3)
        return;

    auto weightedScore = [this] (int lag)
    {
        const auto bpm = lagToBpm (lag);
        return lag >= 2 && isTempoInRange (bpm) ? getAutocorrelationScore (lag) * getTempoPrior (static_cast<float> (bpm)) : 0.0f;
    };

    auto bestLag = estimate.lag;
    auto bestSupport = getMetricalSupport (estimate.lag);
    auto bestScore = estimate.score;

    for (const auto ratio : { 2.0 / 3.0, 4.0 / 3.0 })
    {
        const auto lag = static_cast<int> (std::lround (ratio * estimate.lag));
        const auto score = weightedScore (lag);
        const auto support = getMetricalSupport (lag);

        if (score >= dottedLagScoreRatio * estimate.score && support > bestSupport)
        {
            bestLag = lag;
            bestSupport = support;
            bestScore = score;
        }
    }

    if (bestLag == estimate.lag)
        return;

    const auto refinedLag = refineLag (bestLag);
    estimate = { true, bestLag, refinedLag, static_cast<float> (lagToBpm (refinedLag)), 0.0f, bestScore };
}

float TempoPeriodicityEstimator::getPeakScoreNear (double lag) const noexcept
{
    const auto centre = static_cast<int> (std::lround (lag));
    return std::max ({ getAutocorrelationScore (centre - 1), getAutocorrelationScore (centre), getAutocorrelationScore (centre + 1) });
}

float TempoPeriodicityEstimator::getBeatSupport (double period) const noexcept
{
    // The beat, two beats and the bar of four, where the history holds them.
    auto support = 0.0f;

    for (const auto multiple : { 1.0, 2.0, 4.0 })
        if (multiple * period + 2.0 < loadedCount)
            support += getPeakScoreNear (multiple * period);

    return support;
}

void TempoPeriodicityEstimator::applyBarCorrection (TempoEstimate& estimate) const noexcept
{
    // A bass line's notes may fall a dotted eighth apart, or just short of the
    // beat (pushed ahead of it), more often than on it: the strongest short
    // lag is then no level of the metre, while the rhythm still repeats
    // clearly at the bar. As the whole-file analysis weighs a family of levels
    // by its bar-level support, the bar found near four beats of the reading
    // (or of the beat a dotted reading stands for: three quarters of a beat
    // against it, or four thirds) proposes its own quarter as the beat, and
    // that is taken where it lines up with the bar clearly better.
    const auto period = estimate.refinedLag;

    if (! estimate.valid || ! (period >= 2.0))
        return;

    // Every bar weighed must lie inside the history, the reading's own as
    // well; a reading whose own bar recurs clearly stands.
    if (4.0 * 4.0 / 3.0 * period * (1.0 + barSearchTolerance) + 3.0 >= loadedCount
        || getPeakScoreNear (4.0 * period) >= minBarScore)
        return;

    auto bestPeriod = period;
    auto bestSupport = getBeatSupport (period) * barBeatSupportRatio;

    for (const auto ratio : { 1.0, 4.0 / 3.0, 3.0 / 4.0 })
    {
        const auto expectedBar = 4.0 * ratio * period;
        const auto first = std::max (2, static_cast<int> (std::floor (expectedBar * (1.0 - barSearchTolerance))));
        const auto last = std::min (loadedCount - 3, static_cast<int> (std::ceil (expectedBar * (1.0 + barSearchTolerance))));
        auto barLag = 0;
        auto barScore = minBarScore;

        for (int lag = first; lag <= last; ++lag)
        {
            const auto score = getAutocorrelationScore (lag);

            if (score > barScore && score >= getAutocorrelationScore (lag - 1) && score >= getAutocorrelationScore (lag + 1))
            {
                barLag = lag;
                barScore = score;
            }
        }

        if (barLag == 0)
            continue;

        const auto beat = 0.25 * refineLag (barLag);

        if (std::abs (beat / period - 1.0) <= minBarBeatChange || ! isTempoInRange (lagToBpm (beat)))
            continue;

        const auto support = getBeatSupport (beat);

        if (support > bestSupport)
        {
            bestPeriod = beat;
            bestSupport = support;
        }
    }

    if (bestPeriod == period)
        return;

    const auto lag = static_cast<int> (std::lround (bestPeriod));
    estimate = { true, lag, bestPeriod, static_cast<float> (lagToBpm (bestPeriod)), 0.0f,
                 getAutocorrelationScore (lag) * getTempoPrior (static_cast<float> (lagToBpm (bestPeriod))) };
}

float TempoPeriodicityEstimator::getFamilySupport (const TempoEstimate& estimate) const noexcept
{
    // A groove with fills and loose hands may recur more clearly over two
    // beats or a bar than beat by beat: as in the whole-file analysis, the
    // tempo is as periodic as the strongest level of its family shows.
    auto support = estimate.score;

    if (! estimate.valid || ! (estimate.refinedLag >= 2.0))
        return support;

    for (const auto multiple : { 2.0, 4.0 })
    {
        const auto centre = static_cast<int> (std::lround (multiple * estimate.refinedLag));

        if (centre + 1 >= loadedCount)
            break;

        support = std::max ({ support, getAutocorrelationScore (centre - 1), getAutocorrelationScore (centre), getAutocorrelationScore (centre + 1) });
    }

    return support;
}

void TempoPeriodicityEstimator::refineByMultiples (TempoEstimate& estimate) const noexcept
{
    // One lag is a step of about 2 % at 120 BPM, and a parabola through three
    // of them leans toward the nearer whole lag. The peaks at whole multiples
    // of the period lie as many times further out, so each pins the period
    // down that many times finer: the period is the line through the origin
    // that fits the refined peaks best, each weighted by its height.
    const auto period = estimate.refinedLag;

    if (! (period >= 2.0))
        return;

    double weightedMultiples = 0.0, weightedSquares = 0.0;

    for (int multiple = 1; multiple <= maxRefiningMultiples; ++multiple)
    {
        auto lag = static_cast<int> (std::lround (multiple * period));

        if (lag + 2 >= loadedCount)
            break;

        // The highest lag near the multiple, then its parabola.
        for (const auto neighbour : { lag - 1, lag + 1 })
            if (getAutocorrelationScore (neighbour) > getAutocorrelationScore (lag))
                lag = neighbour;

        const auto height = getAutocorrelationScore (lag);

        if (! (height > 0.0f) || lag + 2 >= loadedCount)
            break;

        const auto peak = refineLag (lag);
        weightedMultiples += height * multiple * peak;
        weightedSquares += height * multiple * multiple;
    }

    if (! (weightedSquares > 0.0))
        return;

    const auto refined = weightedMultiples / weightedSquares;

    // Only a refinement: within half a lag of the single peak's.
    if (std::abs (refined - period) <= 0.5)
    {
        estimate.refinedLag = refined;
        estimate.bpm = static_cast<float> (lagToBpm (refined));
    }
}

void TempoPeriodicityEstimator::insertTempoCandidate (const TempoCandidate& candidate) noexcept
{
    // Equal scores keep their order of arrival.
    int position = 0;

    while (position < candidateCount && candidates[position].score >= candidate.score)
        ++position;

    if (position >= maxTempoCandidates)
        return;

    const auto last = std::min (candidateCount, maxTempoCandidates - 1);

    for (int i = last; i > position; --i)
        candidates[i] = candidates[i - 1];

    candidates[position] = candidate;
    candidateCount = std::min (candidateCount + 1, maxTempoCandidates);
}

void TempoPeriodicityEstimator::updateCandidates (int minLag, int maxLag) noexcept
{
    candidateCount = 0;
    std::fill (std::begin (candidates), std::end (candidates), TempoCandidate {});

    for (int lag = std::max (1, minLag); lag <= maxLag; ++lag)
    {
        const auto score = getAutocorrelationScore (lag);
        const auto before = lag < 2 ? 0.0f : getAutocorrelationScore (lag - 1);
        const auto after = lag + 1 >= loadedCount ? 0.0f : getAutocorrelationScore (lag + 1);

        if (! (score > 0.0f) || before > score || after > score)
            continue;

        const auto bpm = static_cast<float> (lagToBpm (lag));
        const auto weighted = score * getTempoPrior (bpm);

        if (weighted >= minCandidateScore)
            insertTempoCandidate ({ true, bpm, weighted });
    }
}

TempoPeriodicityEstimator::TempoEstimate TempoPeriodicityEstimator::estimateTempo (const OdfHistory& history, int fill, int writeIndex) noexcept
{
    TempoEstimate estimate;
    const auto n = std::clamp (fill, 0, historySize);

    if (n < minOdfValuesForEstimate || ! (hopSeconds > 0.0))
        return estimate;

    loadHistory (history, fill, writeIndex);

    // Lags of the 55..210 BPM range; the bounds are limited before the
    // conversion so that an absurd hop cannot overflow them.
    auto minLag = static_cast<int> (std::min (std::floor (60.0 / (maxTempoBpm * hopSeconds)), 1.0e6));
    minLag = minLag < 3 ? 2 : minLag;
    const auto maxLag = static_cast<int> (std::min (std::ceil (60.0 / (minTempoBpm * hopSeconds)), static_cast<double> (n - 2)));

    // Every score the scan, the candidate peaks and the refinement look at.
    cacheScores (minLag - 1, maxLag + 1);
    updateCandidates (minLag, maxLag);

    int bestLag = 0;
    float bestWeighted = 0.0f;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const auto weighted = getAutocorrelationScore (lag) * getTempoPrior (static_cast<float> (lagToBpm (lag)));

        if (weighted > bestWeighted)
        {
            bestLag = lag;
            bestWeighted = weighted;
        }
    }

    if (bestLag > 0 && bestWeighted >= minWeightedScore)
    {
        const auto refinedLag = refineLag (bestLag);
        estimate = { true, bestLag, refinedLag, static_cast<float> (lagToBpm (refinedLag)), 0.0f, bestWeighted };
        applyDottedCorrection (estimate);
        applyBarCorrection (estimate);
        applyOctaveCorrection (estimate);
        applyPreferredRange (estimate);
    }

    if (estimate.valid)
        refineByMultiples (estimate);

    // Longer histories make the same correlation more trustworthy.
    const auto historyWeight = 0.55f + 0.45f * std::min (1.0f, static_cast<float> (n - minOdfValuesForEstimate) / 416.0f);
    estimate.confidence = clampUnit (historyWeight * (getFamilySupport (estimate) - minWeightedScore) / 0.34f);

    if (estimate.levelInDoubt)
        estimate.confidence *= levelInDoubtConfidence;

    estimate.valid = estimate.confidence >= minEstimateConfidence;
    return estimate;
}

} // namespace tonlark
