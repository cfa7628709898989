#pragma once

#include "analysis/AnalysisState.h"
#include "analysis/TempoDetector.h"
#include "analysis/RealFft.h"
#include "analysis/WholeFileTempoAnalyzer.h"

#include <atomic>

#include <array>
#include <complex>
#include <memory>

namespace tonlark
{

// Spectral-flux onsets, autocorrelation tempo and sample-accurate beat pulses.
//
// Every sample is mixed to mono, band-limited and kept in a 2048-sample ring.
// Every hop a windowed magnitude spectrum yields one onset value (positive
// log-spectral flux, normalised against its running mean and deviation); every
// fourth onset value the tempo is re-estimated from the autocorrelation of the
// last 512 of them. In parallel an envelope follower picks beat candidates at
// sample resolution, which are accepted only where they fit the tempo's grid.
//
// The hop is fixed in time whatever the host's block size: blocks of any length
// are cut into the same analysis frames, and the beat decisions are taken once
// per frame, so the audio device's buffer setting changes no result.
class HeuristicTempoDetector final : public ITempoDetector
{
public:
    static constexpr int sampleRingSize = 2048;
    static constexpr int fftOrder = 11;
    static constexpr int spectrumBins = sampleRingSize / 2;
    static constexpr int odfHistorySize = 512;
    static constexpr int tempoIntervalRingSize = 9;
    static constexpr int minOdfValuesForEstimate = 96;
    static constexpr int framesPerEstimate = 4;
    static constexpr float minTempoBpm = 55.0f;
    static constexpr float maxTempoBpm = 210.0f;
    static constexpr int referenceHopSamples = 512; // at the reference rate; about 11.6 ms
    static constexpr double referenceSampleRate = 44100.0;

    using OdfHistory = std::array<float, odfHistorySize>;

