#include "analysis/tempo/TempoBeatTracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
#endif

namespace tonlark
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Shares of the spectrum's mean log level by which the flux must leap over
    // the frames just before to confirm a beat candidate.
    constexpr float minBeatLeapOfLevel = 0.03f;
    constexpr float minEstimateConfidence = 0.18f;

    constexpr float onsetMeanRate = 0.0015f;
    constexpr float onsetDeviationRate = 0.004f;
    constexpr float initialOnsetDeviation = 0.001f;
    constexpr double refractorySecondsWithoutTempo = 0.2;
    constexpr double minSyntheticGapPeriods = 1.75;
    constexpr double phaseSearchPeriods = 0.75;

    template <typename T>
    T clampUnit (T value) noexcept
    {
        return std::clamp (value, T (0), T (1));
    }

    // Grid position advanced by whole periods until `time` is no more than
    // 0.55 of a period after it.
    // How far (in periods) the grid may lie from the rhythm's beat before it
    // is put back on it.
    constexpr double maxGridDriftPeriods = 0.2;

    double advanceGridTowards (double grid, double time, double period) noexcept
    {
        const auto lead = time - (grid + 0.55 * period);

        if (lead > 0.0)
            grid += std::ceil (lead / period) * period;

        return grid;
    }

    // Near the expected beat every threshold is lower than elsewhere.
    constexpr float normalThresholdDeviations = 3.4f, nearBeatThresholdDeviations = 1.75f;
    constexpr float normalThresholdFloor = 0.00012f, nearBeatThresholdFloor = 0.000045f;

    // std::max (0.0f, x) in one instruction: left to itself the compiler
    // makes a branch of it, which the ripple of the envelope mispredicts.
    float positivePart (float x) noexcept
    {
#if defined(__SSE__) || defined(_M_X64)
        return _mm_cvtss_f32 (_mm_max_ss (_mm_set_ss (x), _mm_setzero_ps()));
#else
        return std::max (0.0f, x);
#endif
    }

    float getThresholdOf (float thresholdDeviations, float thresholdFloor, float onsetMean, float onsetDeviation) noexcept
    {
        return thresholdDeviations * onsetDeviation + onsetMean + thresholdFloor;
    }

    float getNearBeatThreshold (float onsetMean, float onsetDeviation) noexcept
    {
        return getThresholdOf (nearBeatThresholdDeviations, nearBeatThresholdFloor, onsetMean, onsetDeviation);
    }
} // namespace

float TempoBeatTracker::computeOnePoleCoefficient (float cutoffHz, double rate) noexcept
{
    if (! (cutoffHz > 0.0f) || ! (rate > 0.0))
        return 1.0f;

    return static_cast<float> (1.0 - std::exp (-twoPi * cutoffHz / rate));
}

void TempoBeatTracker::prepare (double newSampleRate, int newHopSamples) noexcept
{
    sampleRate = newSampleRate;
    hopSamples = newHopSamples;
    fastEnvelopeCoefficient = computeOnePoleCoefficient (140.0f, sampleRate);
    slowEnvelopeCoefficient = computeOnePoleCoefficient (10.0f, sampleRate);
}

void TempoBeatTracker::reset() noexcept
{
    reportedBpm = reportedConfidence = 0.0f;
    reportedPeriodSeconds = 0.0;
    hopCandidate = lastHopCandidate = heldCandidate = {};
    heldWindowEndSeconds = 0.0;
    nextExpectedBeatSeconds = -1.0;
    lastAcceptedBeatSeconds = -1.0;
    lastGridBeatSeconds = -1.0;
    envelope = {};
    envelope.onsetDeviation = initialOnsetDeviation;
    previousOnset = previousThreshold = 0.0f;
    previousThresholdOpen = false;
    aboveThreshold = false;
}

void TempoBeatTracker::setTempo (float bpm, float confidence) noexcept
{
    reportedBpm = std::isfinite (bpm) && bpm > 0.0f ? bpm : 0.0f;
    reportedPeriodSeconds = reportedBpm > 0.0f ? 60.0 / reportedBpm : 0.0;
    reportedConfidence = clampUnit (confidence);
}

void TempoBeatTracker::processSample (float x, double t, double p) noexcept
{
    keepStrongerCandidate (updateMeasuredPulseCandidate (x, t, p));
}

bool TempoBeatTracker::isNearExpectedBeat (double t, double period) const noexcept
{
    const auto window = std::max (0.24 * period, 0.045);

    if (nextExpectedBeatSeconds >= 0.0)
        return std::abs (t - advanceGridTowards (nextExpectedBeatSeconds, t, period)) <= window;

    if (lastAcceptedBeatSeconds >= 0.0)
    {
        const auto sinceLast = t - lastAcceptedBeatSeconds;
        const auto beats = std::max (1.0, std::round (sinceLast / period));
        return std::abs (sinceLast / beats - period) <= window;
    }

    return false;
}

