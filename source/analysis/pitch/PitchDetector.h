#pragma once

#include "analysis/core/Analyzer.h"
#include "analysis/pitch/PitchEngine.h"

#include <cstdint>

namespace tonlark
{

// Turns the pitch engine's raw estimates into the steady pitch the tuner
// shows. A new reading replaces the shown one only when it is credible
// enough for how far it jumps; a note read with high confidence becomes
// sticky and raises the bar for its neighbours; when readings stop, the shown
// pitch is held, then faded out. Runs on the audio thread; only the embedded
// engine has a thread of its own.
class PitchDetector final : public Analyzer
{
public:
    const char* getName() const override { return "PitchDetector"; }
    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void reset() override;
    void setAnalysisMode (AnalysisMode mode) override;
    void analyze (const AudioFrame& frame, AnalysisState& state) override;

    // Gates a raw result into the shown one and advances the hold. `analyze`
    // calls this once per block; tests may feed raw results directly.
    PitchResult buildDisplayedPitchResult (const PitchResult& raw, const AudioFrame& frame) noexcept;

    static float getPitchDistanceCents (float a, float b) noexcept;

    // The engine's result as the gating judges it: while the engine's
    // smoothed frequency is still following a jump, the unsmoothed estimate
    // with its note and cents.
    static PitchResult getCaughtUpReading (const PitchResult& raw) noexcept;

    // Manual mode (tests, offline tools): `analyze` drains the engine's queue
    // itself right after queueing each block, so the YIN analyses run on the
    // calling thread. Set it before `prepare`; it takes effect at once.
    void setPitchWorkerMode (PitchWorkerMode mode) { engine.setWorkerMode (mode); }
    PitchWorkerMode getPitchWorkerMode() const noexcept { return engine.getWorkerMode(); }

    PitchEngine& getEngine() noexcept { return engine; }
    const PitchResult& getHeldResult() const noexcept { return held; }
    int getStickyNote() const noexcept { return stickyNote; }
    uint64_t getProcessedSamples() const noexcept { return processedSamples; }

    // Holding times, in seconds.
    static constexpr double fadeStartSeconds = 0.28;
    static constexpr double clearSeconds = 1.1;
    static constexpr double stickyFadeStartSeconds = 0.65;
    static constexpr double stickyClearSeconds = 2.0;
    static constexpr double staleSeconds = 0.45;

private:
    bool isAcceptable (const PitchResult& raw, bool& acceptedOnlyAsSameNote) const noexcept;
    void acceptReading (const PitchResult& raw, uint64_t blockIndex, bool softUpdate) noexcept;
    PitchResult holdOrFade (const PitchResult& raw, const AudioFrame& frame) noexcept;
    void clearHeld() noexcept;

    static PitchResult makeEmptyResult() noexcept { return PitchResult {}; }

    PitchEngine engine;
    PitchResult held {};
    double sampleRate = 0.0;
    uint64_t processedSamples = 0;
    uint64_t lastAcceptance = 0;
    int64_t lastRawBlockIndex = -1;
    int stickyNote = -1;
};

} // namespace tonlark
