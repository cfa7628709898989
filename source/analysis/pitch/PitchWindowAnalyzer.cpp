#include "analysis/pitch/PitchWindowAnalyzer.h"

#include "analysis/pitch/ZeroCrossingFrequency.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    constexpr double absoluteThreshold = 0.15;
    constexpr double maxCandidateDifference = 0.30;
    // How much less a period's double must leave unexplained than the period
    // itself (see doesDoubleExplainMore).
    constexpr double maxDoubleResidualRatio = 0.25;
    constexpr double maxFadingFundamentalResidualRatio = 0.5;
    constexpr double maxOctaveDropResidualRatio = 0.2;
    constexpr double minOctaveDropResidual = 0.01;
    // How close the previous analysis's period must be to count as the same.
    constexpr double samePeriodTolerance = 0.06;
    constexpr double maxShorterPeriodResidualRatio = 1.25;
    // The same when the shorter period is the note heard a hop ago: a
    // string's attack sets other strings and the body ringing at a multiple
    // of its period for a moment, which must not take over the reading.
    constexpr double maxPreviousShorterResidualRatio = 2.0;
    // A shorter period must be a clear dip, not a ripple on the noise floor
    // (where the normalised difference is about 1). It may lie above the
    // candidate limit: the faint note is then rightly not reported at all.
    constexpr double maxShorterPeriodDifference = 0.6;
    constexpr double minRms = 0.000001;
    constexpr float floorLevelDb = -100.0f;

    // Where no dip of a new note's first reading reaches the absolute
    // threshold, a dip at a fraction of the deepest one is the period when
    // it leaves at most this much more unexplained.
    constexpr double fallbackFractionMargin = 0.15;

    // A new note's period is measured over its newest periods, at least this
    // many and this many samples.
    constexpr int newestPeriods = 4;
    constexpr int minNewestSamples = 2048;

    // Between these shares of what a period leaves unexplained, its double
    // neither plainly explains more nor plainly nothing more: see
    // isOctaveAmbiguous. Below the floor both explain the window all but
    // wholly (a clean tone), and nothing is in doubt.
    constexpr double clearDoubleResidualRatio = 0.15;
    constexpr double clearPeriodResidualRatio = 0.45;
    constexpr double minAmbiguousResidual = 0.005;

    // See isSubharmonicFading.
    constexpr int maxFadingSubharmonicDivisor = 3;
    constexpr int minFadingSubharmonicPairs = 256;
    constexpr double maxFadingSubharmonicFractionResidual = 0.35;
    constexpr double minFadingSubharmonicShare = 0.05;
    constexpr double maxFadingSubharmonicRatio = 0.5;
    constexpr double minAttackResidual = 0.15;
    constexpr double maxContinuingNoteCents = 50.0;
    // A period that explains all but this share of the window is not pulled
    // by another tone.
    constexpr double maxClearPeriodDifference = 0.1;

    // How much of what a period leaves a plain sine an octave below may miss
    // (see isPlainToneBelow).
    constexpr double maxPlainToneMismatch = 0.3;
} // namespace

void PitchWindowAnalyzer::clear() noexcept
{
    std::fill (windowWide.begin(), windowWide.end(), 0.0);
    windowLength = 0;
    difference.clear();
}

PitchWindowReading PitchWindowAnalyzer::analyse (const float* window, int n, double rate, float previousFrequencyHz,
                                                 int noteAgeSamples) noexcept
{
    PitchWindowReading reading;
    reading.levelDb = floorLevelDb;

    if (window == nullptr || n < 1 || n > maxWindowSize)
        return reading;

    sampleRate = rate;
    previousPeriod = previousFrequencyHz > 0.0f && std::isfinite (previousFrequencyHz) ? rate / previousFrequencyHz : 0.0;
    noteAge = std::clamp (noteAgeSamples, 0, youngNoteSamples);
    measuredFrom = 0;
    windowLength = n;
    auto sumOfSquares = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto x = static_cast<double> (window[i]);
        windowWide[static_cast<size_t> (i)] = x;
        sumOfSquares += x * x;
    }

    const auto rms = std::max (std::sqrt (sumOfSquares / n), minRms);
    reading.levelDb = std::max (static_cast<float> (20.0 * std::log10 (rms)), floorLevelDb);

    if (reading.levelDb < minLevelDb)
        return reading;

    reading.hasPitch = findPitch (n, reading);

    if (! reading.hasPitch)
    {
        reading.frequencyHz = 0.0f;
        reading.confidence = 0.0f;
    }

    return reading;
}

