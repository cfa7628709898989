/*
 * Turns the pitch engine's raw readings into a steady displayed note. For each block, analyze
 * feeds the engine, takes its latest result and judges it once against the held note; an accepted
 * reading updates that note, otherwise it is held, faded and finally cleared. Time is counted in
 * processed samples, not wall-clock time, so everything depends on the blocks that arrive. A
 * confident reading also makes its note sticky, which changes both the acceptance rules and the
 * fade times.
 */
#include "analysis/pitch/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tonlark
{

namespace
{
    // Confidence a fresh reading needs, by how it relates to the shown note.
    constexpr float sameNoteConfidence = 0.10f;
    constexpr float closeInPitchConfidence = 0.12f;
    // A neighbouring semitone needs more confidence than a distant note, since a slip by one
    // semitone is a likely misreading.
    constexpr float adjacentNoteConfidence = 0.88f;
    constexpr float distantNoteConfidence = 0.66f;
    constexpr float staleConfidence = 0.72f;
    constexpr float freeConfidence = 0.50f;

    constexpr float closeInPitchCents = 35.0f;
    constexpr float softUpdateBelow = 0.50f;
    constexpr float softUpdateWeight = 0.18f;
    constexpr float stickyConfidence = 0.68f;
    constexpr float minimumFadedConfidence = 0.06f;

    uint64_t toSamples (double seconds, double rate) noexcept
    {
        return static_cast<uint64_t> (seconds * rate);
    }
} // namespace

// Starts from an empty display and a clock at zero. The block index of -1 matches no ordinary
// block, so a first reading from block 0 still counts as fresh.
void PitchDetector::prepare (double newSampleRate, int samplesPerBlock, int numChannels)
{
    sampleRate = newSampleRate;
    processedSamples = 0;
    lastAcceptance = 0;
    lastRawBlockIndex = -1;
    stickyNote = -1;
    held = makeEmptyResult();
    engine.prepare (newSampleRate, samplesPerBlock, numChannels);
}

void PitchDetector::reset()
{
    processedSamples = 0;
    lastAcceptance = 0;
    lastRawBlockIndex = -1;
    stickyNote = -1;
    held = makeEmptyResult();
    engine.reset();
}

void PitchDetector::setAnalysisMode (AnalysisMode mode)
{
    engine.setAnalysisMode (mode);
}

void PitchDetector::analyze (const AudioFrame& frame, AnalysisState& state)
{
    engine.pushFrame (frame);

    // In manual mode the analysis runs here, after the push and before the result is read, so the
    // result can already reflect this block.
    if (engine.getWorkerMode() == PitchWorkerMode::manual)
        engine.processPendingSamples();

    const auto raw = engine.getLatestResult();
    state.setPitchResult (buildDisplayedPitchResult (raw, frame));

    // The clock moves on only after the result is built, so a reading accepted in this block has
    // an elapsed time of zero.
    if (frame.numSamples > 0)
        processedSamples += static_cast<uint64_t> (frame.numSamples);
}

float PitchDetector::getPitchDistanceCents (float a, float b) noexcept
{
    // The negated tests also catch NaN. The huge distance makes an unusable frequency count as far
    // from everything.
    if (! (a > 0.0f) || ! (b > 0.0f))
        return std::numeric_limits<float>::max();

    return static_cast<float> (std::abs (1200.0 * std::log2 (static_cast<double> (a) / static_cast<double> (b))));
}

//==============================================================================
PitchResult PitchDetector::getCaughtUpReading (const PitchResult& raw) noexcept
{
    // After a jump, the engine's smoothed frequency takes several analyses
    // to follow, and on the way it names the notes in between, which nobody
    // played: a new note showed as a run of wrong notes (the last a semitone
    // off) before the right one, and a wrong note that got through that way
    // could stick. Until the smoothing has caught up, the reading stands for
    // the analysis's own estimate.
    if (! (raw.rawFrequencyHz > 0.0f) || getPitchDistanceCents (raw.frequencyHz, raw.rawFrequencyHz) <= closeInPitchCents)
        return raw;

    auto reading = raw;
    const auto note = PitchEngine::frequencyToMidiNote (raw.rawFrequencyHz);
    reading.frequencyHz = raw.rawFrequencyHz;
    // Rounding to the nearest note keeps the cents within 50 either way: 68.7 becomes note 69 at
    // -30 cents.
    reading.midiNote = static_cast<int32_t> (std::round (note));
    reading.cents = (note - static_cast<float> (reading.midiNote)) * 100.0f;
    return reading;
}

PitchResult PitchDetector::buildDisplayedPitchResult (const PitchResult& engineResult, const AudioFrame& frame) noexcept
{
    // The engine can return the same result for several blocks; its block index tells a new
    // reading from a repeat.
    const auto isFresh = engineResult.hasPitch && static_cast<int64_t> (engineResult.blockIndex) != lastRawBlockIndex;

    if (isFresh)
    {
        // A reading is judged once, whether or not it gets through.
        lastRawBlockIndex = static_cast<int64_t> (engineResult.blockIndex);

        const auto reading = getCaughtUpReading (engineResult);
        auto nearShownNote = false;

        if (isAcceptable (reading, nearShownNote))
        {
            acceptReading (reading, frame.blockIndex, nearShownNote && reading.confidence < softUpdateBelow);

            auto shown = held;
            shown.rawFrequencyHz = reading.rawFrequencyHz;
            shown.smoothedFrequencyHz = reading.smoothedFrequencyHz;
            shown.blockIndex = frame.blockIndex;
            return shown;
        }
    }

    return holdOrFade (engineResult, frame);
}

bool PitchDetector::isAcceptable (const PitchResult& raw, bool& nearShownNote) const noexcept
{
    const auto q = raw.confidence;
    const auto hasHeld = held.hasPitch;
    // The sticky note, when set, equals the held note, because acceptReading updates the two
    // together.
    const auto referenceNote = stickyNote >= 0 ? stickyNote : held.midiNote;

    const auto noteDistance = (hasHeld && referenceNote >= 0 && raw.midiNote >= 0)
                                  ? std::abs (referenceNote - raw.midiNote)
                                  : 0;

    // Lets a pitch on the border between two notes change its name easily: from 69.45 to 69.55 the
    // note goes from 69 to 70, yet the move is only 10 cents.
    const auto closeInPitch = hasHeld && held.frequencyHz > 0.0f && raw.frequencyHz > 0.0f
                              && getPitchDistanceCents (held.frequencyHz, raw.frequencyHz) <= closeInPitchCents;

    // After staleSeconds without an acceptance, 0.72 is enough for any note, even a neighbour that
    // would otherwise need 0.88.
    const auto stale = sampleRate > 0.0
                       && static_cast<double> (processedSamples - lastAcceptance) / sampleRate >= staleSeconds;

    const auto sameNote = hasHeld && referenceNote == raw.midiNote && q >= sameNoteConfidence;
    const auto close = closeInPitch && q >= closeInPitchConfidence;
    const auto adjacent = hasHeld && noteDistance == 1 && q >= adjacentNoteConfidence;
    const auto distant = hasHeld && noteDistance >= 2 && q >= distantNoteConfidence;
    const auto staleAccept = stale && q >= staleConfidence;
    // Without a sticky note, 0.50 is enough for a first note or a jump of two or more semitones.
    // With 64 held, a reading of 67 at 0.60 passes here, but 65 at 0.60 is refused.
    const auto freeAccept = stickyNote < 0 && ! (hasHeld && noteDistance == 1) && q >= freeConfidence;

    nearShownNote = sameNote || close;
    return sameNote || close || adjacent || distant || staleAccept || freeAccept;
}

void PitchDetector::acceptReading (const PitchResult& raw, uint64_t blockIndex, bool softUpdate) noexcept
{
    // Soft updates restart the fade as well, so weak readings of the same note keep it on display.
    lastAcceptance = processedSamples;

    // With 0.80 held, a reading at 0.20 gives 0.82 * 0.80 + 0.18 * 0.20, about 0.69.
    if (softUpdate)
    {
        // A weak reading of the note already shown only nudges the
        // confidence; the shown note, cents and frequency stay.
        held.confidence = std::clamp ((1.0f - softUpdateWeight) * held.confidence + softUpdateWeight * raw.confidence,
                                      0.0f, 1.0f);
        held.rawFrequencyHz = raw.rawFrequencyHz;
        held.smoothedFrequencyHz = raw.smoothedFrequencyHz;
        held.blockIndex = blockIndex;
        return;
    }

    held = raw;

    // A weaker reading of the sticky note leaves it sticky; a weaker reading of another note ends
    // the stickiness.
    if (raw.confidence >= stickyConfidence)
        stickyNote = raw.midiNote;
    else if (stickyNote >= 0 && stickyNote != raw.midiNote)
        stickyNote = -1;
}

PitchResult PitchDetector::holdOrFade (const PitchResult& raw, const AudioFrame& frame) noexcept
{
    if (! held.hasPitch || ! (sampleRate > 0.0))
        return makeEmptyResult();

    const auto isSticky = stickyNote >= 0;
    const auto fadeStart = toSamples (isSticky ? stickyFadeStartSeconds : fadeStartSeconds, sampleRate);
    const auto clearTime = toSamples (isSticky ? stickyClearSeconds : clearSeconds, sampleRate);
    // Cannot wrap below zero: lastAcceptance is a copy of processedSamples, which only grows until
    // both are zeroed together.
    const auto elapsed = processedSamples - lastAcceptance;

    if (elapsed >= clearTime)
    {
        clearHeld();
        return makeEmptyResult();
    }

    auto shown = held;

    if (raw.hasPitch)
    {
        shown.rawFrequencyHz = raw.rawFrequencyHz;
        shown.smoothedFrequencyHz = raw.smoothedFrequencyHz;
    }

    shown.blockIndex = frame.blockIndex;

    if (elapsed <= fadeStart)
        return shown;

    // Here elapsed lies strictly between fadeStart and clearTime, so x stays between 0 and 1.
    const auto fadeLength = std::max<uint64_t> (clearTime - fadeStart, 1);
    const auto x = static_cast<double> (elapsed - fadeStart) / static_cast<double> (fadeLength);
    // The fade starts gently and ends steeply: halfway through, 0.75 of the confidence is left. It
    // is computed from the held value, which stays unfaded, so the loss does not compound from
    // block to block.
    const auto envelope = std::clamp (1.0 - x * x, 0.0, 1.0);
    const auto fadedConfidence = std::clamp (static_cast<float> (envelope * held.confidence), 0.0f, 1.0f);

    // Ends the display shortly before clearTime: a held confidence of 0.80 drops under 0.06 at
    // about 96% of the fade.
    if (fadedConfidence < minimumFadedConfidence)
    {
        clearHeld();
        return makeEmptyResult();
    }

    shown.confidence = fadedConfidence;
    return shown;
}

// Dropping the sticky note too lets the next note in at the free threshold. The last judged block
// index stays, so an old reading cannot bring the note back.
void PitchDetector::clearHeld() noexcept
{
    held = makeEmptyResult();
    stickyNote = -1;
}

} // namespace tonlark
