#include "analysis/tempo/TempoOnsetFunction.h"
#include "analysis/core/VectorClones.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tonlark
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Cut-off ranges of the band-limiting filters.
    constexpr float minLowCutHz = 20.0f, maxLowCutHz = 200.0f;
    constexpr float minHighCutHz = 2000.0f, maxHighCutHz = 20000.0f;
    constexpr float cutoffChangeToleranceHz = 0.001f;

    // Flux normaliser.
    constexpr float fluxMeanRate = 0.015f;
    constexpr float fluxDeviationRate = 0.02f;
    constexpr float initialFluxDeviation = 0.001f;
    constexpr int settlingFrames = 8; // about 90 ms of hops
    // Shares of the spectrum's mean log level: how far the flux must stand out
    // of its running mean to count as an onset (processAnalysisFrame).
    constexpr float minOnsetRiseOfLevel = 0.06f;
    constexpr float minBroadRise = 2.0f; // of a bin's magnitude within one hop
    constexpr float minEvidenceOnset = 0.1f;
    constexpr float onsetEvidenceRate = 0.1f;
    // A struck sound (a kick, a plucked bass note) leaps by more than this
    // within one hop across the band it sounds in (the bins within 30 dB of
    // the loudest), however narrow that band is; a swell, a beating or a
    // tremolo grows by less from one hop to the next.
    constexpr float minStrikeRise = 4.0f;
    constexpr float prominentShareOfLoudest = 0.0316f;
    constexpr float maxGrowthAfterStrike = 1.5f;

    bool isUsableRate (double rate) noexcept
    {
        return std::isfinite (rate) && rate > 0.0;
    }
} // namespace

//==============================================================================
//==============================================================================
TempoOnsetFunction::TempoOnsetFunction()
{
    for (int n = 0; n < sampleRingSize; ++n)
        hannWindow[static_cast<size_t> (n)] = getHannWindowValue (n);

    reset();
}