bool PitchWindowAnalyzer::findPitch (int n, PitchWindowReading& reading) noexcept
{
    const auto range = getLagRange (sampleRate, n);

    if (! range.isValid())
        return false;

    difference.start (windowWide.data(), n, range.maxLag);

    // A tone above the highest reportable pitch dips at a lag shorter than
    // the minimum lag, and again at two or three times that lag, inside the
    // range: without this check it would be reported an octave or more low.
    if (isPeriodBelowMinimumLag (range))
        return false;

    const auto firstCandidate = findCandidateLag (range);

    if (firstCandidate < 0)
        return false;

    const auto candidate = preferLongerPeriod (preferShorterPeriod (firstCandidate, range), range);

    if (candidate < 0)
        return false;

    // The search for the dip's bottom has read the lag after it, so the
    // refinement's neighbours are computed.
    const auto candidateValue = difference.normalisedAt (candidate);

    if (candidateValue > maxCandidateDifference)
        return false;

    const auto period = refinePeriodOverNewestSamples (candidate);

    if (! (period > 0.0))
        return false;

    const auto yinFrequency = sampleRate / period;
    auto chosenFrequency = yinFrequency;

    auto zeroCrossingFrequency = 0.0, jitter = 1.0;
    auto intervals = 0;

    if (tryEstimateZeroCrossingFrequency (n, yinFrequency, zeroCrossingFrequency, jitter, intervals))
        chosenFrequency = zeroCrossingFrequency;

    reading.frequencyHz = static_cast<float> (chosenFrequency);
    reading.confidence = static_cast<float> (std::clamp (1.0 - candidateValue, 0.0, 1.0));
    reading.octaveAmbiguous = isOctaveAmbiguous (candidate, range);
    reading.periodInDoubt = candidateValue > maxClearPeriodDifference && ! continuesPreviousNote (candidate)
                            && partialsPeriod.isFarFrom (windowWide.data(), windowLength, sampleRate, candidate, period);

    return reading.frequencyHz >= minFrequencyHz && reading.frequencyHz <= maxFrequencyHz;
}

PitchWindowAnalyzer::LagRange PitchWindowAnalyzer::getLagRange (double rate, int n) noexcept
{
    if (! (rate > 0.0) || ! std::isfinite (rate) || n < 1 || n > maxWindowSize)
        return {};

    LagRange range;
    range.minLag = std::max (2, static_cast<int> (std::min (std::floor (rate / static_cast<double> (maxFrequencyHz)), 1.0e6)));
    range.maxLag = std::min (n - 2, static_cast<int> (std::min (std::ceil (rate / static_cast<double> (minFrequencyHz)), 1.0e6)));
    return range;
}

int PitchWindowAnalyzer::findCandidateLag (const LagRange& range) noexcept
{
    // The first dip under the threshold, down to its bottom.
    for (int lag = range.minLag; lag <= range.maxLag; ++lag)
        if (difference.normalisedAt (lag) < absoluteThreshold)
            return findDipBottom (lag, range);

    // Otherwise the deepest dip that shows any periodicity at all.
    auto bestLag = -1;
    auto bestValue = 1.0;

    for (int lag = range.minLag; lag <= range.maxLag; ++lag)
    {
        if (difference.normalisedAt (lag) < bestValue)
        {
            bestValue = difference.normalisedAt (lag);
            bestLag = lag;
        }
    }

    if (bestLag < 0)
        return bestLag;

    bestLag = findFractionAsDeep (bestLag, bestValue, range);

    // The refinement works on the difference per sample pair, whose lowest
    // point can be the next lag.
    return followDownhill (findLowestPairDifference (std::max (range.minLag, bestLag - 1), std::min (range.maxLag, bestLag + 1)), range);
}