TempoBeatTracker::Sensitivity TempoBeatTracker::getPulseSensitivity (double t) const noexcept
{
    constexpr Sensitivity normal { normalThresholdDeviations, 0.18f, 0.002f, normalThresholdFloor };
    constexpr Sensitivity nearBeat { nearBeatThresholdDeviations, 0.081f, 0.00045f, nearBeatThresholdFloor };

    if (reportedBpm > 0.0f && isNearExpectedBeat (t, reportedPeriodSeconds))
        return nearBeat;

    return normal;
}

void TempoBeatTracker::keepOpenSample (float onset, float onsetMean, float onsetDeviation, double t, bool above) noexcept
{
    previousOnset = onset;
    previousOnsetMean = onsetMean;
    previousOnsetDeviation = onsetDeviation;
    previousSeconds = t;
    previousThresholdOpen = true;
    aboveThreshold = above;
}

void TempoBeatTracker::settlePreviousThreshold() noexcept
{
    if (! std::exchange (previousThresholdOpen, false))
        return;

    const auto sensitivity = getPulseSensitivity (previousSeconds);
    previousThreshold = getThresholdOf (sensitivity.thresholdDeviations, sensitivity.thresholdFloor, previousOnsetMean, previousOnsetDeviation);
}

TempoBeatTracker::PulseCandidate TempoBeatTracker::judgeOnset (float level, float onset, float onsetMean, float onsetDeviation,
                                                               double t, double p) noexcept
{
    PulseCandidate candidate;
    const auto sensitivity = getPulseSensitivity (t);
    const auto threshold = getThresholdOf (sensitivity.thresholdDeviations, sensitivity.thresholdFloor, onsetMean, onsetDeviation);
    const auto isAbove = onset > threshold;

    if (isAbove && ! aboveThreshold && level > sensitivity.minSampleLevel)
    {
        const auto margin = clampUnit ((onset - threshold) / std::max (4.0f * threshold, 0.0001f));

        if (margin >= sensitivity.minStrength)
        {
            // Where between the previous sample and this one the onset value
            // crossed the (interpolated) threshold.
            settlePreviousThreshold();
            auto fraction = 1.0f;

            if (onset > previousOnset && previousThreshold > 0.0f)
                fraction = clampUnit (((previousThreshold + threshold) * 0.5f - previousOnset) / (onset - previousOnset));

            const auto lateBy = 1.0 - fraction;
            candidate = { true, t - lateBy / sampleRate, p - lateBy,
                          clampUnit (onset / std::max (6.0f * threshold, 0.0001f)) };
        }
    }

    aboveThreshold = isAbove;
    previousOnset = onset;
    previousThreshold = threshold;
    previousThresholdOpen = false;
    return candidate;
}

TempoBeatTracker::PulseCandidate TempoBeatTracker::updateMeasuredPulseCandidate (float x, double t, double p) noexcept
{
    PulseCandidate candidate;
    followSamples (&x, 1, 0, { t, 0.0, p }, &candidate);
    return candidate;
}

void TempoBeatTracker::processSamples (const float* samples, int count, int firstIndex, const SampleClock& clock) noexcept
{
    followSamples (samples, count, firstIndex, clock, nullptr);
}

