#pragma once

#include <cstdint>

namespace tonlark
{

// Everything the analysis hands to the editor is a flat value: fixed-size
// fields and inline arrays only, so a whole state is copied byte-wise between
// threads and nothing is ever allocated on the audio thread.

enum class AnalysisMode : int32_t
{
    Live = 0,
    Precision = 1
};

enum class TempoDetectorType : int32_t
{
    Heuristic = 0
};

enum class AudioTempoDetectStatus : int32_t
{
    Idle = 0,
    WaitingForPlayback = 1,
    WaitingForAudio = 2,
    Evaluating = 3,
    Listening = 4,
    Tracking = 5,
    MusicStopped = 6 // Live: the music stopped; its last tempo is held
};

// The word the tempo card shows for a status: "Waiting" while idle or
// waiting for playback; an unknown value reads "Idle".
const char* getAudioTempoDetectStatusText (AudioTempoDetectStatus status) noexcept;

enum class TempoTimestampSource : int32_t
{
    None = 0,
    UiClock = 1,
    MeasuredSample = 2,
    SyntheticGrid = 3
};

constexpr int maxAnalyzedChannels = 8;
constexpr int maxTempoIntervals = 8;
constexpr int maxTempoCandidates = 5;

struct AudioChannelView
{
    const float* samples = nullptr;
    int32_t numSamples = 0;
};

// Read-only view of one audio block. The pointers live only as long as the block.
struct AudioFrame
{
    AudioChannelView channels[maxAnalyzedChannels] {};
    double sampleRate = 44100.0;
    uint64_t blockIndex = 0;
    int32_t numChannels = 0;
    int32_t numSamples = 0;
};

struct InputLevelResult
{
    bool hasSignal = false;
    float rmsDb = -100.0f;
    bool correlationValid = false;
    float correlation = 1.0f;
    uint64_t blockIndex = 0;
};

struct PitchResult
{
    bool hasPitch = false;
    float confidence = 0.0f;
    float rawFrequencyHz = 0.0f;
    float smoothedFrequencyHz = 0.0f;
    float frequencyHz = 0.0f;
    int32_t midiNote = -1;
    float cents = 0.0f;
    uint64_t blockIndex = 0;
};

struct TempoResult
{
    bool hasTempo = false;
    float confidence = 0.0f;
    float bpm = 0.0f;
    float rollingAverageBpm = 0.0f;
    float beatMs = 0.0f;
    int32_t tapCount = 0;
    int32_t intervalCount = 0;
    float intervalsMs[maxTempoIntervals] {};
    double intervalsSamples[maxTempoIntervals] {};
};

struct TempoCandidate
{
    bool valid = false;
    float bpm = 0.0f;
    float score = 0.0f;
};

struct AudioTempoDetectResult
{
    AudioTempoDetectStatus status = AudioTempoDetectStatus::Idle;
    TempoDetectorType detectorType = TempoDetectorType::Heuristic;
    TempoResult result {};
    float lastBeatStrength = 0.0f;
    float liveBpm = 0.0f;
    bool audioActive = false;
    TempoCandidate candidates[maxTempoCandidates] {};
    int32_t candidateCount = 0;
    int32_t acceptedBeatCount = 0;
    int32_t analyzedBeatCount = 0;

    // The result (and liveBpm) is the last tempo of music that stopped, held
    // until new music brings a tempo of its own.
    bool tempoHeld = false;
    uint64_t blockIndex = 0;
};

struct HostTransportResult
{
    bool hasPosition = false;
    bool isPlaying = false;
    bool isRecording = false;
    bool hasSmpte = false;
    bool hasBpm = false;
    bool hasTimeSignature = false;
    bool smpteNegative = false;
    int32_t smpteHours = 0;
    int32_t smpteMinutes = 0;
    int32_t smpteSeconds = 0;
    int32_t smpteFrames = 0;
    double bpm = 0.0;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    uint64_t blockIndex = 0;
};

// What a tempo detector hands back to the engine for every block it runs.
struct TempoDetectorOutput
{
    bool beatDetected = false;
    bool beatMeasured = false;
    double beatSamplePosition = 0.0;
    int32_t hopSamples = 0;
    TempoTimestampSource beatTimestampKind = TempoTimestampSource::None;
    float periodicityBpm = 0.0f;
    float periodicityConfidence = 0.0f;
    TempoCandidate candidates[maxTempoCandidates] {};
    int32_t candidateCount = 0;
    float beatStrength = 0.0f;
};

struct AnalysisState
{
    InputLevelResult inputLevel {};
    PitchResult pitch {};
    TempoResult tempo {};
    AudioTempoDetectResult audioTempoDetect {};
    HostTransportResult hostTransport {};
    AnalysisMode analysisMode = AnalysisMode::Precision;

    // Every record back to its initial values; the mode is kept.
    void reset() noexcept
    {
        const auto mode = analysisMode;
        *this = AnalysisState {};
        analysisMode = mode;
    }

    const PitchResult& getPitchResult() const noexcept { return pitch; }
    const TempoResult& getTempoResult() const noexcept { return tempo; }
    const AudioTempoDetectResult& getAudioTempoDetectResult() const noexcept { return audioTempoDetect; }
    const HostTransportResult& getHostTransportResult() const noexcept { return hostTransport; }
    AnalysisMode getAnalysisMode() const noexcept { return analysisMode; }

    void setInputLevelResult (const InputLevelResult& r) noexcept { inputLevel = r; }
    void setPitchResult (const PitchResult& r) noexcept { pitch = r; }
    void setTempoResult (const TempoResult& r) noexcept { tempo = r; }
    void setAudioTempoDetectResult (const AudioTempoDetectResult& r) noexcept { audioTempoDetect = r; }
    void setHostTransportResult (const HostTransportResult& r) noexcept { hostTransport = r; }
    void setAnalysisMode (AnalysisMode mode) noexcept { analysisMode = mode; }
};

} // namespace tonlark