int PitchWindowAnalyzer::findLowestPairDifference (int firstLag, int lastLag) noexcept
{
    auto lowest = firstLag;

    for (int lag = firstLag + 1; lag <= lastLag; ++lag)
        if (difference.pairDifferenceAt (lag) < difference.pairDifferenceAt (lowest))
            lowest = lag;

    return lowest;
}

int PitchWindowAnalyzer::followDownhill (int lag, const LagRange& range) noexcept
{
    while (lag < range.maxLag && difference.pairDifferenceAt (lag + 1) < difference.pairDifferenceAt (lag))
        ++lag;

    return lag;
}

int PitchWindowAnalyzer::findDipBottom (int firstLagBelowThreshold, const LagRange& range) noexcept
{
    // Noise makes the floor of a dip ragged, and the broad dips of low notes
    // cross the threshold well before their bottom: the first ripple on the
    // way down is not the bottom, and stopping there read low notes in noise
    // sharp (the shorter the lag, the higher the note). The bottom is the
    // lowest point over the next quarter of the lag, which spans any dip of
    // a periodic signal from where it crosses the threshold. It is found on
    // the difference per sample pair rather than on the normalised
    // difference, whose cumulative mean tilts a noisy dip towards shorter lags.
    const auto lastLag = std::min (range.maxLag, firstLagBelowThreshold + firstLagBelowThreshold / 4);
    return followDownhill (findLowestPairDifference (firstLagBelowThreshold, lastLag), range);
}

bool PitchWindowAnalyzer::isDipBottom (int lag, const LagRange& range) noexcept
{
    // Short lags of a low note differ little just because the waveform has
    // hardly moved: that is a slope, not a dip.
    return lag > range.minLag && lag < range.maxLag && difference.pairDifferenceAt (lag - 1) > difference.pairDifferenceAt (lag)
           && difference.pairDifferenceAt (lag + 1) > difference.pairDifferenceAt (lag);
}

PitchWindowAnalyzer::SampleSpan PitchWindowAnalyzer::getSoundingSpan() const noexcept
{
    // Where a note starts or stops inside the window, the lags that reach
    // across into the quiet part pay for the whole sound they miss there, and
    // a longer lag misses more: comparing a period with its double (or half)
    // over the whole window then favours the shorter one, and a low string
    // read the octave above as soon as it was stopped. The comparison is made
    // over the part of the window that sounds at full strength: from the
    // first to the last stretch of it within 6 dB of the loudest (a stop
    // fades the note within a few tens of milliseconds, and the fade itself
    // also costs a longer lag more).
    constexpr int step = 64;
    constexpr double soundingPowerRatio = 0.25;
    const auto n = windowLength;
    const auto length = std::min (soundingStretchLength, n);
    const auto lastStart = n - length;

    const auto energyFrom = [this, length] (int first)
    { return difference.getEnergy (first, first + length); };

    const auto nextStart = [lastStart] (int first)
    { return first < lastStart ? std::min (first + step, lastStart) : lastStart + 1; };

    auto loudest = 0.0;

    for (int first = 0; first <= lastStart; first = nextStart (first))
        loudest = std::max (loudest, energyFrom (first));

    if (! (loudest > 0.0))
        return { 0, n };

    auto start = -1, end = 0;

    for (int first = 0; first <= lastStart; first = nextStart (first))
    {
        if (energyFrom (first) >= soundingPowerRatio * loudest)
        {
            start = start < 0 ? first : start;
            end = first + length;
        }
    }

    return { start, end };
}

