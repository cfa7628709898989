#pragma once

#include "analysis/core/Biquad.h"
#include "analysis/core/RealFft.h"

#include <algorithm>
#include <array>

namespace tonlark
{

// The first stage of tempo detection: the onset detection function.
//
// Every sample (already mixed to mono) is band-limited by the user's low and
// high cut and kept in a 2048-sample ring. Every hop a windowed magnitude
// spectrum yields one onset value: the positive log-spectral flux, normalised
// against its running mean and deviation and counted only where it stands
// out of the spectrum's own level (a struck sound, not the ripple of a held
// one). The last 512 onset values are kept, oldest first on reading, for the
// periodicity estimation.
class TempoOnsetFunction
{
public:
    static constexpr int sampleRingSize = 2048;
    static constexpr int fftOrder = 11;
    static constexpr int spectrumBins = sampleRingSize / 2;
    static constexpr int historySize = 512;

    using History = std::array<float, historySize>;

    // The band-limiting filters' sections.
    using Biquad = tonlark::Biquad;

    TempoOnsetFunction();

    // A new sample rate recomputes the filters before the next sample; the
    // ring, the spectrum and the history are kept (see reset).
    void setSampleRate (double newSampleRate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }
    void reset() noexcept;

    //==============================================================================
    // Band-limiting filters.
    void setTempoAnalysisFilterSettings (bool lowCutEnabled, float lowCutHz, bool highCutEnabled, float highCutHz) noexcept;
    bool isLowCutEnabled() const noexcept { return lowCutEnabled; }
    float getLowCutHz() const noexcept { return lowCutHz; }
    bool isHighCutEnabled() const noexcept { return highCutEnabled; }
    float getHighCutHz() const noexcept { return highCutHz; }
    void updateTempoAnalysisFilterCoefficients() noexcept;
    float processTempoAnalysisFilters (float x) noexcept;
    void processTempoAnalysisFilters (float* samples, int count) noexcept; // in place

    //==============================================================================
    // Onset values.
    void pushMonoSample (float x) noexcept;
    void pushMonoSamples (const float* samples, int count) noexcept;
    float computePositiveSpectralFlux() noexcept;
    bool processAnalysisFrame() noexcept; // false until the ring is full
    void pushOdfValue (float value) noexcept;

    int getOdfFill() const noexcept { return odfFill; }
    int getOdfWriteIndex() const noexcept { return odfWriteIndex; }
    const History& getOdfHistory() const noexcept { return odfHistory; }
    float getOdfOldestToNewest (int i) const noexcept;
    float getNewestOdfValue() const noexcept { return getOdfOldestToNewest (odfFill - 1); }
    // The newest onset value as the whole-file analysis weighs it (its mean
    // not settled to the frames after the first).
    float getNewestWholeFileOnsetValue() const noexcept { return wholeFileOnsetValue; }
    // Inline: the periodicity estimation reads the whole history through it
    // at every estimate.
    static float getHistoryOldestToNewest (const History& history, int fill, int writeIndex, int i) noexcept
    {
        fill = std::clamp (fill, 0, historySize);

        if (i < 0 || i >= fill)
            return 0.0f;

        const auto slot = fill < historySize ? i : (((writeIndex % historySize) + historySize) % historySize + i) % historySize;
        return history[static_cast<size_t> (slot)];
    }

    // The last spectrum and what it says about the frame.
    float getSpectrumMagnitude (int bin) const noexcept { return bin >= 0 && bin <= spectrumBins ? spectrumMagnitudes[static_cast<size_t> (bin)] : 0.0f; }
    float getSpectralLevel() const noexcept { return spectralLevel; }
    float getOnsetBreadth() const noexcept { return onsetBreadth; } // share of bins whose magnitude doubled
    // Of the frame two before the newest: the share of its sounding band
    // that leapt as a struck sound does, where the sound did not grow on
    // after it (0 otherwise). A kick or a bass note is narrow but struck.
    float getSettledStrikeShare() const noexcept { return settledStrikeShare; }

    // The recent onsets' strength times breadth (0..1): about 0.5 for drums,
    // under 0.1 for a tremolo, a swell or a naive square wave's aliasing.
    // The running average weighs only the onsets heard so far (the weight they
    // have had in it), so the first few tell what the sound is like instead
    // of being diluted by the silence before them.
    float getOnsetEvidence() const noexcept
    {
        return onsetEvidenceWeight > 0.0f ? onsetEvidence / onsetEvidenceWeight : 0.0f;
    }

    // How far the flux leaps over the frames just before, as a share of the
    // spectrum's level; taken once per hop (frameMade: a frame ran in it).
    float takeSpectralLeap (bool frameMade) noexcept;

    static float getHannWindowValue (int n) noexcept;

private:
    void computeMagnitudeSpectrum() noexcept;
    float getLoudestMagnitude() const noexcept;
    static double sumLogsOf (const float* valuesOfAtLeastOne) noexcept;

    double sampleRate = 44100.0;

    bool lowCutEnabled = false, highCutEnabled = false;
    float lowCutHz = 20.0f, highCutHz = 20000.0f;
    bool appliedLowCutEnabled = false, appliedHighCutEnabled = false;
    float appliedLowCutHz = 0.0f, appliedHighCutHz = 0.0f;
    bool filtersNeedUpdate = true;
    Biquad highPass, lowPass;

    std::array<float, sampleRingSize> sampleRing {};
    int sampleWriteIndex = 0;
    int sampleFill = 0;

    // The 2048-point real spectrum of the windowed ring.
    RealFft<float> fft { fftOrder };
    std::array<float, sampleRingSize> hannWindow {};
    std::array<float, spectrumBins> rises {}; // each bin's rise of level in the last frame
    std::array<float, spectrumBins + 1> spectrumMagnitudes {};
    std::array<float, spectrumBins> previousSpectrumLevels {}; // 1 + 0.01 |X(k)| of the last frame
    std::array<float, spectrumBins> previousMagnitudes {};
    float spectralLevel = 0.0f; // mean log level of the last spectrum
    float onsetBreadth = 0.0f;
    float struckShare = 0.0f; // share of the sounding band that leapt as a struck sound does
    float earlierStruckShare = 0.0f; // the last frame's
    float settledStrikeShare = 0.0f; // the one before, where the sound did not grow on after it
    float previousLoudest = 0.0f;
    std::array<float, 2> earlierOnsetValues {}, earlierOnsetBreadths {}; // two frames ago, one frame ago
    float onsetEvidence = 0.0f;
    float onsetEvidenceWeight = 0.0f; // the share of the average the onsets heard so far make up

    History odfHistory {};
    int odfWriteIndex = 0;
    int odfFill = 0;
    float fluxMean = 0.0f;
    float fluxDeviation = 0.001f;
    float wholeFileFluxMean = 0.0f;
    float wholeFileFluxDeviation = 0.001f;
    float wholeFileOnsetValue = 0.0f;

    std::array<float, 3> recentFlux {}; // of the frames before the newest, oldest first
    float lastFlux = 0.0f;
    float lastFrameLeap = 0.0f;
};

} // namespace tonlark
