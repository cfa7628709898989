#pragma once

#include "FileReport.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tonlark::analyze
{
// A song's tempo as a standard MIDI file (type 1, 480 ticks to the quarter):
// a tempo map with one quarter note per beat the detector placed, so a
// sequencer that imports it (or plays it with MIDI clock out) runs with the
// recording, beat for beat, in 4/4. The audio before the first beat becomes a
// pickup of whole quarter notes (none when the first beat starts the file).
namespace MidiClockFile
{
    constexpr int ticksPerQuarter = 480;

    // The file for a tempo report; empty (no tracks) without a tempo.
    juce::MidiFile make (const TempoReport&);

    // Writes it to file (replacing it); fails without a tempo or when the file
    // cannot be written.
    juce::Result write (const TempoReport&, const juce::File& file);
} // namespace MidiClockFile
} // namespace tonlark::analyze
