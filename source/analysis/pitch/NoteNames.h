#pragma once

namespace tonlark
{

// The twelve sharp names, C to B.
inline const char* getPitchClassName (int midiNote) noexcept
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return midiNote >= 0 ? names[midiNote % 12] : "-";
}

// The octave in scientific pitch notation: MIDI note 60 is C4, 69 is A4.
inline int getOctaveNumber (int midiNote) noexcept
{
    return midiNote / 12 - 1;
}

} // namespace tonlark