double PitchWindowAnalyzer::getSoundingMismatch (int lag, SampleSpan span) const noexcept
{
    // One minus the correlation of the sounding part with itself `lag`
    // samples later, each side scaled to its own power: a note that swells
    // or dies away within the window still matches itself one period later,
    // where the plain difference would charge a longer lag for the change
    // of level. In a steady signal it is the difference per sample pair over
    // twice the power, so ratios of the two are the same.
    auto product = 0.0, earlierPower = 0.0, laterPower = 0.0;

    for (int j = span.start; j < span.end - lag; ++j)
    {
        const auto earlier = windowWide[static_cast<size_t> (j)];
        const auto later = windowWide[static_cast<size_t> (j + lag)];
        product += earlier * later;
        earlierPower += earlier * earlier;
        laterPower += later * later;
    }

    const auto scale = std::sqrt (earlierPower * laterPower);
    return scale > 0.0 ? std::max (0.0, 1.0 - product / scale) : 1.0;
}

PitchWindowAnalyzer::SampleSpan PitchWindowAnalyzer::getComparisonSpan (int longestLag) const noexcept
{
    // The sounding part when it is long enough to compare over; else, unless
    // the note is mostly missing, the whole window (a tremolo or a swell
    // leaves little at full strength, but the note goes on).
    const auto sounding = getSoundingSpan();

    if (isLongEnoughFor (sounding, longestLag) || isMostlySilent (sounding))
        return sounding;

    return { 0, windowLength };
}

bool PitchWindowAnalyzer::isMostlySilent (SampleSpan span) const noexcept
{
    return 2 * (span.end - span.start) < windowLength;
}

bool PitchWindowAnalyzer::isLongEnoughFor (SampleSpan span, int longestLag) noexcept
{
    // Enough sample pairs at the lag and at the next one to cover a whole
    // period of it: over less, a lag and its double are not compared alike
    // (at high sample rates the window holds few periods of a bass note).
    const auto pairs = span.end - span.start - (longestLag + 1);
    return pairs >= std::max (minSoundingPairs, longestLag);
}

double PitchWindowAnalyzer::getDipResidual (int lag, SampleSpan span) const noexcept
{
    // Mean over the bottom lag and its neighbours: the bottom alone depends on
    // where the true period falls between two lags, which differs between a
    // lag and its double.
    return (getSoundingMismatch (lag - 1, span) + getSoundingMismatch (lag, span) + getSoundingMismatch (lag + 1, span)) / 3.0;
}

int PitchWindowAnalyzer::preferLongerPeriod (int lag, const LagRange& range) noexcept
{
    // When the second harmonic is much stronger than the fundamental (low
    // strings through pickups and small speakers, and any string late in its
    // decay, where the fundamental dies faster than the upper partials), the
    // first dip is at half the period. It still leaves the fundamental and
    // the other odd partials unexplained, which twice the lag explains.
    for (auto doublings = 0;; ++doublings)
    {
        const auto reach = 2 + lag / 32; // the bottom of a half-period dip can sit a few lags off
        const auto doubled = 2 * lag;

        if (lag < 2 || doubled + reach + 2 > range.maxLag)
            return lag;

        const auto span = getComparisonSpan (doubled + reach);

        // A note that sounds in less than half the window (it starts or stops
        // there), too little to tell its period from its double: no reading
        // rather than a guess.
        if (! isLongEnoughFor (span, doubled + reach))
            return doublings == 0 && isMostlySilent (getSoundingSpan()) ? -1 : lag;

        const auto longer = followDownhill (findLowestPairDifference (doubled - reach, doubled + reach), range);

        if (longer + 1 > range.maxLag || ! isLongEnoughFor (span, longer) || ! doesDoubleExplainMore (lag, longer, span))
            return lag;

        lag = longer;
    }
}

