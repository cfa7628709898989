#include "analysis/HeuristicTempoDetector.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tonlark
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Cut-off ranges of the band-limiting filters.
    constexpr float minLowCutHz = 20.0f, maxLowCutHz = 200.0f;
    constexpr float minHighCutHz = 2000.0f, maxHighCutHz = 20000.0f;
    constexpr float cutoffChangeToleranceHz = 0.001f;

    // Samples are treated as audio up to 60 dB over full scale; anything beyond
    // that (or not a number at all) must not overflow the filters and the FFT.
    constexpr float maxConditionedMagnitude = 1000.0f;

    // Flux normaliser.
    constexpr float fluxMeanRate = 0.015f;
    constexpr float fluxDeviationRate = 0.02f;
    constexpr float initialFluxDeviation = 0.001f;
    // Shares of the spectrum's mean log level: how far the flux must stand out
    // of its running mean to count as an onset (processAnalysisFrame), and how
    // far it must leap over the frames just before to confirm a beat candidate
    // (takeSpectralLeap).
    constexpr float minOnsetRiseOfLevel = 0.06f;
    constexpr float minBeatLeapOfLevel = 0.03f;
    constexpr float minBroadRise = 2.0f; // of a bin's magnitude within one hop

    // Estimation.
    constexpr float minWeightedScore = 0.1f;
    constexpr float minCandidateScore = 0.06f;
    constexpr float minEstimateConfidence = 0.18f;
    constexpr float doubleLagScoreRatio = 0.68f;
    constexpr float halfLagScoreRatio = 0.78f;
    constexpr float dottedLagScoreRatio = 0.6f;

    // Reported tempo.
    constexpr double trackingTolerance = 0.12;
    constexpr double closeTrackingTolerance = 0.035;
    constexpr double pendingJumpTolerance = 0.035;
    constexpr float confidentEstimate = 0.72f;
    constexpr int maxRefusedJumps = 3;
    constexpr float refusedJumpConfidencePenalty = 0.01f;

    // Beat pulses.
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

    bool isUsableRate (double rate) noexcept
    {
        return std::isfinite (rate) && rate > 0.0;
    }

    // Grid position advanced by whole periods until `time` is no more than
    // 0.55 of a period after it.
    double advanceGridTowards (double grid, double time, double period) noexcept
    {
        const auto lead = time - (grid + 0.55 * period);

        if (lead > 0.0)
            grid += std::ceil (lead / period) * period;

        return grid;
    }
} // namespace

//==============================================================================
void HeuristicTempoDetector::Biquad::setBypassed() noexcept
{
    b0 = 1.0f;
    b1 = b2 = a1 = a2 = 0.0f;
}

namespace
{
    struct ButterworthTerms
    {
        bool usable = false;
        double cosOmega = 0.0, alpha = 0.0;
    };

    ButterworthTerms getButterworthTerms (float cutoffHz, double sampleRate) noexcept
    {
        if (! (cutoffHz > 0.0f) || ! isUsableRate (sampleRate))
            return {};

        const auto fc = std::max (1.0, std::min (static_cast<double> (cutoffHz), 0.46 * sampleRate / 2.0));
        const auto omega = twoPi * fc / sampleRate;

        // Below a few hertz of sample rate even 1 Hz sits past Nyquist.
        if (! std::isfinite (omega) || omega >= juce::MathConstants<double>::pi)
            return {};

        return { true, std::cos (omega), std::sin (omega) * 0.70710677 };
    }
} // namespace

void HeuristicTempoDetector::Biquad::setHighPass (float cutoffHz, double sampleRate) noexcept
{
    const auto terms = getButterworthTerms (cutoffHz, sampleRate);

    if (! terms.usable)
    {
        setBypassed();
        return;
    }

    const auto a0 = 1.0 + terms.alpha;
    b0 = static_cast<float> ((1.0 + terms.cosOmega) * 0.5 / a0);
    b1 = static_cast<float> (-(1.0 + terms.cosOmega) / a0);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * terms.cosOmega / a0);
    a2 = static_cast<float> ((1.0 - terms.alpha) / a0);
}

void HeuristicTempoDetector::Biquad::setLowPass (float cutoffHz, double sampleRate) noexcept
{
    const auto terms = getButterworthTerms (cutoffHz, sampleRate);

    if (! terms.usable)
    {
        setBypassed();
        return;
    }

    const auto a0 = 1.0 + terms.alpha;
    b0 = static_cast<float> ((1.0 - terms.cosOmega) * 0.5 / a0);
    b1 = static_cast<float> ((1.0 - terms.cosOmega) / a0);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * terms.cosOmega / a0);
    a2 = static_cast<float> ((1.0 - terms.alpha) / a0);
}

