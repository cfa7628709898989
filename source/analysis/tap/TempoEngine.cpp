/*
 * Turns events into a tempo by measuring each against an anchor, usually the last accepted event,
 * and averaging the intervals held in a ring. Taps and pulses share one path: a gap restarts the
 * sequence, bounces and outliers are ignored, and other intervals are appended before acceptEvent
 * moves the anchor and rebuilds the result. sampleMode tells which kind of event the ring holds,
 * and a change of kind empties it. Silence is only noticed through update, which either times the
 * sequence out or, while a hypothesis is held, fades the confidence.
 */
#include "analysis/tap/TempoEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tonlark
{

namespace
{
    // Events closer than this are bounces or double taps, not beats (300 BPM).
    constexpr double bounceSeconds = 0.2;
    // A longer pause ends the sequence: the player has stopped or started over.
    constexpr double gapSeconds = 2.0;
    // Without events for this long a sequence times out.
    constexpr double timeOutSeconds = 2.5;

    // Outliers are only judged against a sequence that is already steady.
    constexpr int outlierMinimumIntervals = 3;
    // Equals a spread of about 4.7 % of the mean, since stability is 1 - 6 * spread.
    constexpr float outlierMinimumStability = 0.72f;
    // Around a mean of 0.5 s, intervals from 0.34 to 0.66 s are kept.
    constexpr double outlierRelativeDeviation = 0.32;

    // Seven intervals are needed for full confidence; the spread scales it down.
    constexpr double intervalsForFullConfidence = 7.0;
    constexpr double stabilitySpreadFactor = 6.0;

    constexpr int hypothesisMinimumIntervals = 3;
    // With three intervals the fill is 3/7, so a stability of about 0.82 is needed to reach this.
    constexpr float hypothesisMinimumConfidence = 0.35f;
    constexpr double hypothesisFollowRate = 0.18;
    constexpr double hypothesisSilenceBeats = 2.5;
    constexpr float hypothesisDecayPerSecond = 0.035f;

    // Checked before any state is touched, so a refused pulse leaves the sequence as it was.
    bool isUsablePulse (double samplePosition, double sampleRate) noexcept
    {
        return std::isfinite (samplePosition) && std::isfinite (sampleRate)
               && samplePosition >= 0.0 && sampleRate > 0.0;
    }
} // namespace

// Also drops the hypothesis, which clearSequence keeps. Whether hypotheses are enabled is a
// setting and survives.
void TempoEngine::reset() noexcept
{
    clearSequence();
    result = {};
    pulseSampleRate = 0.0;
    hypothesisIntervalSeconds = 0.0;
    hypothesisConfidence = 0.0f;
    hypothesisValid = false;
    stability = 0.0f;
    sampleMode = false;
    // Set last, because clearSequence lowers this flag.
    sequenceRestartPending = true;
}

//==============================================================================
// Sequence bookkeeping

void TempoEngine::clearIntervals() noexcept
{
    std::fill (std::begin (intervalsSeconds), std::end (intervalsSeconds), 0.0);
    std::fill (std::begin (intervalsSamples), std::end (intervalsSamples), 0.0);
    intervalCount = 0;
    // Must return to 0 together with the count: getRingSlot takes slot 0 as the oldest until the
    // ring is full.
    writeIndex = 0;
    tapCount = 0;
}

// Leaves the result, the stability and the hypothesis alone; the next rebuildResult replaces the
// first two.
void TempoEngine::clearSequence() noexcept
{
    clearIntervals();
    lastEventSeconds = 0.0;
    lastPulseSample = 0.0;
    secondsSinceLastEvent = timeOutSeconds;
    sequenceRestartPending = false;
}

// Unlike clearSequence this keeps the anchor and the silence timer, which the caller overwrites by
// going on to acceptEvent.
void TempoEngine::restartSequence() noexcept
{
    // The event at hand becomes the first of the new sequence.
    clearIntervals();
    sequenceRestartPending = false;
}

// The caller appends the interval first: it is measured from the old anchor, and the rebuild at
// the end must already see it.
void TempoEngine::acceptEvent (double eventSeconds, uint64_t blockIndex) noexcept
{
    lastEventSeconds = eventSeconds;
    secondsSinceLastEvent = 0.0;
    ++tapCount;
    rebuildResult (blockIndex);
}

void TempoEngine::timeOut() noexcept
{
    // The result is left alone: the last tempo stays visible until the next
    // event, which then starts a new sequence.
    clearSequence();
    sequenceRestartPending = true;
}

// Once the ring is full, the write index points at the oldest interval, which is overwritten here.
void TempoEngine::appendInterval (double intervalSeconds, double intervalSamples) noexcept
{
    intervalsSeconds[writeIndex] = intervalSeconds;
    intervalsSamples[writeIndex] = intervalSamples;
    writeIndex = (writeIndex + 1) % ringSize;
    intervalCount = std::min (intervalCount + 1, ringSize);
}

// Stability comes from the last rebuildResult, so a new interval is judged by the sequence before
// it.
bool TempoEngine::shouldIgnoreOutlier (double intervalSeconds) const noexcept
{
    if (intervalCount < outlierMinimumIntervals || stability < outlierMinimumStability)
        return false;

    const auto mean = getMeanIntervalSeconds();
    return mean > 0.0 && std::abs (intervalSeconds - mean) / mean > outlierRelativeDeviation;
}

//==============================================================================
// Events

void TempoEngine::registerTap (double timeSeconds, uint64_t blockIndex) noexcept
{
    // A broken clock reading cannot be placed in the sequence at all.
    if (! std::isfinite (timeSeconds))
        return;

    if (sampleMode)
    {
        clearSequence();
        sampleMode = false;
    }
    else if (sequenceRestartPending)
    {
        // The result stays until acceptEvent rebuilds it.
        clearSequence();
    }

    pulseSampleRate = 0.0;

    if (tapCount > 0)
    {
        const auto interval = timeSeconds - lastEventSeconds;

        if (interval > gapSeconds)
        {
            restartSequence();
        }
        else if (interval < bounceSeconds)
        {
            // The anchor stays put: after taps at 0, 0.1 and 0.5 s the interval taken is 0.5 s.
            // Negative intervals end here too.
            rebuildResult (blockIndex);
            return;
        }
        else if (shouldIgnoreOutlier (interval))
        {
            // A late tap (a missed beat, a hesitation) is the best anchor for
            // what follows; an early one is more likely a stray hit.
            if (interval > getMeanIntervalSeconds())
            {
                // Only the anchor moves; the late interval never enters the ring and the tap is
                // not counted.
                lastEventSeconds = timeSeconds;
                secondsSinceLastEvent = 0.0;
            }

            rebuildResult (blockIndex);
            return;
        }
        else
        {
            appendInterval (interval, 0.0);
        }
    }

    acceptEvent (timeSeconds, blockIndex);
}

void TempoEngine::registerSamplePulse (double samplePosition, double sampleRate, int,
                                       TempoTimestampSource, uint64_t blockIndex) noexcept
{
    if (! isUsablePulse (samplePosition, sampleRate))
        return;

    if (! sampleMode)
    {
        clearSequence();
        sampleMode = true;
    }
    else if (sequenceRestartPending)
    {
        clearSequence();
    }

    pulseSampleRate = sampleRate;

    if (tapCount > 0)
    {
        // Measured in samples and kept beside the seconds, so that rebuildResult can divide by the
        // sample mean directly.
        const auto intervalSamples = samplePosition - lastPulseSample;
        const auto interval = intervalSamples / sampleRate;

        if (interval > gapSeconds)
        {
            restartSequence();
        }
        else if (interval < bounceSeconds || shouldIgnoreOutlier (interval))
        {
            // Pulses never re-anchor on an outlier: the detector's grid is
            // steadier than a single odd crossing.
            rebuildResult (blockIndex);
            return;
        }
        else
        {
            appendInterval (interval, intervalSamples);
        }
    }

    // The sample anchor and the seconds anchor must move together; acceptEvent only sets the
    // latter.
    lastPulseSample = samplePosition;
    acceptEvent (samplePosition / sampleRate, blockIndex);
}

// Moves the anchor without counting an event or rebuilding the result, so in a running pulse
// sequence the next interval is measured from this position.
void TempoEngine::primeNextSamplePulse (double samplePosition, double sampleRate, int,
                                        TempoTimestampSource, uint64_t) noexcept
{
    if (! isUsablePulse (samplePosition, sampleRate))
        return;

    // Intervals from taps hold no sample lengths and must not mix with pulses.
    if (! sampleMode)
    {
        clearSequence();
        sampleMode = true;
    }

    lastPulseSample = samplePosition;
    lastEventSeconds = samplePosition / sampleRate;
    pulseSampleRate = sampleRate;
    secondsSinceLastEvent = 0.0;
    sequenceRestartPending = false;
}

void TempoEngine::update (double elapsedSeconds, uint64_t) noexcept
{
    if (tapCount < 1)
        return;

    // A negative or non-finite time counts as none, so the silence timer never runs backwards or
    // turns into NaN.
    const auto elapsed = std::isfinite (elapsedSeconds) ? std::max (elapsedSeconds, 0.0) : 0.0;
    secondsSinceLastEvent += elapsed;

    if (persistentHypothesisEnabled && hypothesisValid)
    {
        // While a hypothesis is held, silence never ends the sequence; the
        // tempo stays and only its confidence fades.
        if (! result.hasTempo)
            return;

        // The beats only matter above a 1 s interval: at 1.5 s the fade waits 3.75 s, at 0.5 s it
        // waits the plain 2.5 s. Each later call then takes off its own elapsed time.
        if (secondsSinceLastEvent > std::max (hypothesisSilenceBeats * hypothesisIntervalSeconds, timeOutSeconds))
            decayHypothesisConfidence (elapsed);

        return;
    }

    if (secondsSinceLastEvent >= timeOutSeconds)
        timeOut();
}

//==============================================================================
// Result

int TempoEngine::getRingSlot (int indexFromOldest) const noexcept
{
    // In a full ring of eight with the write index at 3, the oldest interval is in slot 3 and the
    // newest in slot 2.
    return intervalCount >= ringSize ? (indexFromOldest + writeIndex) % ringSize : indexFromOldest;
}

double TempoEngine::getIntervalOldestToNewest (int index) const noexcept
{
    return intervalsSeconds[getRingSlot (index)];
}

double TempoEngine::getSampleIntervalOldestToNewest (int index) const noexcept
{
    return intervalsSamples[getRingSlot (index)];
}

double TempoEngine::getMeanIntervalSeconds() const noexcept
{
    if (intervalCount <= 0)
        return 0.0;

    double sum = 0.0;

    // Order does not matter for a sum, and the filled slots are the first intervalCount ones, so
    // no slot mapping is needed.
    for (int i = 0; i < intervalCount; ++i)
        sum += intervalsSeconds[i];

    return sum / intervalCount;
}

double TempoEngine::getMeanIntervalSamples() const noexcept
{
    if (intervalCount <= 0)
        return 0.0;

    double sum = 0.0;

    for (int i = 0; i < intervalCount; ++i)
        sum += intervalsSamples[i];

    return sum / intervalCount;
}

double TempoEngine::getIntervalStandardDeviationSeconds (double meanSeconds) const noexcept
{
    if (intervalCount <= 0)
        return 0.0;

    double sumOfSquares = 0.0;

    for (int i = 0; i < intervalCount; ++i)
    {
        const auto deviation = intervalsSeconds[i] - meanSeconds;
        sumOfSquares += deviation * deviation;
    }

    // Divides by the count, not the count less one: the spread of the intervals held, not an
    // estimate for a larger set.
    return std::sqrt (sumOfSquares / intervalCount);
}

// Starts from an empty result each time, so a sequence with one event reports its tap count but no
// tempo. Ignored events come through here as well.
void TempoEngine::rebuildResult (uint64_t) noexcept
{
    result = {};
    stability = 0.0f;
    // Goes on growing after the ring is full, while the interval count stops at the ring size.
    result.tapCount = tapCount;
    result.intervalCount = intervalCount;

    if (intervalCount <= 0)
        return;

    for (int i = 0; i < intervalCount; ++i)
    {
        result.intervalsMs[i] = static_cast<float> (getIntervalOldestToNewest (i) * 1000.0);
        result.intervalsSamples[i] = getSampleIntervalOldestToNewest (i);
    }

    const auto mean = getMeanIntervalSeconds();
    const auto meanSamples = sampleMode ? getMeanIntervalSamples() : 0.0;

    if (! (mean > 0.0))
        return;

    // Pulses are timed in samples; dividing there keeps the tempo exact.
    const auto bpm = (sampleMode && pulseSampleRate > 0.0 && meanSamples > 0.0)
                         ? pulseSampleRate * 60.0 / meanSamples
                         : 60.0 / mean;

    // A single interval has no spread to judge, so its stability stays 0: there is a tempo, but
    // with confidence 0.
    if (intervalCount >= 2)
    {
        const auto spread = getIntervalStandardDeviationSeconds (mean) / mean;
        // Intervals of 0.50 and 0.52 s have a spread of 0.0196, which gives a stability of about
        // 0.88.
        stability = static_cast<float> (std::clamp (1.0 - stabilitySpreadFactor * spread, 0.0, 1.0));
    }

    result.hasTempo = true;
    result.bpm = static_cast<float> (bpm);
    result.rollingAverageBpm = result.bpm;
    result.beatMs = static_cast<float> (60000.0 / bpm);

    // Four intervals fill 4/7, so a stability of 0.88 yields a confidence of about 0.5.
    const auto fill = std::min (1.0, intervalCount / intervalsForFullConfidence);
    result.confidence = static_cast<float> (std::clamp (fill * stability, 0.0, 1.0));

    if (persistentHypothesisEnabled && intervalCount >= hypothesisMinimumIntervals)
        updateHypothesisFromCurrentResult (mean);
}

void TempoEngine::updateHypothesisFromCurrentResult (double meanSeconds) noexcept
{
    if (hypothesisValid)
    {
        // Moves 18 % of the way at each rebuild: from 0.5 s towards a mean of 0.6 s it goes to
        // 0.518 s.
        hypothesisIntervalSeconds += (meanSeconds - hypothesisIntervalSeconds) * hypothesisFollowRate;
        // Confidence only rises here; silence is what lowers it, in decayHypothesisConfidence.
        hypothesisConfidence = std::max (hypothesisConfidence, result.confidence);
    }
    else
    {
        hypothesisIntervalSeconds = meanSeconds;
        hypothesisConfidence = result.confidence;
        // Until this holds, each rebuild seeds the hypothesis afresh. Once valid, it stays so
        // until reset.
        hypothesisValid = result.confidence >= hypothesisMinimumConfidence;
    }

    // Lifts a short new sequence to the confidence already earned.
    if (hypothesisValid)
        result.confidence = std::min (1.0f, std::max (result.confidence, hypothesisConfidence));
}

void TempoEngine::decayHypothesisConfidence (double elapsedSeconds) noexcept
{
    // At 0.035 per second, a confidence of 0.7 takes 20 s of fading to reach 0.
    hypothesisConfidence = std::max (0.0f, hypothesisConfidence - hypothesisDecayPerSecond * static_cast<float> (elapsedSeconds));
    // The result is capped too, since no rebuild happens during silence.
    result.confidence = std::min (result.confidence, hypothesisConfidence);
}

} // namespace tonlark