bool PitchWindowAnalyzer::doesDoubleExplainMore (int lag, int doubled, SampleSpan span) const noexcept
{
    // A true period matches its double about as well (a little worse as the
    // tone drifts, a little better or worse in noise), so the double must
    // leave clearly less: at most a quarter of what the lag leaves. Less
    // clearly is not enough: a note's attack often thumps an octave below
    // it, and a sample player's sustain loop holds two periods that are not
    // quite alike, so twice the period of such notes matches a little better
    // (a third to a half of what the period leaves) while nothing in them
    // sounds an octave lower.
    const auto residual = getDipResidual (lag, span);
    const auto doubledResidual = getDipResidual (doubled, span);

    // The previous analysis (a hop ago) heard the double: a fundamental that
    // fades faster than its second harmonic, as strings do, leaves less and
    // less for the double to explain, but it is still the note's.
    if (isPreviousPeriod (doubled))
        return doubledResidual <= maxFadingFundamentalResidualRatio * residual;

    // The previous analysis heard this lag: reading an octave lower now
    // takes a new note an octave down, whose fundamental is plainly there
    // (the lag leaves a real share of the sound unexplained) and is plainly
    // periodic at the double. A faint sub-octave that the note's own sound
    // does not support (a loop's two unequal periods, 30 dB or more down)
    // does not move the reading.
    if (isPreviousPeriod (lag))
        return residual >= minOctaveDropResidual && doubledResidual <= maxOctaveDropResidualRatio * residual
               && ! isPlainToneBelow (lag, span);

    return doubledResidual <= maxDoubleResidualRatio * residual && ! isPlainToneBelow (lag, span);
}

bool PitchWindowAnalyzer::isPlainToneBelow (int lag, SampleSpan span) const noexcept
{
    // What a period leaves unexplained, r(t) = x(t) - x(t + lag), holds the
    // partials of the sound an octave lower that are not the period's own:
    // that octave's odd partials. A note an octave lower has several of them
    // (or a noisy, inharmonic mix); a bass's attack that thumps an octave
    // below its note leaves a single plain sine, which nobody hears as the
    // note. For a sine of period 2 lag, r(t + q) + r(t - q) = c r(t) with
    // c = 2 cos(pi q / lag); with q a third of the lag, the next odd partial
    // (and any noise) leaves what this misses.
    const auto q = std::max (1, static_cast<int> (std::lround (lag / 3.0)));
    constexpr double pi = 3.14159265358979323846;
    const auto c = 2.0 * std::cos (pi * q / lag);
    const auto first = span.start + q, last = span.end - lag - q;

    if (last - first < lag)
        return false;

    const auto residualAt = [this, lag] (int t)
    { return windowWide[static_cast<size_t> (t)] - windowWide[static_cast<size_t> (t + lag)]; };

    auto missed = 0.0, power = 0.0;

    for (int t = first; t < last; ++t)
    {
        const auto r = residualAt (t);
        const auto e = residualAt (t + q) + residualAt (t - q) - c * r;
        missed += e * e;
        power += r * r;
    }

    return power > 0.0 && missed <= maxPlainToneMismatch * power;
}

bool PitchWindowAnalyzer::isHalfPeriodBetter (int half, int lag, SampleSpan span) noexcept
{
    // A note's attack that thumps an octave below it can make the first dip
    // under the threshold twice its period. Half the dip's lag is the period
    // when it could be a candidate itself and the dip would not be taken as
    // its double (which of the two is found first must not decide), unless
    // the previous analysis heard the dip's lag: a fundamental fading under
    // its second harmonic is still the note's.
    // Nor is the dip's lag the period when all the half leaves is a plain
    // tone an octave below (a thump), however deep the dip.
    return ! isPreviousPeriod (lag)
           && ((difference.normalisedAt (half) <= maxCandidateDifference && ! doesDoubleExplainMore (half, lag, span))
               || isPlainToneBelow (half, span));
}

bool PitchWindowAnalyzer::isPreviousPeriod (int lag) const noexcept
{
    return previousPeriod > 0.0 && std::abs (previousPeriod - lag) <= samePeriodTolerance * lag;
}

