// The tuner's reading of a note played while the one before still rings (a
// string let ring, a pedalled piano): the new note is shown, as it sounds
// alone, rather than nothing or the common period of the two.
#include "ShownPitch.h"
#include "StringSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tonlark;
using namespace tonlark::testing;

namespace
{
constexpr int blockSize = 512;

double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

// The first note, then the second `gapSeconds` later, both left to ring.
std::vector<ShownReading> playTwoRingingNotes (int first, int second, double gapSeconds, double rate)
{
    const auto ring = 2.0;
    const auto gap = static_cast<size_t> (gapSeconds * rate);
    std::vector<float> audio (gap + static_cast<size_t> (ring * rate), 0.0f);
    const auto a = testsignals::makePickedNote (noteHz (first), ring, 1.5, 60.0, rate, 3u);
    const auto b = testsignals::makePickedNote (noteHz (second), ring, 1.5, 60.0, rate, 4u);

    for (size_t i = 0; i < a.size(); ++i)
        audio[i] += a[i];

    for (size_t i = 0; i < b.size(); ++i)
        audio[gap + i] += b[i];

    return readShownPitch (audio, rate, blockSize, gapSeconds);
}
} // namespace

TEST (PitchRingingNotes, TheNotePlayedOverARingingOneIsShown)
{
    const struct
    {
        const char* name;
        int first, second;
    } cases[] {
        { "a fourth up (the two repeat together only at A1)", 52, 57 },
        { "a major third down", 60, 56 },
        { "a semitone up", 47, 48 },
        { "a bass line's fourth up", 40, 45 },
        { "a sixth down", 64, 55 },
    };

    for (const auto rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (rate);
            const auto readings = playTwoRingingNotes (c.first, c.second, 0.6, rate);

            // From a fifth of a second after the new note until a second after
            // it, the tuner shows the new note, in tune.
            for (const auto& r : readings)
            {
                if (r.seconds < 0.2 || r.seconds > 1.0)
                    continue;

                SCOPED_TRACE (r.seconds);
                ASSERT_TRUE (r.hasPitch);
                EXPECT_EQ (r.midiNote, c.second);
                EXPECT_NEAR (1200.0 * std::log2 (r.frequencyHz / noteHz (c.second)), 0.0, 3.0);
            }
        }
}