//==============================================================================
HeuristicTempoDetector::HeuristicTempoDetector()
{
    for (int n = 0; n < sampleRingSize; ++n)
        hannWindow[static_cast<size_t> (n)] = getHannWindowValue (n);

    prepare (44100.0, 512, 2);
}

HeuristicTempoDetector::~HeuristicTempoDetector() = default;

void HeuristicTempoDetector::prepare (double newSampleRate, int, int newNumChannels)
{
    sampleRate = isUsableRate (newSampleRate) ? newSampleRate : referenceSampleRate;
    numChannels = std::clamp (newNumChannels, 0, maxAnalyzedChannels);
    hopSamples = getHopSamplesForSampleRate (sampleRate);
    hopSeconds = hopSamples / sampleRate;
    fastEnvelopeCoefficient = computeOnePoleCoefficient (140.0f, sampleRate);
    slowEnvelopeCoefficient = computeOnePoleCoefficient (10.0f, sampleRate);

    filtersNeedUpdate = true;
    updateTempoAnalysisFilterCoefficients();
    reset();
}

void HeuristicTempoDetector::reset()
{
    sampleRing.fill (0.0f);
    sampleWriteIndex = sampleFill = 0;
    rises.fill (1.0f);
    spectrumMagnitudes.fill (0.0f);
    previousSpectrumLevels.fill (1.0f);
    spectralLevel = 0.0f;
    previousMagnitudes.fill (0.0f);
    onsetBreadth = 0.0f;

    odfHistory.fill (0.0f);
    odfWriteIndex = odfFill = 0;
    fluxMean = 0.0f;
    fluxDeviation = initialFluxDeviation;

    highPass.reset();
    lowPass.reset();
    hopCountdown = hopSamples;
    hopStartPending = true;
    hopStartSeconds = 0.0;
    hopCandidate = lastHopCandidate = heldCandidate = {};
    heldWindowEndSeconds = 0.0;
    recentFlux.fill (0.0f);
    lastFlux = 0.0f;
    lastFrameLeap = 0.0f;

    candidateCount = 0;
    std::fill (std::begin (candidates), std::end (candidates), TempoCandidate {});
    intervalRing.fill (0.0);
    intervalWriteIndex = intervalFill = 0;
    reportedBpm = reportedConfidence = 0.0f;
    pendingBpm = 0.0f;
    pendingCount = 0;
    framesSinceEstimate = 0;

    nextExpectedBeatSeconds = -1.0;
    lastAcceptedBeatSeconds = -1.0;
    fastEnvelope = slowEnvelope = previousFastEnvelope = 0.0f;
    previousOnset = previousThreshold = 0.0f;
    onsetMean = 0.0f;
    onsetDeviation = initialOnsetDeviation;
    aboveThreshold = false;
}

void HeuristicTempoDetector::setTempoAnalysisFilterSettings (bool shouldCutLows, float requestedLowCutHz,
                                                             bool shouldCutHighs, float requestedHighCutHz)
{
    // A missing value falls back to the widest band.
    lowCutEnabled = shouldCutLows;
    lowCutHz = std::isnan (requestedLowCutHz) ? minLowCutHz : std::clamp (requestedLowCutHz, minLowCutHz, maxLowCutHz);
    highCutEnabled = shouldCutHighs;
    highCutHz = std::isnan (requestedHighCutHz) ? maxHighCutHz : std::clamp (requestedHighCutHz, minHighCutHz, maxHighCutHz);
}

void HeuristicTempoDetector::setSpectralLiftSettings (bool enabled, int octaves, float weight)
{
    spectralLiftEnabled = enabled;
    spectralLiftOctaves = octaves < 2 ? 1 : 2;
    spectralLiftWeight = std::isnan (weight) ? 0.0f : std::clamp (weight, 0.0f, 0.5f);
}

void HeuristicTempoDetector::setPreferredTempoRange (double minBpm, double maxBpm)
{
    // Anything but a usable range means no preference.
    const auto usable = std::isfinite (minBpm) && std::isfinite (maxBpm) && minBpm > 0.0 && maxBpm > minBpm;
    preferredMinBpm.store (usable ? minBpm : 0.0);
    preferredMaxBpm.store (usable ? maxBpm : 0.0);
}

TempoCandidate HeuristicTempoDetector::getTempoCandidate (int index) const noexcept
{
    return index >= 0 && index < candidateCount ? candidates[index] : TempoCandidate {};
}

//==============================================================================
float HeuristicTempoDetector::computeOnePoleCoefficient (float cutoffHz, double rate) noexcept
{
    if (! (cutoffHz > 0.0f) || ! (rate > 0.0))
        return 1.0f;

    return static_cast<float> (1.0 - std::exp (-twoPi * cutoffHz / rate));
}

