#pragma once

#include <array>

#include "analysis/core/AnalysisState.h"
#include "analysis/tempo/TempoBeatTracker.h"
#include "analysis/tempo/TempoDetector.h"
#include "analysis/tempo/TempoOnsetFunction.h"
#include "analysis/tempo/TempoPeriodicityEstimator.h"
#include "analysis/tempo/TempoReading.h"
#include "analysis/tempo/WholeFileTempoAnalyzer.h"

#include <array>
#include <atomic>

namespace tonlark
{

// Spectral-flux onsets, autocorrelation tempo and sample-accurate beat pulses,
// in three stages:
//  - TempoOnsetFunction: every sample is mixed to mono, band-limited and kept
//    in a ring; every hop a spectrum yields one onset value;
//  - TempoPeriodicityEstimator and TempoReading: every fourth onset value the
//    tempo is re-estimated from the autocorrelation of the last 512, its
//    metrical level chosen, and the reported tempo steadied over recent
//    estimates;
//  - TempoBeatTracker: an envelope follower picks beat candidates at sample
//    resolution, accepted only where they fit the tempo's grid, the grid
//    bridging gaps.
//
// The hop is fixed in time whatever the host's block size: blocks of any length
// are cut into the same analysis frames, and the beat decisions are taken once
// per frame, so the audio device's buffer setting changes no result.
class HeuristicTempoDetector final : public ITempoDetector
{
public:
    static constexpr int sampleRingSize = TempoOnsetFunction::sampleRingSize;
    static constexpr int spectrumBins = TempoOnsetFunction::spectrumBins;
    static constexpr int odfHistorySize = TempoOnsetFunction::historySize;
    static constexpr int framesPerEstimate = 4;
    static constexpr int referenceHopSamples = 512; // at the reference rate; about 11.6 ms
    static constexpr double referenceSampleRate = 44100.0;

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

    // Stored at once, applied at the start of the next block (so the audio
    // thread may call it too); an unusable pair means no preference.
    void setPreferredTempoRange (double minBpm, double maxBpm) override;
    double getPreferredMinBpm() const noexcept { return preferredMinBpm.load(); }
    double getPreferredMaxBpm() const noexcept { return preferredMaxBpm.load(); }

    // Offline tools only: every onset value is also handed to `recorder`
    // (which allocates), for an analysis of the whole file. nullptr stops it.
    void setOnsetRecorder (WholeFileTempoAnalyzer* recorder) noexcept { onsetRecorder = recorder; }

    //==============================================================================
    // The stages.
    TempoOnsetFunction& getOnsetFunction() noexcept { return onsetFunction; }
    const TempoOnsetFunction& getOnsetFunction() const noexcept { return onsetFunction; }
    TempoPeriodicityEstimator& getPeriodicityEstimator() noexcept { return estimator; }
    const TempoReading& getTempoReading() const noexcept { return reading; }
    TempoBeatTracker& getBeatTracker() noexcept { return beatTracker; }

    // Settings and running state, as last stored.
    bool isLowCutEnabled() const noexcept { return onsetFunction.isLowCutEnabled(); }
    float getLowCutHz() const noexcept { return onsetFunction.getLowCutHz(); }
    bool isHighCutEnabled() const noexcept { return onsetFunction.isHighCutEnabled(); }
    float getHighCutHz() const noexcept { return onsetFunction.getHighCutHz(); }
    bool isSpectralLiftEnabled() const noexcept { return spectralLiftEnabled; }
    int getSpectralLiftOctaves() const noexcept { return spectralLiftOctaves; }
    float getSpectralLiftWeight() const noexcept { return spectralLiftWeight; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getHopSamples() const noexcept { return hopSamples; }
    double getHopSeconds() const noexcept { return hopSeconds; }

    float getReportedTempoBpm() const noexcept { return reading.getBpm(); }
    // The reading's confidence, as far as the onsets are believed to be beats.
    float getReportedTempoConfidence() const noexcept { return reading.getConfidence() * getOnsetBelief(); }
    float getOnsetBelief() const noexcept;
    int getTempoCandidateCount() const noexcept { return estimator.getTempoCandidateCount(); }
    TempoCandidate getTempoCandidate (int index) const noexcept { return estimator.getTempoCandidate (index); }
    int getOdfFill() const noexcept { return onsetFunction.getOdfFill(); }
    float getOdfOldestToNewest (int i) const noexcept { return onsetFunction.getOdfOldestToNewest (i); }
    float getSpectrumMagnitude (int bin) const noexcept { return onsetFunction.getSpectrumMagnitude (bin); }

    static int getHopSamplesForSampleRate (double sampleRate) noexcept;

private:
    void mixToMono (const AudioFrame& frame, int start, int count, double channelScale) noexcept;
    void followSampleRate (double frameSampleRate) noexcept;
    void applyPreferredTempoRange() noexcept;
    bool runAnalysisFrame() noexcept;
    void alignBeatGrid() noexcept;
    float getOnsetEvidenceBelief() const noexcept;

    //==============================================================================
    double sampleRate = 44100.0;
    int numChannels = 0;
    int hopSamples = 512;
    double hopSeconds = 512.0 / 44100.0;
    double newestFrameEndSeconds = 0.0;

    // The grid is put on the rhythm's beat only where one comb of beat
    // positions clearly gathers more onsets than the others.
    static constexpr float minBeatPhaseContrast = 1.3f;
    int hopCountdown = 512;
    bool hopStartPending = true;
    double hopStartSeconds = 0.0; // analysis clock at the first sample of the current hop
    int framesSinceEstimate = 0;

    TempoOnsetFunction onsetFunction;
    // The breadth of each onset frame, in the onset history's own ring layout.
    std::array<float, TempoOnsetFunction::historySize> breadthHistory {};
    // How far the onsets on the rhythm's beat are like drum hits (0..1).
    float beatBelief = 0.0f;
    bool beatsEstablished = false; // the onsets were believed in full for a while during this reading
    double fullBeliefSeconds = 0.0;
    double fullBeatBeliefSeconds = 0.0;
    TempoPeriodicityEstimator estimator;
    TempoReading reading;
    TempoBeatTracker beatTracker;

    bool spectralLiftEnabled = false;
    int spectralLiftOctaves = 1;
    float spectralLiftWeight = 0.0f;

    std::atomic<double> preferredMinBpm { 0.0 }, preferredMaxBpm { 0.0 };
    double appliedMinBpm = 0.0, appliedMaxBpm = 0.0;
    WholeFileTempoAnalyzer* onsetRecorder = nullptr;

    // The conditioned mono samples of the current stretch of a hop.
    std::array<double, sampleRingSize> channelSums {};
    std::array<float, sampleRingSize> monoSamples {};
};

} // namespace tonlark
