// Which notes read lately may still ring: newest first, a few at most,
// forgotten once not read for a while.
#include "analysis/pitch/RingingNotes.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace tonlark;

namespace
{
// Index 0 is the newest note, so comparing this list checks the order and the number of notes
// together.
std::vector<float> listOf (const RingingNotes& notes)
{
    std::vector<float> list;

    for (int i = 0; i < notes.size(); ++i)
        list.push_back (notes.getFrequency (i));

    return list;
}
} // namespace

TEST (RingingNotes, KeepsTheNewestNotesFirst)
{
    // Readings a few cents apart are one note, and the latest value replaces the earlier one:
    // 220.0 and 220.5 differ by 4 cents. A semitone, as from 246.9 to 261.6, already makes two
    // notes.
    const struct
    {
        const char* name;
        std::vector<float> heard;
        std::vector<float> kept;
    } cases[] {
        { "one note read again and again is one note, followed as it moves", { 220.0f, 220.5f, 221.0f }, { 221.0f } },
        { "a new note goes in front", { 220.0f, 246.9f }, { 246.9f, 220.0f } },
        { "a note read again comes back to the front", { 220.0f, 246.9f, 261.6f, 220.2f }, { 220.2f, 261.6f, 246.9f } },
        { "a fourth note pushes the oldest out", { 220.0f, 246.9f, 261.6f, 293.7f }, { 293.7f, 261.6f, 246.9f } },
        { "no pitch and nonsense change nothing", { 220.0f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN() }, { 220.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RingingNotes notes;
        int64_t now = 0;

        // The clock moves on before each reading, so the first is heard at 512 and no two share a
        // time.
        for (const auto hz : c.heard)
            notes.hear (hz, now += 512);

        EXPECT_EQ (listOf (notes), c.kept);
    }
}

TEST (RingingNotes, ForgetsNotesNotReadForAWhile)
{
    RingingNotes notes;
    notes.hear (110.0f, 0);
    notes.hear (146.8f, 10000);
    notes.hear (164.8f, 20000);

    // At 24000 the notes are 24000, 14000 and 4000 old, so just 110.0 is past the limit of 15000.
    notes.forgetOlderThan (24000, 15000);
    EXPECT_EQ (listOf (notes), (std::vector<float> { 164.8f, 146.8f }));

    notes.forgetOlderThan (100000, 15000);
    EXPECT_EQ (notes.size(), 0);
}

TEST (RingingNotes, TellsACommonPeriodOfTwoNotes)
{
    RingingNotes notes;
    notes.hear (220.0f, 0);
    notes.hear (164.81f, 512);

    // One fitting note is enough: 220 is twice 110, though 164.81 is about 1.5 times it. The fit
    // allows a small error, as 3 * 55 lies 2 cents above 164.81, but a ratio of 1 does not count.
    EXPECT_TRUE (notes.hasMultipleOf (55.0f)); // A3 and E3 both repeat at A1
    EXPECT_TRUE (notes.hasMultipleOf (110.0f));
    EXPECT_TRUE (notes.hasMultipleOf (82.4f));
    EXPECT_FALSE (notes.hasMultipleOf (220.0f)); // the note itself
    EXPECT_FALSE (notes.hasMultipleOf (196.0f));
    EXPECT_FALSE (notes.hasMultipleOf (57.0f)); // 60 cents from A1
    EXPECT_FALSE (notes.hasMultipleOf (0.0f));
}