float HeuristicTempoDetector::getHannWindowValue (int n) noexcept
{
    return static_cast<float> (0.5 - 0.5 * std::cos (twoPi * n / (sampleRingSize - 1)));
}

float HeuristicTempoDetector::getTempoPrior (float bpm) noexcept
{
    if (bpm >= 82.0f && bpm <= 150.0f)
        return 1.08f;

    if ((bpm >= 68.0f && bpm < 82.0f) || (bpm > 150.0f && bpm <= 180.0f))
        return 1.0f;

    return 0.82f;
}

int HeuristicTempoDetector::getHopSamplesForSampleRate (double rate) noexcept
{
    // Every time constant counted in frames (the history, the lag range, the
    // normaliser rates) then means the same at every sample rate.
    if (! isUsableRate (rate))
        return referenceHopSamples;

    const auto hop = std::round (referenceHopSamples * rate / referenceSampleRate);
    return static_cast<int> (std::clamp (hop, 1.0, static_cast<double> (sampleRingSize)));
}

//==============================================================================
// Input conditioning and onset detection

void HeuristicTempoDetector::updateTempoAnalysisFilterCoefficients() noexcept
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

float HeuristicTempoDetector::processTempoAnalysisFilters (float x) noexcept
{
    if (appliedLowCutEnabled)
        x = highPass.process (x);

    if (appliedHighCutEnabled)
        x = lowPass.process (x);

    return x;
}

void HeuristicTempoDetector::pushMonoSample (float x) noexcept
{
    sampleRing[static_cast<size_t> (sampleWriteIndex)] = x;
    sampleWriteIndex = (sampleWriteIndex + 1) % sampleRingSize;
    sampleFill = std::min (sampleFill + 1, sampleRingSize);
}

void HeuristicTempoDetector::computeMagnitudeSpectrum() noexcept
{
    fft.forward();
    const auto* bins = fft.getSpectrum();

    for (int k = 0; k <= spectrumBins; ++k)
        spectrumMagnitudes[static_cast<size_t> (k)] = std::abs (bins[k]);
}

float HeuristicTempoDetector::computePositiveSpectralFlux() noexcept
{
    const auto oldest = sampleFill < sampleRingSize ? 0 : sampleWriteIndex;
    const auto firstRun = sampleRingSize - oldest;

    auto* windowed = fft.getInput();

    for (int i = 0; i < firstRun; ++i)
        windowed[i] = sampleRing[static_cast<size_t> (oldest + i)] * hannWindow[static_cast<size_t> (i)];

    for (int i = firstRun; i < sampleRingSize; ++i)
        windowed[i] = sampleRing[static_cast<size_t> (i - firstRun)] * hannWindow[static_cast<size_t> (i)];

    computeMagnitudeSpectrum();

    // The flux sums the rises of the log levels log (1 + 0.01 |X(k)|), so
    // quiet onsets count as much as loud ones. A sum of logs is the log of a
    // product: the rises (as ratios of at least 1) are multiplied up in groups
    // small enough never to overflow a double, which spares a logarithm per bin.
    for (int k = 0; k < spectrumBins; ++k)
    {
        const auto level = 1.0f + 0.01f * spectrumMagnitudes[static_cast<size_t> (k + 1)];
        auto& previous = previousSpectrumLevels[static_cast<size_t> (k)];
        rises[static_cast<size_t> (k)] = std::max (level / previous, 1.0f);
        previous = level;
    }

    // How widely the spectrum rose: a struck sound doubles the magnitude of
    // a wide band of bins at once, a beating or a swell of a few partials
    // moves a few bins by less. Bins 60 dB under the loudest do not count, so
    // the measure is the same at any level.
    const auto loudest = *std::max_element (spectrumMagnitudes.begin() + 1, spectrumMagnitudes.end());
    const auto audible = loudest * 0.001f;
    int risingBins = 0;

    for (int k = 0; k < spectrumBins; ++k)
    {
        const auto magnitude = spectrumMagnitudes[static_cast<size_t> (k + 1)];
        auto& before = previousMagnitudes[static_cast<size_t> (k)];
        risingBins += magnitude > audible && magnitude > minBroadRise * before ? 1 : 0;
        before = magnitude;
    }

    onsetBreadth = static_cast<float> (risingBins) / spectrumBins;
    spectralLevel = static_cast<float> (sumLogsOf (previousSpectrumLevels.data()) / spectrumBins);
    return static_cast<float> (sumLogsOf (rises.data()) / spectrumBins);
}

