#include "plugin/editor/tempo/readout/NoteLengths.h"

namespace NoteLengths
{
const std::array<Note, 11>& getNotes() noexcept
{
    static const std::array<Note, 11> notes { {
        // One label each, whatever the value beside it: a label that
        // changed with the value's width ("Dotted Half" with no tempo, "Dot
        // Half" with one) looked like a change of the note.
        { "Whole", "Whole", 4.0 },
        { "Half", "Half", 2.0 },
        { "Quarter", "Quarter", 1.0 },
        { "8th", "8th", 0.5 },
        { "16th", "16th", 0.25 },
        { "Dot Half", "Dot Half", 3.0 },
        { "Dot Qtr", "Dot Qtr", 1.5 },
        { "Dot 8th", "Dot 8th", 0.75 },
        { "Qtr Trip.", "Qtr Trip.", 2.0 / 3.0 },
        { "8th Trip.", "8th Trip.", 1.0 / 3.0 },
        { "16th Trip.", "16th Trip.", 1.0 / 6.0 },
    } };
    return notes;
}

juce::String formatLength (float tempoBpm, double quarters)
{
    if (! (tempoBpm > 0.0f))
        return "--";

    // Six significant digits are finer than any delay setting needs.
    const auto beatMs = 60000.0f / tempoBpm;
    return juce::String (beatMs * static_cast<float> (quarters)) + " ms";
}
} // namespace NoteLengths
