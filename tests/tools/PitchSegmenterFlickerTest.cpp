// tonlark-analyze's note segments: a moment of a wrong reading between two
// notes, or at the end of one, is not a note of its own.
#include "PitchSegmenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tonlark::analyze;

namespace
{

// A run of equal readings: 50 blocks of 440 Hz are half a second of A4.
struct Stretch
{
    double frequencyHz; // 0: no pitch
    int blocks; // of 10 ms
};

// The note names the segmenter makes of readings of 10 ms blocks.
std::vector<juce::String> segmentNames (const std::vector<Stretch>& stretches)
{
    PitchSegmenter segmenter (440.0);
    auto block = 0;

    for (const auto& stretch : stretches)
    {
        // `block` runs on across stretches while `i` starts again, so the times join without gaps:
        // after 50 blocks of A4, 7 blocks of G sharp span 0.50 to 0.57 s.
        for (int i = 0; i < stretch.blocks; ++i, ++block)
            segmenter.addReading (block * 0.01, (block + 1) * 0.01, stretch.frequencyHz > 0.0, stretch.frequencyHz, 0.9);
    }

    std::vector<juce::String> names;

    // Asked for after the last reading, so a row may end while a pitch is still sounding, with no
    // silence to close it.
    for (const auto& note : segmenter.finish())
        names.push_back (note.noteName);

    return names;
}

} // namespace

// Each row is played into a fresh segmenter, so no note carries over from the row before.
TEST (PitchSegmenterFlicker, AShortWrongNoteBetweenOrAfterNotesIsNotANote)
{
    // Equal-tempered pitches rounded to a hundredth of a hertz. D6 and G6 lie close to 3 and 4
    // times G4 (1176 and 1568 Hz), which is how the rows below imitate a string's harmonics.
    constexpr double a4 = 440.0, gSharp4 = 415.3, b4 = 493.88, c4 = 261.63, c5 = 523.25, f4 = 349.23, e2 = 82.41;
    constexpr double g4 = 392.0, d6 = 1174.66, g6 = 1567.98, e4 = 329.63, e5 = 659.26;

    // Length alone doesn't decide. F4 for 80 ms between two notes is dropped, yet C4 for 80 ms
    // with nothing before it stays. E2 for 150 ms before silence goes, while B4 for 200 ms there
    // stays, and so does an octave leap of 150 ms. Where a wrong reading splits a note, both
    // halves are expected, not one joined A4.
    const struct
    {
        const char* name;
        std::vector<Stretch> readings;
        std::vector<juce::String> notes;
    } cases[] {
        { "a semitone below for 70 ms inside a note", { { a4, 50 }, { gSharp4, 7 }, { a4, 50 } }, { "A4", "A4" } },
        { "a wrong note between two others", { { a4, 50 }, { f4, 8 }, { c5, 50 } }, { "A4", "C5" } },
        { "a wrong note as a note dies away", { { a4, 50 }, { e2, 9 }, { 0.0, 30 } }, { "A4" } },
        { "a wrong note at the very end", { { a4, 50 }, { e2, 9 } }, { "A4" } },
        { "a wrong note after a moment of no pitch", { { a4, 50 }, { 0.0, 3 }, { f4, 8 }, { a4, 50 } }, { "A4", "A4" } },
        { "a short note on its own", { { 0.0, 20 }, { c4, 8 }, { 0.0, 20 } }, { "C4" } },
        { "a short note leading into another", { { c4, 8 }, { a4, 50 } }, { "C4", "A4" } },
        { "a short note well after the last one", { { a4, 50 }, { 0.0, 30 }, { b4, 8 }, { 0.0, 10 } }, { "A4", "B4" } },
        { "a note of 120 ms between two others", { { a4, 50 }, { b4, 12 }, { c5, 50 } }, { "A4", "B4", "C5" } },
        { "a wrong note of 150 ms as a note stops, held on by the engine", { { a4, 50 }, { e2, 15 }, { 0.0, 30 } }, { "A4" } },
        { "a last note of 200 ms", { { a4, 50 }, { b4, 20 }, { 0.0, 30 } }, { "A4", "B4" } },
        { "a dying string's third harmonic for 150 ms", { { g4, 35 }, { d6, 15 }, { a4, 50 } }, { "G4", "A4" } },
        { "its fourth harmonic for 150 ms before the next note", { { g4, 35 }, { g6, 15 }, { e4, 50 } }, { "G4", "E4" } },
        { "a leap of a twelfth held a quarter second", { { a4, 50 }, { 3.0 * a4, 25 }, { a4, 50 } }, { "A4", "E6", "A4" } },
        { "an octave up for 150 ms is a note", { { e4, 35 }, { e5, 15 }, { a4, 50 } }, { "E4", "E5", "A4" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Compares the whole list, so a missing, extra or reordered note fails, as does a wrong
        // octave.
        EXPECT_EQ (segmentNames (c.readings), c.notes);
    }
}