double HeuristicTempoDetector::sumLogsOf (const float* valuesOfAtLeastOne) noexcept
{
    // Products of 32 values up to about 2 * 10^4 each (the loudest bin the
    // clamped input can make) stay far inside the range of a double.
    constexpr int valuesPerProduct = 32;
    double logSum = 0.0;

    for (int group = 0; group < spectrumBins; group += valuesPerProduct)
    {
        double products[4] { 1.0, 1.0, 1.0, 1.0 };

        for (int k = group; k < group + valuesPerProduct; k += 4)
            for (int lane = 0; lane < 4; ++lane)
                products[lane] *= valuesOfAtLeastOne[k + lane];

        logSum += std::log ((products[0] * products[1]) * (products[2] * products[3]));
    }

    return logSum;
}

void HeuristicTempoDetector::pushOdfValue (float value) noexcept
{
    odfHistory[static_cast<size_t> (odfWriteIndex)] = value;
    odfWriteIndex = (odfWriteIndex + 1) % odfHistorySize;
    odfFill = std::min (odfFill + 1, odfHistorySize);
}

bool HeuristicTempoDetector::processAnalysisFrame() noexcept
{
    if (sampleFill < sampleRingSize)
        return false;

    const auto flux = computePositiveSpectralFlux();
    lastFlux = flux;

    // Started from zero, the mean would take a second to rise to the level of
    // a steady sound and call all of that second onsets; the first frame sets it.
    if (odfFill == 0)
        fluxMean = flux;

    fluxMean += (flux - fluxMean) * fluxMeanRate;
    fluxDeviation += (std::abs (flux - fluxMean) - fluxDeviation) * fluxDeviationRate;

    // The normaliser alone would blow the faint, slow ripple of a held tone, a
    // chord or a tremolo up into full-height (and periodic) onsets. A struck
    // sound raises the log spectrum by tens of percent of its level within one
    // hop; a swell or a beating by a few. Only what stands out of the running
    // mean by more than that counts as an onset.
    const auto excess = flux - fluxMean - minOnsetRiseOfLevel * spectralLevel;
    pushOdfValue (std::clamp (excess / std::max (4.0f * fluxDeviation, 0.00001f), 0.0f, 1.0f));
    return true;
}

float HeuristicTempoDetector::getOdfOldestToNewest (int i) const noexcept
{
    return getHistoryOldestToNewest (odfHistory, odfFill, odfWriteIndex, i);
}

float HeuristicTempoDetector::getHistoryOldestToNewest (const OdfHistory& history, int fill, int writeIndex, int i) noexcept
{
    fill = std::clamp (fill, 0, odfHistorySize);

    if (i < 0 || i >= fill)
        return 0.0f;

    const auto slot = fill < odfHistorySize ? i : (((writeIndex % odfHistorySize) + odfHistorySize) % odfHistorySize + i) % odfHistorySize;
    return history[static_cast<size_t> (slot)];
}

//==============================================================================
// Tempo estimation

void HeuristicTempoDetector::loadHistory (const OdfHistory& history, int fill, int writeIndex, float mean) noexcept
{
    loadedCount = std::clamp (fill, 0, odfHistorySize);

    energyPrefix[0] = 0.0;

    for (int i = 0; i < loadedCount; ++i)
    {
        const auto centred = getHistoryOldestToNewest (history, fill, writeIndex, i) - mean;
        centredHistory[static_cast<size_t> (i)] = centred;
        energyPrefix[static_cast<size_t> (i + 1)] = energyPrefix[static_cast<size_t> (i)] + static_cast<double> (centred) * centred;
    }

    cachedScoresFrom = 1;
    cachedScoresTo = 0;
}

void HeuristicTempoDetector::cacheLoadedScores (int firstLag, int lastLag) noexcept
{
    cachedScoresFrom = 1;
    cachedScoresTo = 0;
    firstLag = std::max (1, firstLag);
    lastLag = std::min (loadedCount - 1, lastLag);

    for (int lag = firstLag; lag <= lastLag; ++lag)
        cachedScores[static_cast<size_t> (lag)] = computeLoadedScore (lag);

    cachedScoresFrom = firstLag;
    cachedScoresTo = lastLag;
}

float HeuristicTempoDetector::getLoadedScore (int lag) const noexcept
{
    if (lag >= cachedScoresFrom && lag <= cachedScoresTo)
        return cachedScores[static_cast<size_t> (lag)];

    return computeLoadedScore (lag);
}

float HeuristicTempoDetector::computeLoadedScore (int lag) const noexcept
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

float HeuristicTempoDetector::getAutocorrelationScoreForHistory (int lag, float mean, const OdfHistory& history,
                                                                 int fill, int writeIndex) noexcept
{
    loadHistory (history, fill, writeIndex, mean);
    return getLoadedScore (lag);
}

float HeuristicTempoDetector::getAutocorrelationScoreForLag (int lag, float mean) noexcept
{
    loadOwnHistory (mean);
    return getLoadedScore (lag);
}