void TempoBeatTracker::followSamples (const float* samples, int count, int firstIndex, const SampleClock& clock,
                                      PulseCandidate* candidateOfSample) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    // The follower's state stays in registers: each step depends on the one
    // before, so nothing else may sit in that chain.
    auto e = envelope;
    const auto fastCoefficient = fastEnvelopeCoefficient, slowCoefficient = slowEnvelopeCoefficient;
    const auto fastKeep = 1.0f - fastCoefficient, slowKeep = 1.0f - slowCoefficient;

    // Whether a sample lies near the expected beat (which of the two
    // thresholds is its own) needs asking only where the answer matters: for
    // an onset between the two thresholds, or over both where it was under
    // its threshold a sample ago (a crossing). Under the lower one it is under
    // both; over the higher one, with the sample before over its own too, it
    // stays over either. Such a sample's threshold is left open: of those only
    // the latest is kept, here, until a crossing or the end needs it.
    auto openPending = false;
    auto openIndex = 0;
    auto openOnset = 0.0f, openMean = 0.0f, openDeviation = 0.0f;
    auto openAbove = false;
    auto wasAbove = aboveThreshold;

    for (int k = 0; k < count; ++k)
    {
        const auto level = std::abs (samples[k]);
        e.fast = e.fast * fastKeep + level * fastCoefficient;
        e.slow = e.slow * slowKeep + e.fast * slowCoefficient;

        const auto onset = 0.65f * positivePart (e.fast - e.previousFast) + positivePart (e.fast - e.slow);
        e.previousFast = e.fast;

        e.onsetMean = e.onsetMean * (1.0f - onsetMeanRate) + onset * onsetMeanRate;
        e.onsetDeviation = e.onsetDeviation * (1.0f - onsetDeviationRate) + std::abs (onset - e.onsetMean) * onsetDeviationRate;
        const auto i = firstIndex + k;

        const auto underBoth = onset <= getNearBeatThreshold (e.onsetMean, e.onsetDeviation);

        if (underBoth || (wasAbove && onset > getThresholdOf (normalThresholdDeviations, normalThresholdFloor, e.onsetMean, e.onsetDeviation)))
        {
            openPending = true;
            openIndex = i;
            openOnset = onset;
            openMean = e.onsetMean;
            openDeviation = e.onsetDeviation;
            openAbove = ! underBoth;
            wasAbove = openAbove;
            continue;
        }

        if (std::exchange (openPending, false))
            keepOpenSample (openOnset, openMean, openDeviation, clock.blockStartSeconds + openIndex * clock.secondsPerSample, openAbove);

        const auto candidate = judgeOnset (level, onset, e.onsetMean, e.onsetDeviation,
                                           clock.blockStartSeconds + i * clock.secondsPerSample, clock.blockStartSamples + i);
        wasAbove = aboveThreshold;

        if (candidateOfSample != nullptr)
            *candidateOfSample = candidate;
        else
            keepStrongerCandidate (candidate);
    }

    envelope = e;

    if (openPending)
        keepOpenSample (openOnset, openMean, openDeviation, clock.blockStartSeconds + openIndex * clock.secondsPerSample, openAbove);

    // The grid may move before the next samples: the last threshold is
    // taken with the grid it was met under.
    settlePreviousThreshold();
}

bool TempoBeatTracker::shouldAcceptMeasuredPulse (double t, double period) noexcept
{
    if (! (t >= 0.0))
        return false;

    const auto sinceLast = t - lastAcceptedBeatSeconds;
    const auto hasLast = lastAcceptedBeatSeconds >= 0.0;

    if (! (period > 0.0))
    {
        if (hasLast && sinceLast < refractorySecondsWithoutTempo)
            return false;

        lastAcceptedBeatSeconds = t;
        return true;
    }

    if (hasLast && sinceLast < std::max (0.45 * period, 0.12))
        return false;

    if (nextExpectedBeatSeconds >= 0.0)
    {
        nextExpectedBeatSeconds = advanceGridTowards (nextExpectedBeatSeconds, t, period);

        if (std::abs (t - nextExpectedBeatSeconds) > std::max (0.24 * period, 0.045))
            return false;
    }

    nextExpectedBeatSeconds = t + period;
    lastAcceptedBeatSeconds = t;
    return true;
}

void TempoBeatTracker::alignGrid (double anchorSeconds) noexcept
{
    if (! (reportedBpm > 0.0f) || ! std::isfinite (anchorSeconds))
        return;

    const auto period = 60.0 / reportedBpm;
    auto aligned = anchorSeconds; // a grid not started yet starts on the anchor

    if (nextExpectedBeatSeconds >= 0.0)
    {
        const auto periods = (nextExpectedBeatSeconds - anchorSeconds) / period;
        const auto offBy = periods - std::round (periods);

        if (! (std::abs (offBy) > maxGridDriftPeriods))
            return;

        aligned = nextExpectedBeatSeconds - offBy * period;
    }

    // A beat already given stays given: the next one comes at least half a
    // period after it.
    const auto lastGiven = std::max (lastAcceptedBeatSeconds, lastGridBeatSeconds);

    if (lastGiven >= 0.0 && aligned < lastGiven + 0.5 * period)
        aligned += std::ceil ((lastGiven + 0.5 * period - aligned) / period) * period;

    nextExpectedBeatSeconds = aligned;
}

bool TempoBeatTracker::shouldEmitSyntheticPulse (double now, double& beatSeconds) noexcept
{
    if (! (reportedBpm > 0.0f) || reportedConfidence < minEstimateConfidence || ! std::isfinite (now))
        return false;

    const auto period = 60.0 / reportedBpm;

    if (lastAcceptedBeatSeconds >= 0.0 && ! (now > lastAcceptedBeatSeconds + minSyntheticGapPeriods * period))
        return false;

    if (nextExpectedBeatSeconds < 0.0)
        nextExpectedBeatSeconds = now;

    if (now - nextExpectedBeatSeconds > period)
        nextExpectedBeatSeconds += std::floor ((now - nextExpectedBeatSeconds) / period) * period;

    if (now < nextExpectedBeatSeconds)
        return false;

    beatSeconds = nextExpectedBeatSeconds;
    lastGridBeatSeconds = beatSeconds;
    nextExpectedBeatSeconds += period;
    return true;
}