int PitchWindowAnalyzer::preferShorterPeriod (int lag, const LagRange& range) noexcept
{
    // The difference function sums fewer sample pairs the longer the lag, so
    // in noise it is lowest at the longest lags: a note sinking into the
    // noise first dips under the threshold (or dips deepest) at a whole
    // multiple of its period near the end of the lag range, which read
    // faint notes as the lowest notes there are. A lag that divides the
    // dip's lag, is a clear dip itself and matches the signal about as well
    // is the period; the shortest such lag is taken.

    for (int divisor = lag / range.minLag; divisor >= 2; --divisor)
    {
        const auto shorter = findDipNearFraction (lag, divisor, range);

        if (shorter < 0)
            continue;

        if (! isDipBottom (shorter, range) || difference.normalisedAt (shorter) >= maxShorterPeriodDifference)
            continue;

        const auto span = getComparisonSpan (lag);

        if (! isLongEnoughFor (span, lag))
            continue;

        const auto shorterResidual = getDipResidual (shorter, span);
        const auto residual = getDipResidual (lag, span);

        if (shorterResidual <= maxShorterPeriodResidualRatio * residual || (divisor == 2 && isHalfPeriodBetter (shorter, lag, span))
            || (isPreviousPeriod (shorter) && shorterResidual <= maxPreviousShorterResidualRatio * residual))
            return shorter;
    }

    return lag;
}

bool PitchWindowAnalyzer::isPeriodBelowMinimumLag (const LagRange& range) noexcept
{
    // The first dip under the absolute threshold anywhere from lag 2 on,
    // followed down to its bottom, as the candidate search would follow it.
    for (int lag = 2; lag < range.minLag; ++lag)
    {
        if (difference.normalisedAt (lag) < absoluteThreshold)
        {
            while (lag < range.maxLag && difference.normalisedAt (lag + 1) < difference.normalisedAt (lag))
                ++lag;

            return lag < range.minLag;
        }
    }

    return false;
}

bool PitchWindowAnalyzer::isOctaveAmbiguous (int lag, const LagRange& range) noexcept
{
    // Only a new note's first readings wait while they are in doubt; the
    // note the analysis read a hop ago (within a quarter tone) is on show
    // already, and its attack need not be looked into again.
    return (! continuesPreviousNote (lag) && isSubharmonicFading (lag, range)) || isOctaveChoiceClose (lag, range);
}

bool PitchWindowAnalyzer::continuesPreviousNote (int lag) const noexcept
{
    return previousPeriod > 0.0 && std::abs (1200.0 * std::log2 (lag / previousPeriod)) < maxContinuingNoteCents;
}

bool PitchWindowAnalyzer::isSubharmonicFading (int lag, const LagRange& range) noexcept
{
    // A string's attack can sound an octave or a twelfth below its note for
    // a few tens of milliseconds (the body's thump, the pick's noise, other
    // strings struck along), as loud as the note itself: over a window that
    // holds the attack, twice or three times the note's period then explains
    // the most, though what only that longer period explains dies away
    // within the window. A note that really sounds that low keeps it. So when
    // the older half of the sounding part is an attack (no period explains it
    // well), and the share that a fraction of the chosen period leaves and the
    // period explains falls to less than half from the older half to the
    // newer, while the fraction explains the newer half about as well, the
    // choice is in doubt.
    const auto sounding = getSoundingSpan();
    const auto middle = (sounding.start + sounding.end) / 2;
    const SampleSpan older { sounding.start, middle }, newer { middle, sounding.end };

    // Each half must hold a few of the fraction's periods at the chosen lag:
    // a note's first windows are short of sound.
    const auto isLongEnough = [lag] (SampleSpan half)
    { return half.end - half.start - (lag + 2) >= std::max (minFadingSubharmonicPairs, lag / 2); };

    if (! isLongEnough (older) || ! isLongEnough (newer))
        return false;

    const auto newerResidual = getDipResidual (lag, newer);
    const auto olderResidual = getDipResidual (lag, older);

    for (int divisor = 2; divisor <= maxFadingSubharmonicDivisor; ++divisor)
    {
        const auto fraction = findDipNearFraction (lag, divisor, range);

        if (fraction <= range.minLag)
            continue;

        const auto fractionNewer = getDipResidual (fraction, newer);

        if (fractionNewer > maxFadingSubharmonicFractionResidual)
            continue;

        const auto onlyLongerOlder = getDipResidual (fraction, older) - olderResidual;
        const auto onlyLongerNewer = fractionNewer - newerResidual;

        if (olderResidual >= minAttackResidual && onlyLongerOlder >= minFadingSubharmonicShare
            && onlyLongerNewer < maxFadingSubharmonicRatio * onlyLongerOlder)
            return true;
    }

    return false;
}