double HeuristicTempoDetector::refineLoadedLag (int lag) const noexcept
{
    if (lag < 2 || lag >= loadedCount - 2)
        return lag;

    const double left = getLoadedScore (lag - 1);
    const double middle = getLoadedScore (lag);
    const double right = getLoadedScore (lag + 1);
    const auto curvature = left - 2.0 * middle + right;

    if (std::abs (curvature) <= 0.000001)
        return lag;

    return lag + std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5);
}

double HeuristicTempoDetector::refineLagWithParabolicInterpolationForHistory (int lag, float mean, const OdfHistory& history,
                                                                              int fill, int writeIndex) noexcept
{
    loadHistory (history, fill, writeIndex, mean);
    return refineLoadedLag (lag);
}

double HeuristicTempoDetector::refineLagWithParabolicInterpolation (int lag, float mean) noexcept
{
    loadOwnHistory (mean);
    return refineLoadedLag (lag);
}

void HeuristicTempoDetector::applyLoadedOctaveCorrection (TempoEstimate& estimate) const noexcept
{
    const auto lag = estimate.lag;
    const auto n = loadedCount;

    // How well the tempo an octave down (double lag) or up (half lag) fits.
    auto octaveScore = [this] (int octaveLag)
    {
        const auto bpm = lagToBpm (octaveLag);
        return isTempoInRange (bpm) ? getLoadedScore (octaveLag) * getTempoPrior (static_cast<float> (bpm)) : 0.0f;
    };

    const auto doubleLagScore = lag >= 1 && 2 * lag < n - 1 ? octaveScore (2 * lag) : 0.0f;
    const auto halfLagScore = lag >= 4 && lag / 2 < n - 1 ? octaveScore (lag / 2) : 0.0f;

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

float HeuristicTempoDetector::getLoadedMetricalSupport (int lag) const noexcept
{
    // A beat's period recurs at two beats and at four, a bar of common time;
    // a dotted period (a beat and a half) meets the bar at neither. Whole
    // multiples of a lag rounded to frames drift off the true ones, so each is
    // taken from the refined lag, give or take a frame.
    const auto refinedLag = refineLoadedLag (lag);
    auto support = getLoadedScore (lag);

    for (const auto multiple : { 2.0, 4.0 })
    {
        const auto centre = static_cast<int> (std::lround (multiple * refinedLag));
        support += std::max ({ getLoadedScore (centre - 1), getLoadedScore (centre), getLoadedScore (centre + 1) });
    }

    return support;
}

void HeuristicTempoDetector::applyLoadedDottedCorrection (TempoEstimate& estimate) const noexcept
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
        return lag >= 2 && isTempoInRange (bpm) ? getLoadedScore (lag) * getTempoPrior (static_cast<float> (bpm)) : 0.0f;
    };

    auto bestLag = estimate.lag;
    auto bestSupport = getLoadedMetricalSupport (estimate.lag);
    auto bestScore = estimate.score;

    for (const auto ratio : { 2.0 / 3.0, 4.0 / 3.0 })
    {
        const auto lag = static_cast<int> (std::lround (ratio * estimate.lag));
        const auto score = weightedScore (lag);
        const auto support = getLoadedMetricalSupport (lag);

        if (score >= dottedLagScoreRatio * estimate.score && support > bestSupport)
        {
            bestLag = lag;
            bestSupport = support;
            bestScore = score;
        }
    }

    if (bestLag == estimate.lag)
        return;

    const auto refinedLag = refineLoadedLag (bestLag);
    estimate = { true, bestLag, refinedLag, static_cast<float> (lagToBpm (refinedLag)), 0.0f, bestScore };
}

void HeuristicTempoDetector::applyOctaveCorrectionForHistory (TempoEstimate& estimate, const OdfHistory& history,
                                                              int fill, int writeIndex) noexcept
{
    double sum = 0.0;
    const auto n = std::clamp (fill, 0, odfHistorySize);

    for (int i = 0; i < n; ++i)
        sum += getHistoryOldestToNewest (history, fill, writeIndex, i);

    loadHistory (history, fill, writeIndex, n > 0 ? static_cast<float> (sum / n) : 0.0f);
    applyLoadedOctaveCorrection (estimate);
}

void HeuristicTempoDetector::applyOctaveCorrection (TempoEstimate& estimate) noexcept
{
    applyOctaveCorrectionForHistory (estimate, odfHistory, odfFill, odfWriteIndex);
}

void HeuristicTempoDetector::insertTempoCandidate (const TempoCandidate& candidate) noexcept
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