void TempoBeatTracker::keepStrongerCandidate (const PulseCandidate& candidate) noexcept
{
    if (candidate.found && (! hopCandidate.found || candidate.strength > hopCandidate.strength))
        hopCandidate = candidate;
}

bool TempoBeatTracker::holdCandidateInBeatWindow (const PulseCandidate& candidate, double period) noexcept
{
    if (! (period > 0.0))
        return false;

    const auto t = candidate.seconds;

    if (lastAcceptedBeatSeconds >= 0.0 && t - lastAcceptedBeatSeconds < std::max (0.45 * period, 0.12))
        return false;

    // Without a grid (a new tempo) the phase is still open: of the crossings
    // in the next three quarters of a beat, the one the spectrum shows as the
    // biggest onset sets it, rather than the first one, which is as likely an
    // off-beat or a ghost note.
    auto windowEnd = t + phaseSearchPeriods * period;

    if (nextExpectedBeatSeconds >= 0.0)
    {
        const auto grid = advanceGridTowards (nextExpectedBeatSeconds, t, period);
        const auto window = std::max (0.24 * period, 0.045);

        if (std::abs (t - grid) > window)
            return false;

        windowEnd = grid + window;
    }

    if (! heldCandidate.found)
        heldWindowEndSeconds = windowEnd;

    if (! heldCandidate.found || candidate.spectralLeap > heldCandidate.spectralLeap)
        heldCandidate = candidate;

    return true;
}

TempoDetectorOutput TempoBeatTracker::makeMeasuredBeat (const PulseCandidate& candidate) const noexcept
{
    TempoDetectorOutput beat;
    beat.beatDetected = beat.beatMeasured = true;
    beat.beatSamplePosition = candidate.samplePosition;
    beat.hopSamples = hopSamples;
    beat.beatTimestampKind = TempoTimestampSource::MeasuredSample;
    beat.beatStrength = clampUnit (candidate.strength);
    return beat;
}

TempoDetectorOutput TempoBeatTracker::decideBeatOfHop (float spectralLeap, double hopStartSeconds) noexcept
{
    TempoDetectorOutput beat;
    auto candidate = std::exchange (lastHopCandidate, std::exchange (hopCandidate, PulseCandidate {}));
    candidate.spectralLeap = spectralLeap;
    const auto heardInSpectrum = candidate.spectralLeap > minBeatLeapOfLevel;
    const auto period = reportedBpm > 0.0f ? 60.0 / reportedBpm : 0.0;
    // Candidates reach this point a hop late: all before this hop are in.
    const auto consideredUntil = hopStartSeconds;
    double gridSeconds = 0.0;

    // A level jump the spectrum does not share (a random swell of noise, say)
    // is no beat.
    if (! heardInSpectrum)
        candidate.found = false;

    // Near the expected beat the first crossing is not necessarily the beat:
    // with thresholds relaxed there, a ghost note or a rattle just before it
    // would pull the grid early, beat after beat, until it sat on the
    // off-beats. Of the crossings in the whole window, the one with the
    // largest leap of the spectral flux (a kick or a snare rather than a
    // hi-hat or noise) is the beat.
    if (candidate.found && holdCandidateInBeatWindow (candidate, period))
        candidate.found = false;

    if (heldCandidate.found && consideredUntil > heldWindowEndSeconds)
    {
        const auto held = std::exchange (heldCandidate, PulseCandidate {});

        if (shouldAcceptMeasuredPulse (held.seconds, period))
            return makeMeasuredBeat (held);

        candidate = held;
    }

    if (candidate.found && shouldAcceptMeasuredPulse (candidate.seconds, period))
    {
        beat = makeMeasuredBeat (candidate);
    }
    else if (! heldCandidate.found && shouldEmitSyntheticPulse (hopStartSeconds, gridSeconds))
    {
        beat.beatDetected = beat.beatMeasured = true;
        beat.beatSamplePosition = gridSeconds * sampleRate;
        beat.hopSamples = hopSamples;
        beat.beatTimestampKind = TempoTimestampSource::SyntheticGrid;
        beat.beatStrength = std::min (1.0f, reportedConfidence);
    }
    else if (candidate.found)
    {
        beat.beatDetected = true;
        beat.beatStrength = clampUnit (candidate.strength);
    }

    return beat;
}

} // namespace tonlark