void TempoOnsetFunction::setSampleRate (double newSampleRate) noexcept
{
    if (! isUsableRate (newSampleRate) || newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    filtersNeedUpdate = true;
}

void TempoOnsetFunction::reset() noexcept
{
    sampleRing.fill (0.0f);
    sampleWriteIndex = sampleFill = 0;
    rises.fill (1.0f);
    spectrumMagnitudes.fill (0.0f);
    previousSpectrumLevels.fill (1.0f);
    previousMagnitudes.fill (0.0f);
    spectralLevel = 0.0f;
    onsetBreadth = 0.0f;
    struckShare = earlierStruckShare = settledStrikeShare = 0.0f;
    previousLoudest = 0.0f;
    earlierOnsetValues = {};
    earlierOnsetBreadths = {};
    onsetEvidence = 0.0f;
    onsetEvidenceWeight = 0.0f;

    odfHistory.fill (0.0f);
    odfWriteIndex = odfFill = 0;
    fluxMean = wholeFileFluxMean = 0.0f;
    fluxDeviation = wholeFileFluxDeviation = initialFluxDeviation;
    wholeFileOnsetValue = 0.0f;

    highPass.reset();
    lowPass.reset();
    recentFlux.fill (0.0f);
    lastFlux = 0.0f;
    lastFrameLeap = 0.0f;
}

void TempoOnsetFunction::setTempoAnalysisFilterSettings (bool shouldCutLows, float requestedLowCutHz,
                                                         bool shouldCutHighs, float requestedHighCutHz) noexcept
{
    // A missing value falls back to the widest band.
    lowCutEnabled = shouldCutLows;
    lowCutHz = std::isnan (requestedLowCutHz) ? minLowCutHz : std::clamp (requestedLowCutHz, minLowCutHz, maxLowCutHz);
    highCutEnabled = shouldCutHighs;
    highCutHz = std::isnan (requestedHighCutHz) ? maxHighCutHz : std::clamp (requestedHighCutHz, minHighCutHz, maxHighCutHz);
}

float TempoOnsetFunction::getHannWindowValue (int n) noexcept
{
    return static_cast<float> (0.5 - 0.5 * std::cos (twoPi * n / (sampleRingSize - 1)));
}

void TempoOnsetFunction::updateTempoAnalysisFilterCoefficients() noexcept
{
    const auto unchanged = lowCutEnabled == appliedLowCutEnabled
                           && highCutEnabled == appliedHighCutEnabled
                           && std::abs (lowCutHz - appliedLowCutHz) <= cutoffChangeToleranceHz
                           && std::abs (highCutHz - appliedHighCutHz) <= cutoffChangeToleranceHz;

    if (unchanged && ! filtersNeedUpdate)
        return;

    filtersNeedUpdate = false;
    appliedLowCutEnabled = lowCutEnabled;
    appliedHighCutEnabled = highCutEnabled;
    appliedLowCutHz = lowCutHz;
    appliedHighCutHz = highCutHz;

    if (appliedLowCutEnabled)
        highPass.setHighPass (appliedLowCutHz, sampleRate);
    else
        highPass.setBypassed();

    if (appliedHighCutEnabled)
        lowPass.setLowPass (appliedHighCutHz, sampleRate);
    else
        lowPass.setBypassed();

    highPass.reset();
    lowPass.reset();
}

float TempoOnsetFunction::processTempoAnalysisFilters (float x) noexcept
{
    if (appliedLowCutEnabled)
        x = highPass.process (x);

    if (appliedHighCutEnabled)
        x = lowPass.process (x);

    return x;
}

void TempoOnsetFunction::processTempoAnalysisFilters (float* samples, int count) noexcept
{
    if (appliedLowCutEnabled)
        for (int i = 0; i < count; ++i)
            samples[i] = highPass.process (samples[i]);

    if (appliedHighCutEnabled)
        for (int i = 0; i < count; ++i)
            samples[i] = lowPass.process (samples[i]);
}

void TempoOnsetFunction::pushMonoSample (float x) noexcept
{
    sampleRing[static_cast<size_t> (sampleWriteIndex)] = x;
    sampleWriteIndex = (sampleWriteIndex + 1) % sampleRingSize;
    sampleFill = std::min (sampleFill + 1, sampleRingSize);
}

void TempoOnsetFunction::pushMonoSamples (const float* samples, int count) noexcept
{
    // Only the newest ring's worth can stay.
    if (count > sampleRingSize)
    {
        samples += count - sampleRingSize;
        sampleFill = sampleRingSize;
        count = sampleRingSize;
    }

    while (count > 0)
    {
        const auto run = std::min (count, sampleRingSize - sampleWriteIndex);
        std::copy_n (samples, run, sampleRing.begin() + sampleWriteIndex);
        sampleWriteIndex = (sampleWriteIndex + run) % sampleRingSize;
        sampleFill = std::min (sampleFill + run, sampleRingSize);
        samples += run;
        count -= run;
    }
}

TONLARK_WIDE_VECTOR_CLONES
void TempoOnsetFunction::computeMagnitudeSpectrum() noexcept
{
    fft.forward();

    // The bins as pairs of floats (as std::complex lays them out), so the
    // loop runs four bins at a time. The plain root of the squares: the input
    // is clamped, so nothing can overflow that std::abs would guard against.
    const auto* bins = reinterpret_cast<const float*> (fft.getSpectrum());

    for (int k = 0; k <= spectrumBins; ++k)
    {
        const auto re = bins[2 * k], im = bins[2 * k + 1];
        spectrumMagnitudes[static_cast<size_t> (k)] = std::sqrt (re * re + im * im);
    }
}

TONLARK_WIDE_VECTOR_CLONES
float TempoOnsetFunction::getLoudestMagnitude() const noexcept
{
    // In eight lanes, so the search runs as vector maxima; the magnitudes
    // (of bins 1 .. spectrumBins) are never negative.
    static_assert (spectrumBins % 8 == 0);
    float lanes[8] {};
    const auto* magnitudes = spectrumMagnitudes.data() + 1;

    for (int k = 0; k < spectrumBins; k += 8)
        for (int lane = 0; lane < 8; ++lane)
            lanes[lane] = std::max (lanes[lane], magnitudes[k + lane]);

    return *std::max_element (std::begin (lanes), std::end (lanes));
}

TONLARK_WIDE_VECTOR_CLONES
float TempoOnsetFunction::computePositiveSpectralFlux() noexcept
{
    const auto oldest = sampleFill < sampleRingSize ? 0 : sampleWriteIndex;
    const auto firstRun = sampleRingSize - oldest;

    auto* windowed = fft.getInput();

    for (int i = 0; i < firstRun; ++i)
        windowed[i] = sampleRing[static_cast<size_t> (oldest + i)] * hannWindow[static_cast<size_t> (i)];

    for (int i = firstRun; i < sampleRingSize; ++i)
        windowed[i] = sampleRing[static_cast<size_t> (i - firstRun)] * hannWindow[static_cast<size_t> (i)];

    computeMagnitudeSpectrum();
    const auto* magnitudes = spectrumMagnitudes.data() + 1; // bins 1 .. spectrumBins

    // The flux sums the rises of the log levels log (1 + 0.01 |X(k)|), so
    // quiet onsets count as much as loud ones. A sum of logs is the log of a
    // product: the rises (as ratios of at least 1) are multiplied up in groups
    // small enough never to overflow a double, which spares a logarithm per bin.
    //
    // How widely the spectrum rose: a struck sound doubles the magnitude of
    // a wide band of bins at once, a beating or a swell of a few partials
    // moves a few bins by less. Bins 60 dB under the loudest do not count, so
    // the measure is the same at any level. Both in one pass over the bins.
    const auto loudest = getLoudestMagnitude();
    const auto audible = loudest * 0.001f;
    const auto prominent = loudest * prominentShareOfLoudest;
    int risingBins = 0, prominentBins = 0, struckBins = 0;

    for (int k = 0; k < spectrumBins; ++k)
    {
        const auto magnitude = magnitudes[k];
        const auto level = 1.0f + 0.01f * magnitude;
        auto& previousLevel = previousSpectrumLevels[static_cast<size_t> (k)];
        auto& previousMagnitude = previousMagnitudes[static_cast<size_t> (k)];
        rises[static_cast<size_t> (k)] = std::max (level / previousLevel, 1.0f);
        risingBins += static_cast<int> (magnitude > audible) & static_cast<int> (magnitude > minBroadRise * previousMagnitude);
        const auto isProminent = static_cast<int> (magnitude > prominent);
        prominentBins += isProminent;
        struckBins += isProminent & static_cast<int> (magnitude > minStrikeRise * previousMagnitude);
        previousLevel = level;
        previousMagnitude = magnitude;
    }

    onsetBreadth = static_cast<float> (risingBins) / spectrumBins;
    // A strike is over within a frame: where the sound then grows on, it was
    // the start of a swell (a sung syllable, a bowed note), not a strike.
    // The window spans two hops, so a strike's frame and the next both rise;
    // the one after shows whether it grew on.
    settledStrikeShare = loudest <= maxGrowthAfterStrike * previousLoudest ? earlierStruckShare : 0.0f;
    earlierStruckShare = struckShare;
    struckShare = prominentBins > 0 ? static_cast<float> (struckBins) / prominentBins : 0.0f;
    previousLoudest = loudest;
    spectralLevel = static_cast<float> (sumLogsOf (previousSpectrumLevels.data()) / spectrumBins);
    return static_cast<float> (sumLogsOf (rises.data()) / spectrumBins);
}

TONLARK_WIDE_VECTOR_CLONES
double TempoOnsetFunction::sumLogsOf (const float* valuesOfAtLeastOne) noexcept
{
    // Products of 32 values up to about 2 * 10^4 each (the loudest bin the
    // clamped input can make) stay far inside the range of a double. After
    // each group the running product gives its power of two to a counter, so
    // one logarithm serves the whole spectrum.
    constexpr int valuesPerProduct = 32;
    constexpr auto exponentMask = uint64_t { 0x7ff } << 52;
    constexpr auto exponentOfOne = uint64_t { 1023 } << 52;
    double product = 1.0;
    int64_t powerOfTwo = 0;

    // Four groups are multiplied up side by side, so their multiplications
    // need not wait for each other.
    constexpr int groupsAtOnce = 4;
    static_assert (spectrumBins % (valuesPerProduct * groupsAtOnce) == 0);

    for (int first = 0; first < spectrumBins; first += valuesPerProduct * groupsAtOnce)
    {
        // Each group's four lanes as one vector of doubles: lane by lane the
        // same multiplications as one at a time.
        using Floats = float __attribute__ ((vector_size (16)));
        using Doubles = double __attribute__ ((vector_size (32)));
        Doubles products[groupsAtOnce];

        for (auto& lanes : products)
            lanes = Doubles { 1.0, 1.0, 1.0, 1.0 };

        for (int k = 0; k < valuesPerProduct; k += 4)
            for (int group = 0; group < groupsAtOnce; ++group)
            {
                Floats values;
                std::memcpy (&values, valuesOfAtLeastOne + first + group * valuesPerProduct + k, sizeof values);
                products[group] *= __builtin_convertvector(values, Doubles);
            }

        for (const auto& lanes : products)
        {
            product *= (lanes[0] * lanes[1]) * (lanes[2] * lanes[3]);

            // The product is at least 1, so a normal number: its exponent
            // field moves to the counter and the rest stays in [1, 2).
            uint64_t bits;
            std::memcpy (&bits, &product, sizeof bits);
            powerOfTwo += static_cast<int64_t> ((bits & exponentMask) >> 52) - 1023;
            bits = (bits & ~exponentMask) | exponentOfOne;
            std::memcpy (&product, &bits, sizeof bits);
        }
    }

    return std::log (product) + static_cast<double> (powerOfTwo) * 0.69314718055994530942;
}

void TempoOnsetFunction::pushOdfValue (float value) noexcept
{
    odfHistory[static_cast<size_t> (odfWriteIndex)] = value;
    odfWriteIndex = (odfWriteIndex + 1) % historySize;
    odfFill = std::min (odfFill + 1, historySize);
}

bool TempoOnsetFunction::processAnalysisFrame() noexcept
{
    if (sampleFill < sampleRingSize)
        return false;

    const auto flux = computePositiveSpectralFlux();
    lastFlux = flux;

    // Started from zero, the mean would take a second to rise to the level of
    // a steady sound and call all of that second onsets; the first frame sets
    // it. Music often starts with a hit, though, whose flux (from silence) is
    // many times that of the sound after it: a live listener's mean also
    // drops at once to any lower flux in the first few frames, so the first
    // hit does not mute the onsets of the next bars. The whole-file analysis
    // weighs every bar alike and keeps the mean the first frame set.
    if (odfFill == 0)
        fluxMean = wholeFileFluxMean = flux;
    else if (odfFill < settlingFrames && flux < fluxMean)
        fluxMean = flux;

    auto follow = [flux] (float& mean, float& deviation)
    {
        mean += (flux - mean) * fluxMeanRate;
        deviation += (std::abs (flux - mean) - deviation) * fluxDeviationRate;
    };

    follow (fluxMean, fluxDeviation);
    follow (wholeFileFluxMean, wholeFileFluxDeviation);

    // The normaliser alone would blow the faint, slow ripple of a held tone, a
    // chord or a tremolo up into full-height (and periodic) onsets. A struck
    // sound raises the log spectrum by tens of percent of its level within one
    // hop; a swell or a beating by a few. Only what stands out of the running
    // mean by more than that counts as an onset.
    auto normalise = [this, flux] (float mean, float deviation)
    {
        const auto excess = flux - mean - minOnsetRiseOfLevel * spectralLevel;
        return std::clamp (excess / std::max (4.0f * deviation, 0.00001f), 0.0f, 1.0f);
    };

    const auto value = normalise (fluxMean, fluxDeviation);
    wholeFileOnsetValue = normalise (wholeFileFluxMean, wholeFileFluxDeviation);
    pushOdfValue (value);

    // What the onsets are like, averaged over the recent ones: a beat is
    // strong and either broad or struck, the periodic ripple of a held sound
    // faint, narrow and gradual. An onset counts at once by its breadth;
    // two frames later, once it has shown whether it was over at once (a
    // strike confined to a narrow band: a kick, a bass note) or grew on, a
    // strike counts in full, as if it had been judged so at once.
    const auto judgedValue = earlierOnsetValues[0];
    const auto judgedBreadth = earlierOnsetBreadths[0];

    if (judgedValue > minEvidenceOnset && settledStrikeShare > judgedBreadth)
    {
        const auto laterOnsets = earlierOnsetValues[1] > minEvidenceOnset ? 1 : 0;
        const auto weightSince = onsetEvidenceRate * (laterOnsets > 0 ? 1.0f - onsetEvidenceRate : 1.0f);
        onsetEvidence += judgedValue * (settledStrikeShare - judgedBreadth) * weightSince;
    }

    if (value > minEvidenceOnset)
    {
        onsetEvidence += (value * onsetBreadth - onsetEvidence) * onsetEvidenceRate;
        onsetEvidenceWeight += (1.0f - onsetEvidenceWeight) * onsetEvidenceRate;
    }

    earlierOnsetValues = { earlierOnsetValues[1], value };
    earlierOnsetBreadths = { earlierOnsetBreadths[1], onsetBreadth };

    return true;
}

float TempoOnsetFunction::getOdfOldestToNewest (int i) const noexcept
{
    return getHistoryOldestToNewest (odfHistory, odfFill, odfWriteIndex, i);
}

float TempoOnsetFunction::takeSpectralLeap (bool frameMade) noexcept
{
    // Before the first frame there is nothing to judge by: any candidate passes.
    if (! frameMade)
        return std::numeric_limits<float>::max();

    // How far the flux leaps over the frames just before, as a share of the
    // spectrum's level: a struck sound leaps, steady noise, a swell or a
    // beating does not, and a kick or a snare leaps further than a hi-hat.
    // The window's taper hides an onset late in a hop until the next frame,
    // so a candidate is judged on the frame of its own hop and the one after.
    const auto floor = *std::min_element (recentFlux.begin(), recentFlux.end());
    const auto leap = (lastFlux - floor) / std::max (spectralLevel, 1.0e-9f);
    const auto candidateLeap = std::max (leap, lastFrameLeap);
    lastFrameLeap = leap;
    recentFlux = { recentFlux[1], recentFlux[2], lastFlux };
    return candidateLeap;
}

} // namespace tonlark