    // Second-order section in transposed direct form II.
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x) noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        void reset() noexcept { s1 = s2 = 0.0f; }
        void setBypassed() noexcept;
        void setHighPass (float cutoffHz, double sampleRate) noexcept;
        void setLowPass (float cutoffHz, double sampleRate) noexcept;
    };

    struct TempoEstimate
    {
        bool valid = false;
        int lag = 0;
        double refinedLag = 0.0;
        float bpm = 0.0f;
        float confidence = 0.0f;
        float score = 0.0f;
    };

    // A threshold crossing of the envelope follower, before the grid decides.
    struct PulseCandidate
    {
        bool found = false;
        double seconds = 0.0;
        double samplePosition = 0.0;
        float strength = 0.0f;
        float spectralLeap = 0.0f; // of the flux around it, in shares of the spectrum's level
    };

    HeuristicTempoDetector();
    ~HeuristicTempoDetector() override;

    //==============================================================================
    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void reset() override;
    TempoDetectorOutput process (const AudioFrame& frame, AnalysisState& state,
                                 double blockStartSeconds, double blockStartSamples) override;
    TempoDetectorType getType() const noexcept override { return TempoDetectorType::Heuristic; }
    const char* getName() const noexcept override { return "ClassicAutocorrelationTempoDetector"; }

    void setTempoAnalysisFilterSettings (bool lowCutEnabled, float lowCutHz,
                                         bool highCutEnabled, float highCutHz) override;
    void setSpectralLiftSettings (bool enabled, int octaves, float weight) override;
    void setPreferredTempoRange (double minBpm, double maxBpm) override;
    double getPreferredMinBpm() const noexcept { return preferredMinBpm.load(); }
    double getPreferredMaxBpm() const noexcept { return preferredMaxBpm.load(); }

    // Offline tools only: every onset value is also handed to `recorder`
    // (which allocates), for an analysis of the whole file. nullptr stops it.
    void setOnsetRecorder (WholeFileTempoAnalyzer* recorder) noexcept { onsetRecorder = recorder; }

    //==============================================================================
    // Settings and running state, as last stored.
    bool isLowCutEnabled() const noexcept { return lowCutEnabled; }
    float getLowCutHz() const noexcept { return lowCutHz; }
    bool isHighCutEnabled() const noexcept { return highCutEnabled; }
    float getHighCutHz() const noexcept { return highCutHz; }
    bool isSpectralLiftEnabled() const noexcept { return spectralLiftEnabled; }
    int getSpectralLiftOctaves() const noexcept { return spectralLiftOctaves; }
    float getSpectralLiftWeight() const noexcept { return spectralLiftWeight; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getHopSamples() const noexcept { return hopSamples; }
    double getHopSeconds() const noexcept { return hopSeconds; }
    float getFastEnvelopeCoefficient() const noexcept { return fastEnvelopeCoefficient; }
    float getSlowEnvelopeCoefficient() const noexcept { return slowEnvelopeCoefficient; }

    float getReportedTempoBpm() const noexcept { return reportedBpm; }
    float getReportedTempoConfidence() const noexcept { return reportedConfidence; }
    int getTempoCandidateCount() const noexcept { return candidateCount; }
    TempoCandidate getTempoCandidate (int index) const noexcept;
    double getNextExpectedBeatSeconds() const noexcept { return nextExpectedBeatSeconds; }
    double getLastAcceptedBeatSeconds() const noexcept { return lastAcceptedBeatSeconds; }

    //==============================================================================
    static float computeOnePoleCoefficient (float cutoffHz, double sampleRate) noexcept;
    static float getHannWindowValue (int n) noexcept;
    static float getTempoPrior (float bpm) noexcept;
    static int getHopSamplesForSampleRate (double sampleRate) noexcept;

    // Input conditioning and the onset detection function.
    void updateTempoAnalysisFilterCoefficients() noexcept;
    float processTempoAnalysisFilters (float x) noexcept;
    void pushMonoSample (float x) noexcept;
    float computePositiveSpectralFlux() noexcept;
    float getSpectrumMagnitude (int bin) const noexcept { return bin >= 0 && bin <= spectrumBins ? spectrumMagnitudes[static_cast<size_t> (bin)] : 0.0f; }
    void pushOdfValue (float value) noexcept;
    bool processAnalysisFrame() noexcept;
    int getOdfFill() const noexcept { return odfFill; }
    float getOdfOldestToNewest (int i) const noexcept;
    static float getHistoryOldestToNewest (const OdfHistory& history, int fill, int writeIndex, int i) noexcept;

    // Tempo estimation. The ...ForHistory forms work on any history ring laid
    // out like the detector's own; the others use the detector's history.
    TempoEstimate estimateTempoForHistory (const OdfHistory& history, int fill, int writeIndex) noexcept;
    TempoEstimate estimateTempo() noexcept;
    float getAutocorrelationScoreForHistory (int lag, float mean, const OdfHistory& history, int fill, int writeIndex) noexcept;
    float getAutocorrelationScoreForLag (int lag, float mean) noexcept;
    double refineLagWithParabolicInterpolationForHistory (int lag, float mean, const OdfHistory& history, int fill, int writeIndex) noexcept;
    double refineLagWithParabolicInterpolation (int lag, float mean) noexcept;
    void applyOctaveCorrectionForHistory (TempoEstimate& estimate, const OdfHistory& history, int fill, int writeIndex) noexcept;
    void applyOctaveCorrection (TempoEstimate& estimate) noexcept;
    void updateTempoCandidateDiagnostics (float mean, int minLag, int maxLag) noexcept;

    // The reported tempo: median of recent estimates, guarded against jumps.
    bool updateReportedTempo (const TempoEstimate& estimate) noexcept;
    void pushTempoCandidateInterval (double seconds) noexcept;
    float getTempoMedianBpm() const noexcept;

    // Beat pulses.
    PulseCandidate updateMeasuredPulseCandidate (float x, double timeSeconds, double samplePosition) noexcept;
    bool shouldAcceptMeasuredPulse (double beatSeconds, double beatPeriodSeconds) noexcept;
    bool shouldEmitSyntheticPulse (double nowSeconds, double& beatSeconds) noexcept;

private:
    struct Sensitivity
    {
        float thresholdDeviations, minStrength, minSampleLevel, thresholdFloor;
    };

    float mixToMono (const AudioFrame& frame, int sampleIndex, double channelScale) const noexcept;
    void computeMagnitudeSpectrum() noexcept;
    static double sumLogsOf (const float* valuesOfAtLeastOne) noexcept;
    void followSampleRate (double frameSampleRate) noexcept;
    bool runAnalysisFrame() noexcept;
    void keepStrongerCandidate (const PulseCandidate& candidate) noexcept;
    float takeSpectralLeap (bool frameMade) noexcept;
    bool holdCandidateInBeatWindow (const PulseCandidate& candidate, double period) noexcept;
    TempoDetectorOutput makeMeasuredBeat (const PulseCandidate& candidate) const noexcept;
    TempoDetectorOutput decideBeatOfHop (bool frameMade) noexcept;
    Sensitivity getPulseSensitivity (double timeSeconds) const noexcept;
    bool isNearExpectedBeat (double timeSeconds, double period) const noexcept;
    void restartBeatGrid() noexcept { nextExpectedBeatSeconds = -1.0; }

    // Estimation works on a centred, oldest-first copy of the history.
    void loadHistory (const OdfHistory& history, int fill, int writeIndex, float mean) noexcept;
    void loadOwnHistory (float mean) noexcept { loadHistory (odfHistory, odfFill, odfWriteIndex, mean); }
    void cacheLoadedScores (int firstLag, int lastLag) noexcept;
    float getLoadedScore (int lag) const noexcept;
    float computeLoadedScore (int lag) const noexcept;
    double refineLoadedLag (int lag) const noexcept;
    float getLoadedMetricalSupport (int lag) const noexcept;
    void applyLoadedDottedCorrection (TempoEstimate& estimate) const noexcept;
    void applyLoadedOctaveCorrection (TempoEstimate& estimate) const noexcept;
    void updateLoadedCandidates (int minLag, int maxLag) noexcept;
    void insertTempoCandidate (const TempoCandidate& candidate) noexcept;
    bool isTempoInRange (double bpm) const noexcept { return bpm >= minTempoBpm && bpm <= maxTempoBpm; }
    double lagToBpm (double lag) const noexcept { return 60.0 / (hopSeconds * lag); }

    //==============================================================================
    double sampleRate = 44100.0;
    int numChannels = 0;
    int hopSamples = 512;
    double hopSeconds = 512.0 / 44100.0;
    int hopCountdown = 512;
    bool hopStartPending = true;
    double hopStartSeconds = 0.0; // analysis clock at the first sample of the current hop
    PulseCandidate hopCandidate; // the strongest beat candidate of the current hop
    PulseCandidate lastHopCandidate; // the previous hop's, waiting for this hop's spectrum
    PulseCandidate heldCandidate; // the biggest onset so far in the window around the expected beat
    double heldWindowEndSeconds = 0.0;
    std::array<float, 3> recentFlux {}; // of the frames before the newest, oldest first
    float lastFlux = 0.0f;
    float lastFrameLeap = 0.0f;
    float fastEnvelopeCoefficient = 0.0f;
    float slowEnvelopeCoefficient = 0.0f;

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
    float spectralLevel = 0.0f; // mean log level of the last spectrum
    std::array<float, spectrumBins> previousMagnitudes {};
    float onsetBreadth = 0.0f; // share of the bins that rose clearly in the last frame

    OdfHistory odfHistory {};
    int odfWriteIndex = 0;
    int odfFill = 0;
    float fluxMean = 0.0f;
    float fluxDeviation = 0.001f;

    bool spectralLiftEnabled = false;
    int spectralLiftOctaves = 1;
    float spectralLiftWeight = 0.0f;

    // Estimation scratch: the loaded history (centred) and some of its scores by lag.
    std::array<float, odfHistorySize> centredHistory {};
    std::array<double, odfHistorySize + 1> energyPrefix {}; // running sums of the squares
    int loadedCount = 0;
    std::array<float, odfHistorySize> cachedScores {};
    int cachedScoresFrom = 1, cachedScoresTo = 0;

    TempoCandidate candidates[maxTempoCandidates] {};
    int candidateCount = 0;

    std::array<double, tempoIntervalRingSize> intervalRing {};
    int intervalWriteIndex = 0;
    int intervalFill = 0;

    float reportedBpm = 0.0f;
    float reportedConfidence = 0.0f;
    float pendingBpm = 0.0f;
    int pendingCount = 0;
    int framesSinceEstimate = 0;

    double nextExpectedBeatSeconds = -1.0;
    double lastAcceptedBeatSeconds = -1.0;

    float fastEnvelope = 0.0f, slowEnvelope = 0.0f, previousFastEnvelope = 0.0f;
    float previousOnset = 0.0f, previousThreshold = 0.0f;
    float onsetMean = 0.0f, onsetDeviation = 0.001f;
    bool aboveThreshold = false;

    std::atomic<double> preferredMinBpm { 0.0 }, preferredMaxBpm { 0.0 };
    WholeFileTempoAnalyzer* onsetRecorder = nullptr;
};

} // namespace tonlark
