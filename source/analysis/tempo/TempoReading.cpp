#include "analysis/tempo/TempoReading.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    constexpr double trackingTolerance = 0.12;
    constexpr double closeTrackingTolerance = 0.035;
    constexpr double pendingJumpTolerance = 0.035;
    constexpr float confidentEstimate = 0.72f;
    constexpr int maxRefusedJumps = 3;
    constexpr float refusedJumpConfidencePenalty = 0.01f;
    constexpr double octaveTolerance = 0.04;
    constexpr double dottedTolerance = 0.02;

    float clampUnit (float value) noexcept { return std::clamp (value, 0.0f, 1.0f); }
} // namespace

void TempoReading::reset() noexcept
{
    intervalRing.fill (0.0);
    intervalWriteIndex = intervalFill = 0;
    bpm = confidence = 0.0f;
    pendingBpm = 0.0f;
    pendingCount = 0;
    estimatesSinceTempo = 0;
    otherLevelFactor = 1.0;
    otherLevelVotes = 0;
}

double TempoReading::getLevelOfReading (double beatIntervalSeconds) const noexcept
{
    if (! (bpm > 0.0f) || ! (beatIntervalSeconds > 0.0))
        return 1.0;

    const auto ratio = beatIntervalSeconds * bpm / 60.0;

    for (const auto factor : { 2.0, 0.5 })
        if (std::abs (ratio - factor) <= octaveTolerance * factor)
            return factor;

    // The dotted relation a syncopated rhythm also correlates at (three
    // beats against two) lies within 2 % of its ratio when read from the same
    // rhythm. Four against three is left to the estimator: a band that speeds
    // up by 30 % is another tempo, and a reading at a dotted level must be
    // free to leave it for the beat.
    for (const auto factor : { 1.5, 2.0 / 3.0 })
        if (std::abs (ratio - factor) <= dottedTolerance * factor)
            return factor;

    return 1.0;
}

int TempoReading::getVotesNeeded() const noexcept
{
    return std::clamp (estimatesSinceTempo / 2, minVotesForOtherLevel, maxVotesForOtherLevel);
}

float TempoReading::getConfidence() const noexcept
{
    const auto doubt = std::min (1.0f, static_cast<float> (otherLevelVotes) / static_cast<float> (getVotesNeeded()));
    return confidence * (1.0f - doubt);
}

void TempoReading::moveToLevel (double factor) noexcept
{
    for (int i = 0; i < intervalFill; ++i)
        intervalRing[static_cast<size_t> (i)] *= factor;

    bpm = getTempoMedianBpm();
    otherLevelFactor = 1.0;
    otherLevelVotes = 0;
    pendingBpm = 0.0f;
    pendingCount = 0;
}

void TempoReading::pushTempoCandidateInterval (double seconds) noexcept
{
    if (! (seconds > 0.0) || ! std::isfinite (seconds))
        return;

    intervalRing[static_cast<size_t> (intervalWriteIndex)] = seconds;
    intervalWriteIndex = (intervalWriteIndex + 1) % intervalRingSize;
    intervalFill = std::min (intervalFill + 1, intervalRingSize);
}

float TempoReading::getTempoMedianBpm() const noexcept
{
    if (intervalFill <= 0)
        return 0.0f;

    auto sorted = intervalRing;
    std::sort (sorted.begin(), sorted.begin() + intervalFill);

    // For an even count the upper of the two middle intervals.
    const auto median = sorted[static_cast<size_t> (intervalFill / 2)];
    return median > 0.0 ? static_cast<float> (60.0 / median) : 0.0f;
}

TempoReading::Update TempoReading::update (double beatIntervalSeconds, float estimateConfidence) noexcept
{
    const auto level = getLevelOfReading (beatIntervalSeconds);

    if (level != 1.0)
    {
        // The same pulse at another level: followed at the reading's level,
        // and a vote for the other one.
        otherLevelVotes = level == otherLevelFactor ? otherLevelVotes + 1 : 1;
        otherLevelFactor = level;
        beatIntervalSeconds /= level;
        if (otherLevelVotes >= getVotesNeeded())
        {
            pushTempoCandidateInterval (beatIntervalSeconds);
            moveToLevel (level);
            confidence = clampUnit (confidence + (estimateConfidence - confidence) * 0.2f);
            return { true, true };
        }
    }
    else if (otherLevelVotes > 0)
    {
        --otherLevelVotes;
    }

    ++estimatesSinceTempo;
    pushTempoCandidateInterval (beatIntervalSeconds);
    const auto medianBpm = getTempoMedianBpm();

    if (! (medianBpm > 0.0f))
        return {};

    auto takeTempo = [&]
    {
        bpm = medianBpm;
        // One estimate is not yet a tempo: the confidence builds up as the
        // next ones agree, so a first estimate that the next ones do not bear
        // out never shows as Tracking for a moment.
        confidence = clampUnit (estimateConfidence * newTempoTrust);
        pendingBpm = 0.0f;
        pendingCount = 0;
        estimatesSinceTempo = 0;
        otherLevelVotes = 0;
    };

    if (! (bpm > 0.0f))
    {
        takeTempo();
        return { true, true };
    }

    const auto change = std::abs (static_cast<double> (medianBpm) - bpm) / bpm;

    if (change <= trackingTolerance)
    {
        const auto rate = change <= closeTrackingTolerance ? 0.2f : 0.14f;
        bpm = medianBpm;
        confidence = clampUnit (confidence + (estimateConfidence - confidence) * rate);
        pendingBpm = 0.0f;
        pendingCount = 0;
        return { true, false };
    }

    // A jump: believe it at once only from a confident estimate, otherwise
    // after it has been seen consistently four times in a row.
    const auto confirmsPending = pendingBpm > 0.0f
                                 && std::abs (static_cast<double> (medianBpm) - pendingBpm) / pendingBpm <= pendingJumpTolerance;
    pendingCount = confirmsPending ? pendingCount + 1 : 1;
    pendingBpm = medianBpm;

    if (pendingCount <= maxRefusedJumps && estimateConfidence < confidentEstimate)
    {
        confidence = std::max (0.0f, confidence - refusedJumpConfidencePenalty);
        return {};
    }

    takeTempo();
    return { true, true };
}

} // namespace tonlark
