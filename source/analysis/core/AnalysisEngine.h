#pragma once

#include "analysis/core/AnalysisState.h"
#include "analysis/tempo/HeuristicTempoDetector.h"
#include "analysis/transport/HostTransport.h"
#include "analysis/meters/InputLevelAnalyzer.h"
#include "analysis/pitch/PitchDetector.h"
#include "analysis/tempo/PreferredTempoRange.h"
#include "analysis/tap/TempoEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tonlark
{

// The analysis side of the processor. On the audio thread it turns every block
// into an AudioFrame, runs the analyzers in a fixed order and publishes a copy
// of its working state; on the message thread it takes commands and settings
// and hands out the newest snapshot. Every buffer lives inside the object, so
// nothing is allocated while audio runs.
class AnalysisEngine
{
public:
    static constexpr int tapQueueSize = 32;
    static constexpr int snapshotQueueSize = 64;

    AnalysisEngine();
    ~AnalysisEngine();

    // ---- message thread --------------------------------------------------------
    void registerTempoTap() noexcept;
    void registerTempoTapAt (double timeSeconds) noexcept; // a tap at a given high-resolution time
    void resetTempoTap() noexcept;
    void startAudioTempoDetect() noexcept;
    void startLiveAudioTempoDetect() noexcept;
    void stopAudioTempoDetect() noexcept;
    void resetAudioTempoDetect() noexcept;

    TempoDetectorType getTempoDetectorType() const noexcept { return TempoDetectorType::Heuristic; }
    AnalysisMode getAnalysisMode() const noexcept { return AnalysisMode::Precision; }

    void setAnalysisSectionEnabled (bool tuner, bool tempo, bool correlation) noexcept;
    void setTempoAnalysisFilterSettings (bool lowCutOn, float lowCutFrequencyHz,
                                         bool highCutOn, float highCutFrequencyHz) noexcept;
    void setTempoSpectralLiftSettings (bool enabled, int octaves, float weight) noexcept;

    // The band the tempo is read in (see PreferredTempoRange; 0, 0 is no
    // preference). Brought into shape here and handed to the detector at the
    // start of the next block.
    void setPreferredTempoRange (double minBpm, double maxBpm) noexcept;

    bool pullLatestState (AnalysisState& out) noexcept;

    // Stored settings, as the audio thread will read them.
    bool isTunerEnabled() const noexcept { return tunerEnabled.load(); }
    bool isTempoEnabled() const noexcept { return tempoEnabled.load(); }
    bool isCorrelationEnabled() const noexcept { return correlationEnabled.load(); }
    bool isLowCutEnabled() const noexcept { return lowCutEnabled.load(); }
    int getLowCutHz() const noexcept { return lowCutHz.load(); }
    bool isHighCutEnabled() const noexcept { return highCutEnabled.load(); }
    int getHighCutHz() const noexcept { return highCutHz.load(); }
    bool isSpectralLiftEnabled() const noexcept { return spectralLiftEnabled.load(); }
    int getSpectralLiftOctaves() const noexcept { return spectralLiftOctaves.load(); }
    int getSpectralLiftWeightPermille() const noexcept { return spectralLiftWeightPermille.load(); }
    PreferredTempoRange getPreferredTempoRange() const noexcept;

    // Who runs the pitch analyses: the pitch worker thread (the default), or,
    // in manual mode, analyzeBlock itself on the calling thread, so offline
    // runs and tests get the same results block for block. Call it while
    // audio is stopped, before prepare; never use manual mode on a live
    // audio thread.
    void setPitchWorkerMode (PitchWorkerMode mode) { pitchDetector.setPitchWorkerMode (mode); }
    PitchWorkerMode getPitchWorkerMode() const noexcept { return pitchDetector.getPitchWorkerMode(); }

    // ---- audio thread ------------------------------------------------------------
    void prepare (double newSampleRate, int newBlockSize, int newNumChannels);
    void reset();
    void analyzeBlock (const juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                       int numInputChannels, juce::AudioPlayHead* playHead) noexcept;

    ITempoDetector& getActiveTempoDetector() noexcept { return detectorOverride != nullptr ? *detectorOverride : tempoDetector; }

    // Lets tests and offline tools put another detector in front of the
    // built-in one (nullptr restores it). Call only while audio is stopped.
    void setTempoDetectorOverride (ITempoDetector* detector) noexcept { detectorOverride = detector; }
    const AnalysisState& getWorkingState() const noexcept { return state; }
    double getSampleRate() const noexcept { return sampleRate; }

    // The pitch worker's newest estimate before gating and holding: what the
    // input sounds like right now rather than what the tuner keeps showing.
    PitchResult getLatestRawPitchResult() noexcept { return pitchDetector.getEngine().getLatestResult(); }
    PitchEngine& getPitchEngine() noexcept { return pitchDetector.getEngine(); }

    // Where the newest pulse accepted by audio tempo detection lies on the
    // analysis clock, in samples (0 before the first). Audio thread only.
    double getLastAcceptedPulseSamplePosition() const noexcept { return lastAcceptedSamplePosition; }

    // The analysis clock at the end of the newest block, in samples. Audio thread only.
    double getAnalysedSamples() const noexcept { return elapsedSamples; }

    // What the tempo detector returned for the newest block it ran (a default
    // record after a start, reset or pause). Audio thread only.
    const TempoDetectorOutput& getLastTempoDetectorOutput() const noexcept { return lastDetectorOutput; }

private:
    // ---- audio tempo detection (Analyze / Live) ---------------------------------
    void resetAudioTempoDetectState (uint64_t blockIndex) noexcept;
    void startAudioTempoDetectRun (bool liveMode, uint64_t blockIndex) noexcept;
    void stopAudioTempoDetectRun (uint64_t blockIndex) noexcept;
    void beginListening (uint64_t blockIndex) noexcept;
    void pauseListening (bool primeAfterResume) noexcept;
    void processAudioTempoDetect (const AudioFrame& frame, double blockStartSeconds, double blockStartSamples) noexcept;
    void acceptPulse (double position, const AudioFrame& frame) noexcept;
    void updatePulseEngine (const AudioFrame& frame) noexcept;
    void publishAudioTempoDetect (uint64_t blockIndex) noexcept;
    bool keepShownTempo (AudioTempoDetectResult& published, bool synthesised) noexcept;
    void forgetShownTempo() noexcept;

    void pushDetectorSettings() noexcept;
    void clearTapQueue() noexcept;
    void clearSnapshotQueue() noexcept;
    void publishSnapshot() noexcept;
    void prepareAnalyzersAndClocks();

    AnalysisState state;
    InputLevelAnalyzer inputLevelAnalyzer;
    PitchDetector pitchDetector;
    TempoEngine tapTempoEngine;
    TempoEngine pulseTempoEngine;
    HeuristicTempoDetector tempoDetector;
    ITempoDetector* detectorOverride = nullptr;
    HostTransport hostTransport;
    std::array<Analyzer*, 2> analyzers { &inputLevelAnalyzer, &pitchDetector };

    juce::AbstractFifo tapFifo { tapQueueSize };
    std::array<double, tapQueueSize> tapTimes {};

    std::atomic<bool> tapResetPending { false };
    std::atomic<bool> audioTempoStartPending { false };
    std::atomic<bool> audioTempoLiveRequested { false };
    std::atomic<bool> audioTempoStopPending { false };
    std::atomic<bool> audioTempoResetPending { false };

    // Snapshots: 64 pre-built slots behind a single-producer, single-consumer
    // FIFO. When the FIFO is full the audio thread discards the oldest ready
    // snapshot, which means it advances the read side. Two threads must never
    // advance the read side at once, and the audio thread must never refill a
    // slot the message thread is still copying, so the read side is owned
    // through `snapshotReadOwner`: the puller claims it for the whole copy, the
    // audio thread claims it only with a compare-exchange that never waits. If
    // the puller holds it while the queue is full, the audio thread skips that
    // one snapshot instead of waiting: the puller is about to empty the queue
    // and the next block publishes again.
    enum SnapshotReadOwner : int
    {
        nobody = 0,
        puller = 1,
        discarder = 2
    };
    juce::AbstractFifo snapshotFifo { snapshotQueueSize };
    std::array<AnalysisState, snapshotQueueSize> snapshotSlots {};
    std::atomic<int> snapshotReadOwner { nobody };

    std::atomic<bool> lowCutEnabled { false };
    std::atomic<int> lowCutHz { 30 };
    std::atomic<bool> highCutEnabled { false };
    std::atomic<int> highCutHz { 10000 };
    std::atomic<bool> spectralLiftEnabled { false };
    std::atomic<int> spectralLiftOctaves { 2 };
    std::atomic<int> spectralLiftWeightPermille { 180 };

    // Both ends of the preferred tempo band in hundredths of BPM, the low end
    // in the upper 32 bits: one atomic, so the audio thread never sees the
    // low end of a new band with the high end of the old one (say 120..120
    // while 60..120 becomes 120..240). 0 is no preference.
    std::atomic<std::uint64_t> preferredTempoRangeHundredths { 0 };
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread must not take a lock");
    std::atomic<bool> tunerEnabled { true };
    std::atomic<bool> tempoEnabled { true };
    std::atomic<bool> correlationEnabled { true };

    double sampleRate = 44100.0;
    int blockSize = 0;
    int numChannels = 0;

    // Audio tempo detection state (audio thread only).
    bool armed = false;
    bool live = false;
    bool running = false;
    bool audioActive = false;
    double secondsWithoutAudio = 0.0;
    bool primeNextPulse = false;
    int32_t acceptedBeatCount = 0;
    double lastAcceptedSamplePosition = 0.0;
    float liveBpmFallback = 0.0f;
    double runStartSeconds = 0.0;
    float lastBeatStrength = 0.0f;
    TempoDetectorOutput lastDetectorOutput {};

    // The last tempo the run showed while music was heard. It stands in for
    // a block that has no tempo of its own (a moment of doubt while
    // listening), and, once Live's music stopped, it is held until new music
    // brings a tempo.
    TempoResult shownResult {};
    float shownLiveBpm = 0.0f;
    bool musicStopped = false;

    double elapsedSeconds = 0.0;
    double elapsedSamples = 0.0;
    uint64_t blockCounter = 0;
};

} // namespace tonlark
