#pragma once

#include "analysis/pitch/RingingNoteCanceller.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tonlark
{

// The notes read lately that may still ring under what sounds now, newest
// first: a note is kept from the last window that read it until it has not
// been read for ringSeconds (or until silence), and a reading of a note
// already kept (within a quarter tone) brings it to the front.
class RingingNotes
{
public:
    static constexpr int maxNotes = RingingNoteCanceller::maxNotes;
    // A plucked string or a struck key let ring is about 20 dB down this
    // long after the next note is played, too weak to turn its reading.
    static constexpr double ringSeconds = 1.5;

    void clear() noexcept { count = 0; }

    // A window ending at `nowSamples` read `frequencyHz` (0 for no pitch).
    void hear (float frequencyHz, int64_t nowSamples) noexcept;

    // Forgets the notes not read since `maxAgeSamples` before `nowSamples`.
    void forgetOlderThan (int64_t nowSamples, int64_t maxAgeSamples) noexcept;

    // Whether a note kept rings at two or more times `frequencyHz` (within
    // a quarter of a semitone): a window of it and another note is periodic
    // at their common period.
    bool hasMultipleOf (float frequencyHz) const noexcept;
    static bool isMultipleOf (float multipleHz, float frequencyHz) noexcept;

    int size() const noexcept { return count; }
    float getFrequency (int index) const noexcept { return notes[static_cast<size_t> (index)].frequencyHz; }

private:
    struct Note
    {
        float frequencyHz = 0.0f;
        int64_t lastHeard = 0;
    };

    std::array<Note, maxNotes> notes {};
    int count = 0;
};

} // namespace tonlark
