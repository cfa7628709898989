/*
 * Pins down the tuner's catalogue of instruments and tunings: its order, names, ids and string
 * notes. The tests go from the list of instruments to lookups by mode and tuning id, then to the
 * notes of single strings. Modes run from 1 for Chromatic to 10 for Ukulele, and the tuning ids
 * checked start at 1, with 0 standing for no tuning. Reordering entries therefore changes what a
 * mode or id refers to and fails here.
 */
#include "analysis/pitch/InstrumentTunings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tonlark;

namespace
{
// Keeps the table's string order, so the comparisons below check the order as well as the notes.
std::vector<int> notesOf (const TuningDefinition& tuning)
{
    std::vector<int> notes;
    for (int i = 0; i < tuning.stringCount; ++i)
        notes.push_back (tuning.strings[i].targetNote);
    return notes;
}
} // namespace

TEST (InstrumentTunings, InstrumentsInSelectorOrder)
{
    const auto instruments = getInstrumentDefinitions();
    // Stops the test on a wrong size, as the loop would otherwise read past the ends of the two
    // ten-entry arrays.
    ASSERT_EQ (instruments.size, 10);

    const char* names[] { "Chromatic", "Guitar", "Bass", "Violin", "Viola", "Cello",
                          "Double Bass", "Mandolin", "Banjo", "Ukulele" };
    const int tuningCounts[] { 0, 8, 2, 1, 1, 1, 1, 1, 4, 3 };

    for (int i = 0; i < instruments.size; ++i)
    {
        EXPECT_EQ (static_cast<int> (instruments[i].mode), i + 1);
        EXPECT_STREQ (instruments[i].name, names[i]);
        EXPECT_EQ (instruments[i].tuningCount, tuningCounts[i]);
        EXPECT_STREQ (getTunerModeName (instruments[i].mode), names[i]);
    }
}

TEST (InstrumentTunings, ModesOutsideTheCatalogueReadAsChromatic)
{
    // 1 is Chromatic itself, which has no tunings and so must answer just like the values outside
    // the catalogue.
    for (const auto value : { 0, 1, 11, -3, 1000 })
    {
        SCOPED_TRACE (value);
        const auto mode = static_cast<TunerMode> (value);
        EXPECT_STREQ (getTunerModeName (mode), "Chromatic");
        EXPECT_EQ (getTuningDefinition (mode, 1), nullptr);
        EXPECT_TRUE (getTuningOptionsForMode (mode).isEmpty());
        EXPECT_EQ (getTuningOptionsForMode (mode).data, nullptr);
        EXPECT_EQ (getDefaultTuningIdForMode (mode), 0);
    }
}

TEST (InstrumentTunings, UnknownTuningIdFallsBackToTheFirst)
{
    const auto* tuning = getTuningDefinition (TunerMode::Guitar, 99);
    ASSERT_NE (tuning, nullptr);
    EXPECT_STREQ (tuning->name, "Standard");
    EXPECT_EQ (notesOf (*tuning), (std::vector<int> { 40, 45, 50, 55, 59, 64 }));

    // 8 is the last valid guitar id, so this must find its own entry and not the fallback.
    const auto* dadgad = getTuningDefinition (TunerMode::Guitar, 8);
    ASSERT_NE (dadgad, nullptr);
    EXPECT_STREQ (dadgad->name, "DADGAD");
    EXPECT_EQ (notesOf (*dadgad), (std::vector<int> { 38, 45, 50, 55, 57, 62 }));
}

TEST (InstrumentTunings, OptionListsCarryIdsAndNames)
{
    const auto guitar = getTuningOptionsForMode (TunerMode::Guitar);
    ASSERT_EQ (guitar.size, 8);
    const char* names[] { "Standard", "Drop D", "D Standard", "Drop C", "Open G", "Open D", "Open C", "DADGAD" };

    for (int i = 0; i < guitar.size; ++i)
    {
        // An id is the list position plus one, so a tuning inserted in the middle would renumber
        // those after it.
        EXPECT_EQ (guitar[i].id, i + 1);
        EXPECT_STREQ (guitar[i].name, names[i]);
    }

    const auto violin = getTuningOptionsForMode (TunerMode::Violin);
    ASSERT_EQ (violin.size, 1);
    EXPECT_EQ (violin[0].id, 1);
    EXPECT_STREQ (violin[0].name, "Standard");

    const auto banjo = getTuningOptionsForMode (TunerMode::Banjo);
    ASSERT_EQ (banjo.size, 4);
    EXPECT_STREQ (banjo[0].name, "Standard (Open G)");
    EXPECT_STREQ (banjo[3].name, "Open D");
}

TEST (InstrumentTunings, DefaultTuningIsTheFirst)
{
    // Starts at 2 because Chromatic, mode 1, has no tuning and defaults to 0.
    for (int value = 2; value <= 10; ++value)
        EXPECT_EQ (getDefaultTuningIdForMode (static_cast<TunerMode> (value)), 1);
}

TEST (InstrumentTunings, StringTablesHoldTheirNotes)
{
    // The double bass shares the 4-string bass strings.
    const auto* bass = getTuningDefinition (TunerMode::Bass, 1);
    const auto* doubleBass = getTuningDefinition (TunerMode::DoubleBass, 1);
    ASSERT_NE (bass, nullptr);
    ASSERT_NE (doubleBass, nullptr);
    EXPECT_EQ (bass->strings, doubleBass->strings);
    EXPECT_EQ (notesOf (*doubleBass), (std::vector<int> { 28, 33, 38, 43 }));

    // The five-string bass is the four-string set with 23 added below it.
    EXPECT_EQ (notesOf (*getTuningDefinition (TunerMode::Bass, 2)), (std::vector<int> { 23, 28, 33, 38, 43 }));

    // The banjo lists its short fifth string first.
    const auto* banjoOpenD = getTuningDefinition (TunerMode::Banjo, 4);
    EXPECT_STREQ (banjoOpenD->strings[0].label, "F#");
    // The short string's 66 comes before the lower 50, so sorting the strings by pitch would fail
    // here.
    EXPECT_EQ (notesOf (*banjoOpenD), (std::vector<int> { 66, 50, 54, 57, 62 }));

    EXPECT_EQ (notesOf (*getTuningDefinition (TunerMode::Ukulele, 3)), (std::vector<int> { 50, 55, 59, 64 }));
}