void HeuristicTempoDetector::updateLoadedCandidates (int minLag, int maxLag) noexcept
{
    candidateCount = 0;
    std::fill (std::begin (candidates), std::end (candidates), TempoCandidate {});

    for (int lag = std::max (1, minLag); lag <= maxLag; ++lag)
    {
        const auto score = getLoadedScore (lag);
        const auto before = lag < 2 ? 0.0f : getLoadedScore (lag - 1);
        const auto after = lag + 1 >= loadedCount ? 0.0f : getLoadedScore (lag + 1);

        if (! (score > 0.0f) || before > score || after > score)
            continue;

        const auto bpm = static_cast<float> (lagToBpm (lag));
        const auto weighted = score * getTempoPrior (bpm);

        if (weighted >= minCandidateScore)
            insertTempoCandidate ({ true, bpm, weighted });
    }
}

void HeuristicTempoDetector::updateTempoCandidateDiagnostics (float mean, int minLag, int maxLag) noexcept
{
    loadOwnHistory (mean);
    updateLoadedCandidates (minLag, maxLag);
}

HeuristicTempoDetector::TempoEstimate HeuristicTempoDetector::estimateTempoForHistory (const OdfHistory& history,
                                                                                       int fill, int writeIndex) noexcept
{
    TempoEstimate estimate;
    const auto n = std::clamp (fill, 0, odfHistorySize);

    if (n < minOdfValuesForEstimate || ! (hopSeconds > 0.0))
        return estimate;

    double sum = 0.0;

    for (int i = 0; i < n; ++i)
        sum += getHistoryOldestToNewest (history, fill, writeIndex, i);

    loadHistory (history, fill, writeIndex, static_cast<float> (sum / n));

    // Lags of the 55..210 BPM range; the bounds are limited before the
    // conversion so that an absurd hop cannot overflow them.
    auto minLag = static_cast<int> (std::min (std::floor (60.0 / (maxTempoBpm * hopSeconds)), 1.0e6));
    minLag = minLag < 3 ? 2 : minLag;
    const auto maxLag = static_cast<int> (std::min (std::ceil (60.0 / (minTempoBpm * hopSeconds)), static_cast<double> (n - 2)));

    // Every score the scan, the candidate peaks and the refinement look at.
    cacheLoadedScores (minLag - 1, maxLag + 1);
    updateLoadedCandidates (minLag, maxLag);

    int bestLag = 0;
    float bestWeighted = 0.0f;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const auto weighted = getLoadedScore (lag) * getTempoPrior (static_cast<float> (lagToBpm (lag)));

        if (weighted > bestWeighted)
        {
            bestLag = lag;
            bestWeighted = weighted;
        }
    }

    if (bestLag > 0 && bestWeighted >= minWeightedScore)
    {
        const auto refinedLag = refineLoadedLag (bestLag);
        estimate = { true, bestLag, refinedLag, static_cast<float> (lagToBpm (refinedLag)), 0.0f, bestWeighted };
        applyLoadedDottedCorrection (estimate);
        applyLoadedOctaveCorrection (estimate);
    }

    // Longer histories make the same correlation more trustworthy.
    const auto historyWeight = 0.55f + 0.45f * std::min (1.0f, static_cast<float> (n - minOdfValuesForEstimate) / 416.0f);
    estimate.confidence = clampUnit (historyWeight * (estimate.score - minWeightedScore) / 0.34f);
    estimate.valid = estimate.confidence >= minEstimateConfidence;
    return estimate;
}

HeuristicTempoDetector::TempoEstimate HeuristicTempoDetector::estimateTempo() noexcept
{
    return estimateTempoForHistory (odfHistory, odfFill, odfWriteIndex);
}

//==============================================================================
// Reported tempo

void HeuristicTempoDetector::pushTempoCandidateInterval (double seconds) noexcept
{
    if (! (seconds > 0.0) || ! std::isfinite (seconds))
        return;

    intervalRing[static_cast<size_t> (intervalWriteIndex)] = seconds;
    intervalWriteIndex = (intervalWriteIndex + 1) % tempoIntervalRingSize;
    intervalFill = std::min (intervalFill + 1, tempoIntervalRingSize);
}

float HeuristicTempoDetector::getTempoMedianBpm() const noexcept
{
    if (intervalFill <= 0)
        return 0.0f;

    auto sorted = intervalRing;
    std::sort (sorted.begin(), sorted.begin() + intervalFill);

    // For an even count the upper of the two middle intervals.
    const auto median = sorted[static_cast<size_t> (intervalFill / 2)];
    return median > 0.0 ? static_cast<float> (60.0 / median) : 0.0f;
}

