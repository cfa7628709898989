#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The lengths of common notes at a tempo, for setting delays and reverbs by
// ear: whole to sixteenth, dotted and triplet. Window-free.
namespace NoteLengths
{
struct Note
{
    const char* name; // the cell's label, short enough for any value beside it
    const char* shortName; // the same label: it never changes with what fits
    double quarters; // length in quarter notes
};

const std::array<Note, 11>& getNotes() noexcept;

// The note's length at the tempo in milliseconds, as "333.333 ms", or "--"
// without a tempo.
juce::String formatLength (float tempoBpm, double quarters);
} // namespace NoteLengths
