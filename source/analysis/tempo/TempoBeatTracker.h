#pragma once

#include "analysis/core/AnalysisState.h"

namespace tonlark
{

// The third stage of tempo detection: the beats themselves.
//
// Sample by sample an envelope follower finds onsets (threshold crossings of
// its rise against an adaptive threshold) and timestamps them to a fraction
// of a sample. Once per hop the strongest onset of the hop is judged: with a
// tempo, only onsets near the expected beat count, and of those within the
// window the one with the biggest leap of the spectral flux (a kick or a
// snare rather than a hi-hat or a ghost note) becomes the measured beat and
// re-phases the grid. Where no beat is heard for a while, the grid carries
// the beat on as a bridge (synthetic beats), until the music gives one again.
class TempoBeatTracker
{
public:
    // A threshold crossing of the envelope follower, before the grid decides.
    struct PulseCandidate
    {
        bool found = false;
        double seconds = 0.0;
        double samplePosition = 0.0;
        float strength = 0.0f;
        float spectralLeap = 0.0f; // of the flux around it, in shares of the spectrum's level
    };

    void prepare (double sampleRate, int hopSamples) noexcept;
    void reset() noexcept;

    // The tempo the beats follow (0: none yet) and how sure the detector is
    // of it; a new tempo (restartGrid) leaves the phase open again.
    void setTempo (float bpm, float confidence) noexcept;
    void restartGrid() noexcept { nextExpectedBeatSeconds = -1.0; }

    // Puts the grid on the beat the rhythm shows (a beat at anchorSeconds,
    // then every period) where it has drifted onto the off-beat or another
    // part of the bar; a grid within a fifth of a period of it stays.
    void alignGrid (double anchorSeconds) noexcept;

    // Where the samples of a block lie: sample i at blockStartSeconds + i *
    // secondsPerSample, at sample position blockStartSamples + i.
    struct SampleClock
    {
        double blockStartSeconds = 0.0;
        double secondsPerSample = 0.0;
        double blockStartSamples = 0.0;
    };

    // Per conditioned sample: finds onsets and keeps the hop's strongest.
    void processSample (float x, double timeSeconds, double samplePosition) noexcept;

    // The same for count samples of one hop, the first of them sample
    // firstIndex of its block: the same onsets as sample by sample, at a
    // fraction of the cost.
    void processSamples (const float* samples, int count, int firstIndex, const SampleClock& clock) noexcept;

    // Once per hop, after the hop's frame: the beat of the hop, if any.
    TempoDetectorOutput decideBeatOfHop (float spectralLeap, double hopStartSeconds) noexcept;

    // The steps, for tests.
    PulseCandidate updateMeasuredPulseCandidate (float x, double timeSeconds, double samplePosition) noexcept;
    bool shouldAcceptMeasuredPulse (double beatSeconds, double beatPeriodSeconds) noexcept;
    bool shouldEmitSyntheticPulse (double nowSeconds, double& beatSeconds) noexcept;

    double getNextExpectedBeatSeconds() const noexcept { return nextExpectedBeatSeconds; }
    double getLastAcceptedBeatSeconds() const noexcept { return lastAcceptedBeatSeconds; }
    float getFastEnvelopeCoefficient() const noexcept { return fastEnvelopeCoefficient; }
    float getSlowEnvelopeCoefficient() const noexcept { return slowEnvelopeCoefficient; }

    static float computeOnePoleCoefficient (float cutoffHz, double sampleRate) noexcept;

private:
    struct Sensitivity
    {
        float thresholdDeviations, minStrength, minSampleLevel, thresholdFloor;
    };

    // The envelope follower's state: a fast and a slow envelope of the
    // level, and the running mean and deviation of the onset value.
    struct Envelope
    {
        float fast = 0.0f, slow = 0.0f, previousFast = 0.0f;
        float onsetMean = 0.0f, onsetDeviation = 0.001f;
    };

    Sensitivity getPulseSensitivity (double timeSeconds) const noexcept;
    PulseCandidate judgeOnset (float level, float onset, float onsetMean, float onsetDeviation, double timeSeconds,
                               double samplePosition) noexcept;
    void keepOpenSample (float onset, float onsetMean, float onsetDeviation, double timeSeconds, bool above) noexcept;
    void settlePreviousThreshold() noexcept;
    // With candidateOfSample, one sample whose candidate goes there; without,
    // each sample's candidate competes for the hop's.
    void followSamples (const float* samples, int count, int firstIndex, const SampleClock& clock,
                        PulseCandidate* candidateOfSample) noexcept;
    bool isNearExpectedBeat (double timeSeconds, double period) const noexcept;
    void keepStrongerCandidate (const PulseCandidate& candidate) noexcept;
    bool holdCandidateInBeatWindow (const PulseCandidate& candidate, double period) noexcept;
    TempoDetectorOutput makeMeasuredBeat (const PulseCandidate& candidate) const noexcept;

    double sampleRate = 44100.0;
    int hopSamples = 512;
    float fastEnvelopeCoefficient = 0.0f;
    float slowEnvelopeCoefficient = 0.0f;

    float reportedBpm = 0.0f;
    float reportedConfidence = 0.0f;
    double reportedPeriodSeconds = 0.0; // 60 / reportedBpm, asked for at every crossing

    PulseCandidate hopCandidate; // the strongest beat candidate of the current hop
    PulseCandidate lastHopCandidate; // the previous hop's, waiting for this hop's spectrum
    PulseCandidate heldCandidate; // the biggest onset so far in the window around the expected beat
    double heldWindowEndSeconds = 0.0;

    double nextExpectedBeatSeconds = -1.0;
    double lastAcceptedBeatSeconds = -1.0;
    double lastGridBeatSeconds = -1.0;

    Envelope envelope;
    float previousOnset = 0.0f, previousThreshold = 0.0f;
    // A sample under both thresholds, or over both after one over its own,
    // leaves its own threshold open (which one applies depends on the grid,
    // costly to ask every sample): its onset mean and deviation are kept
    // until the next crossing or the end of the samples needs it.
    bool previousThresholdOpen = false;
    float previousOnsetMean = 0.0f, previousOnsetDeviation = 0.0f;
    double previousSeconds = 0.0;
    bool aboveThreshold = false;
};

} // namespace tonlark