bool HeuristicTempoDetector::updateReportedTempo (const TempoEstimate& estimate) noexcept
{
    if (! estimate.valid)
        return false;

    pushTempoCandidateInterval (estimate.refinedLag * hopSeconds);
    const auto medianBpm = getTempoMedianBpm();

    if (! (medianBpm > 0.0f))
        return false;

    auto takeTempo = [&]
    {
        reportedBpm = medianBpm;
        reportedConfidence = clampUnit (estimate.confidence);
        pendingBpm = 0.0f;
        pendingCount = 0;
        restartBeatGrid();
    };

    if (! (reportedBpm > 0.0f))
    {
        takeTempo();
        return true;
    }

    const auto change = std::abs (static_cast<double> (medianBpm) - reportedBpm) / reportedBpm;

    if (change <= trackingTolerance)
    {
        const auto rate = change <= closeTrackingTolerance ? 0.2f : 0.14f;
        reportedBpm = medianBpm;
        reportedConfidence = clampUnit (reportedConfidence + (estimate.confidence - reportedConfidence) * rate);
        pendingBpm = 0.0f;
        pendingCount = 0;
        return true;
    }

    // A jump: believe it at once only from a confident estimate, otherwise
    // after it has been seen consistently four times in a row.
    const auto confirmsPending = pendingBpm > 0.0f
                                 && std::abs (static_cast<double> (medianBpm) - pendingBpm) / pendingBpm <= pendingJumpTolerance;
    pendingCount = confirmsPending ? pendingCount + 1 : 1;
    pendingBpm = medianBpm;

    if (pendingCount <= maxRefusedJumps && estimate.confidence < confidentEstimate)
    {
        reportedConfidence = std::max (0.0f, reportedConfidence - refusedJumpConfidencePenalty);
        return false;
    }

    takeTempo();
    return true;
}

//==============================================================================
// Beat pulses

bool HeuristicTempoDetector::isNearExpectedBeat (double t, double period) const noexcept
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

HeuristicTempoDetector::Sensitivity HeuristicTempoDetector::getPulseSensitivity (double t) const noexcept
{
    constexpr Sensitivity normal { 3.4f, 0.18f, 0.002f, 0.00012f };
    constexpr Sensitivity nearBeat { 1.75f, 0.081f, 0.00045f, 0.000045f };

    if (reportedBpm > 0.0f && isNearExpectedBeat (t, 60.0 / reportedBpm))
        return nearBeat;

    return normal;
}