bool PitchWindowAnalyzer::isOctaveChoiceClose (int lag, const LagRange& range) noexcept
{
    // A period is plainly the note's against its double when the double
    // leaves hardly less unexplained (at least clearPeriodResidualRatio of
    // what the period leaves); a double is plainly the note's against its
    // half when it leaves much less (at most clearDoubleResidualRatio). A
    // choice that is not plain either way is in doubt: then a new note is
    // better not shown for a moment than shown in the wrong octave. Where
    // the shorter lag explains the window all but wholly (a clean tone),
    // nothing is in doubt.

    // The chosen lag against its half, where the half is a dip that could be
    // the period.
    const auto half = findDipNearFraction (lag, 2, range);

    if (half > range.minLag && isDipBottom (half, range) && difference.normalisedAt (half) <= maxCandidateDifference)
    {
        const auto span = getComparisonSpan (lag + 1);

        if (isLongEnoughFor (span, lag + 1))
        {
            const auto halfResidual = getDipResidual (half, span);

            if (halfResidual >= minAmbiguousResidual && getDipResidual (lag, span) > clearDoubleResidualRatio * halfResidual)
                return true;
        }
    }

    // The chosen lag against its double.
    const auto reach = 2 + lag / 32;
    const auto doubled = 2 * lag;

    if (lag < 2 || doubled + reach + 2 > range.maxLag)
        return false;

    const auto span = getComparisonSpan (doubled + reach);

    if (! isLongEnoughFor (span, doubled + reach))
        return false;

    const auto longer = followDownhill (findLowestPairDifference (doubled - reach, doubled + reach), range);

    if (longer + 1 > range.maxLag || ! isLongEnoughFor (span, longer))
        return false;

    const auto residual = getDipResidual (lag, span);
    return residual >= minAmbiguousResidual && getDipResidual (longer, span) < clearPeriodResidualRatio * residual;
}

int PitchWindowAnalyzer::findDipNearFraction (int lag, int divisor, const LagRange& range) noexcept
{
    // The lowest difference within about 3 % of lag / divisor, inside the
    // lag range; -1 where that lies outside it.
    const auto fraction = static_cast<int> (std::lround (static_cast<double> (lag) / divisor));
    const auto reach = 1 + fraction / 32;
    const auto first = std::max (range.minLag + 1, fraction - reach);
    const auto last = std::min (range.maxLag - 1, fraction + reach);

    return first > last ? -1 : findLowestPairDifference (first, last);
}

int PitchWindowAnalyzer::findFractionAsDeep (int lag, double value, const LagRange& range) noexcept
{
    // A new note's first window where no dip is deep enough to be taken at
    // once holds the note's attack. Its deepest dip is then as often a
    // multiple of the period as the period itself: a string's attack sets
    // other strings and the body ringing (a guitar's E4 rings the open A
    // string, whose third harmonic it is, and then the deepest dip is at
    // three periods of the note), and a bass's attack thumps an octave below
    // it. The period is the shortest fraction of the deepest dip whose own
    // dip is nearly as deep; the choice between a period and its double
    // that follows takes the double back when it plainly explains more.
    for (int divisor = lag / range.minLag; divisor >= 2; --divisor)
    {
        const auto shorter = findDipNearFraction (lag, divisor, range);

        if (shorter < 0)
            continue;

        // A note heard a hop ago keeps its period; its fractions are the
        // choice between the note's own multiples, made below.
        const auto isTheNote = ! (previousPeriod > 0.0) || isPreviousPeriod (shorter);

        if (isTheNote && isDipBottom (shorter, range) && difference.normalisedAt (shorter) <= value + fallbackFractionMargin)
            return shorter;
    }

    return lag;
}