HeuristicTempoDetector::PulseCandidate HeuristicTempoDetector::updateMeasuredPulseCandidate (float x, double t, double p) noexcept
{
    PulseCandidate candidate;

    if (! (sampleRate > 0.0))
        return candidate;

    const auto level = std::abs (x);
    fastEnvelope += (level - fastEnvelope) * fastEnvelopeCoefficient;
    slowEnvelope += (fastEnvelope - slowEnvelope) * slowEnvelopeCoefficient;

    const auto onset = 0.65f * std::max (0.0f, fastEnvelope - previousFastEnvelope)
                       + std::max (0.0f, fastEnvelope - slowEnvelope);
    previousFastEnvelope = fastEnvelope;

    onsetMean += (onset - onsetMean) * onsetMeanRate;
    onsetDeviation += (std::abs (onset - onsetMean) - onsetDeviation) * onsetDeviationRate;

    const auto sensitivity = getPulseSensitivity (t);
    const auto threshold = sensitivity.thresholdDeviations * onsetDeviation + onsetMean + sensitivity.thresholdFloor;
    const auto isAbove = onset > threshold;

    if (isAbove && ! aboveThreshold && level > sensitivity.minSampleLevel)
    {
        const auto margin = clampUnit ((onset - threshold) / std::max (4.0f * threshold, 0.0001f));

        if (margin >= sensitivity.minStrength)
        {
            // Where between the previous sample and this one the onset value
            // crossed the (interpolated) threshold.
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
    return candidate;
}

bool HeuristicTempoDetector::shouldAcceptMeasuredPulse (double t, double period) noexcept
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

bool HeuristicTempoDetector::shouldEmitSyntheticPulse (double now, double& beatSeconds) noexcept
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
    nextExpectedBeatSeconds += period;
    return true;
}

//==============================================================================
// Block processing

float HeuristicTempoDetector::mixToMono (const AudioFrame& frame, int sampleIndex, double channelScale) const noexcept
{
    const auto channelCount = std::min (frame.numChannels, maxAnalyzedChannels);
    double sum = 0.0;

    for (int ch = 0; ch < channelCount; ++ch)
    {
        const auto& view = frame.channels[ch];

        if (view.samples != nullptr && sampleIndex < view.numSamples)
        {
            const auto value = view.samples[sampleIndex];

            if (std::isfinite (value))
                sum += value;
        }
    }

    const auto mono = static_cast<float> (sum * channelScale);
    return std::clamp (mono, -maxConditionedMagnitude, maxConditionedMagnitude);
}

void HeuristicTempoDetector::followSampleRate (double frameSampleRate) noexcept
{
    if (! isUsableRate (frameSampleRate) || frameSampleRate == sampleRate)
        return;

    sampleRate = frameSampleRate;
    hopSamples = getHopSamplesForSampleRate (sampleRate);
    hopCountdown = std::min (hopCountdown, hopSamples);
    hopSeconds = hopSamples / sampleRate;
    fastEnvelopeCoefficient = computeOnePoleCoefficient (140.0f, sampleRate);
    slowEnvelopeCoefficient = computeOnePoleCoefficient (10.0f, sampleRate);
    filtersNeedUpdate = true;
}

bool HeuristicTempoDetector::runAnalysisFrame() noexcept
{
    if (! processAnalysisFrame())
        return false;

    if (++framesSinceEstimate < framesPerEstimate)
        return true;

    framesSinceEstimate = 0;
    const auto estimate = estimateTempo();

    if (estimate.valid)
        updateReportedTempo (estimate);

    return true;
}

void HeuristicTempoDetector::keepStrongerCandidate (const PulseCandidate& candidate) noexcept
{
    if (candidate.found && (! hopCandidate.found || candidate.strength > hopCandidate.strength))
        hopCandidate = candidate;
}

float HeuristicTempoDetector::takeSpectralLeap (bool frameMade) noexcept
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

bool HeuristicTempoDetector::holdCandidateInBeatWindow (const PulseCandidate& candidate, double period) noexcept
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

TempoDetectorOutput HeuristicTempoDetector::makeMeasuredBeat (const PulseCandidate& candidate) const noexcept
{
    TempoDetectorOutput beat;
    beat.beatDetected = beat.beatMeasured = true;
    beat.beatSamplePosition = candidate.samplePosition;
    beat.hopSamples = hopSamples;
    beat.beatTimestampKind = TempoTimestampSource::MeasuredSample;
    beat.beatStrength = clampUnit (candidate.strength);
    return beat;
}

TempoDetectorOutput HeuristicTempoDetector::decideBeatOfHop (bool frameMade) noexcept
{
    TempoDetectorOutput beat;
    auto candidate = std::exchange (lastHopCandidate, std::exchange (hopCandidate, PulseCandidate {}));
    candidate.spectralLeap = takeSpectralLeap (frameMade);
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

namespace
{
    // Which of the beats decided within one block the block reports: a
    // measured beat before a grid beat before a refused candidate. Beats are
    // at least 0.45 of a period apart, so a block holds more than one only
    // when it is longer than that.
    int getBeatRank (const TempoDetectorOutput& beat) noexcept
    {
        if (! beat.beatDetected)
            return 0;

        if (! beat.beatMeasured)
            return 1;

        return beat.beatTimestampKind == TempoTimestampSource::MeasuredSample ? 3 : 2;
    }

    void reportBeat (const TempoDetectorOutput& beat, TempoDetectorOutput& output) noexcept
    {
        const auto rank = getBeatRank (beat);
        const auto reportedRank = getBeatRank (output);

        if (rank > reportedRank || (rank == 1 && reportedRank == 1 && beat.beatStrength > output.beatStrength))
            output = beat;
    }
} // namespace

TempoDetectorOutput HeuristicTempoDetector::process (const AudioFrame& frame, AnalysisState&,
                                                     double blockStartSeconds, double blockStartSamples)
{
    TempoDetectorOutput output;

    if (frame.numChannels > 0 && frame.numSamples > 0)
    {
        followSampleRate (frame.sampleRate);
        updateTempoAnalysisFilterCoefficients();

        const auto channelScale = 1.0 / std::min (frame.numChannels, maxAnalyzedChannels);
        const auto secondsPerSample = 1.0 / sampleRate;

        for (int i = 0; i < frame.numSamples; ++i)
        {
            const auto t = blockStartSeconds + i * secondsPerSample;

            if (std::exchange (hopStartPending, false))
                hopStartSeconds = t;

            const auto x = processTempoAnalysisFilters (mixToMono (frame, i, channelScale));
            pushMonoSample (x);
            keepStrongerCandidate (updateMeasuredPulseCandidate (x, t, blockStartSamples + i));

            if (--hopCountdown <= 0)
            {
                hopCountdown = hopSamples;
                hopStartPending = true;
                const auto frameMade = runAnalysisFrame();

                if (frameMade && onsetRecorder != nullptr)
                    onsetRecorder->addOnsetFrame (getOdfOldestToNewest (odfFill - 1), onsetBreadth, t);

                reportBeat (decideBeatOfHop (frameMade), output);
            }
        }
    }

    // The tempo stands even for a block without samples, so a reader of the
    // last output never sees it drop out for one block.
    output.periodicityBpm = reportedBpm;
    output.periodicityConfidence = reportedConfidence;
    output.candidateCount = candidateCount;
    std::copy (std::begin (candidates), std::end (candidates), std::begin (output.candidates));
    return output;
}

} // namespace tonlark