double PitchWindowAnalyzer::refinePeriodOverNewestSamples (int lag) noexcept
{
    // The whole window spans 93 ms at 44.1 kHz, and a plucked or struck note
    // starts sharp and falls towards its pitch over its first tenth of a
    // second or two (a string's tension eases as its swing dies down): over
    // the whole window the period is the mean over that stretch, and the
    // reading lags behind the string by half the window. The chosen dip is
    // found on the whole window (where every lag has enough sample pairs to
    // be compared); while the note is young its period is then measured on
    // the newest few periods, which are what the string plays now. As the
    // note settles, the stretch grows with its age (a step in proportion to
    // the hop, no jump in the reading) until the whole window measures it,
    // which halves the spread that noise gives.
    const auto n = windowLength;
    const auto newest = std::max (minNewestSamples, newestPeriods * lag);
    const auto span = newest + (n - newest) * noteAge / youngNoteSamples;
    measuredFrom = 0;

    if (lag < 2 || lag > maxWindowSize - 3 || span >= n)
        return refinePeriod (lag);

    const auto first = n - span;
    const auto reach = 1 + lag / 64;
    const auto lowest = std::max (2, lag - reach), highest = std::min (lag + reach, span - lag - 2);

    if (highest - lowest < 2)
        return refinePeriod (lag);

    const auto pairDifference = [this, first, n] (int l)
    {
        auto sum = 0.0;

        for (int j = first; j < n - l; ++j)
        {
            const auto d = windowWide[static_cast<size_t> (j)] - windowWide[static_cast<size_t> (j + l)];
            sum += d * d;
        }

        return sum / (n - first - l);
    };

    // The bottom may sit a lag or two off the whole window's as the note glides.
    auto bottom = lag;
    auto bottomValue = pairDifference (lag);
    auto left = pairDifference (lag - 1), right = pairDifference (lag + 1);

    while (left < bottomValue && bottom - 1 > lowest)
    {
        right = bottomValue;
        bottomValue = left;
        --bottom;
        left = pairDifference (bottom - 1);
    }

    while (right < bottomValue && bottom + 1 < highest)
    {
        left = bottomValue;
        bottomValue = right;
        ++bottom;
        right = pairDifference (bottom + 1);
    }

    const auto curvature = left - 2.0 * bottomValue + right;

    if (! (curvature > 1.0e-12 * (std::abs (left) + std::abs (bottomValue) + std::abs (right))))
        return refinePeriod (lag);

    measuredFrom = first;
    return bottom + std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5);
}

double PitchWindowAnalyzer::refinePeriod (int lag) const noexcept
{
    if (lag < 2 || lag > maxWindowSize - 3)
        return static_cast<double> (lag);

    // On the difference per sample pair: its noise floor is the same at every
    // lag, where the normalised difference rises with the lag through its
    // cumulative mean and pulls the vertex towards shorter periods.
    const auto left = difference.getPairDifference (lag - 1);
    const auto middle = difference.getPairDifference (lag);
    const auto right = difference.getPairDifference (lag + 1);
    const auto curvature = left - 2.0 * middle + right;

    // The values scale with the signal's power, so "flat" is relative to them.
    if (! (std::abs (curvature) > 1.0e-12 * (std::abs (left) + std::abs (middle) + std::abs (right))))
        return static_cast<double> (lag);

    return lag + std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5);
}

bool PitchWindowAnalyzer::tryEstimateZeroCrossingFrequency (int n, double yinFrequencyHz, double& frequencyHz,
                                                            double& relativeJitter, int& intervalCount) const noexcept
{
    // Over the stretch the period was measured on: a young note's newest periods.
    return ZeroCrossingFrequency::tryEstimate (windowWide.data(), measuredFrom, n <= maxWindowSize ? n : 0, sampleRate, yinFrequencyHz,
                                               minFrequencyHz, maxFrequencyHz, frequencyHz, relativeJitter, intervalCount);
}

} // namespace tonlark
