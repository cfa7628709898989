/*
 * Holds the tuner's catalogue of instruments, tunings and strings as constant tables and answers
 * lookups by mode. String arrays are wrapped into tunings, and tunings into instruments, each step
 * storing a pointer and a count into the tables before it. The lookups that take a mode go through
 * findInstrument, which treats Chromatic and out-of-range values alike as having no entry. Nothing
 * here changes at run time except the option array that getTuningOptionsForMode refills.
 */
#include "analysis/pitch/InstrumentTunings.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tonlark
{

namespace
{
    // Strings run from the lowest to the highest here. The label must name the pitch class of the
    // note beside it: 40 % 12 is 4, which is E.
    constexpr TuningString guitarStandardStrings[] { { "E", 40 }, { "A", 45 }, { "D", 50 }, { "G", 55 }, { "B", 59 }, { "E", 64 } };
    constexpr TuningString guitarDropDStrings[] { { "D", 38 }, { "A", 45 }, { "D", 50 }, { "G", 55 }, { "B", 59 }, { "E", 64 } };
    // Each string is two semitones below standard, 40 becoming 38 and so on; Drop C then lowers
    // only the lowest string by two more, to 36.
    constexpr TuningString guitarDStandardStrings[] { { "D", 38 }, { "G", 43 }, { "C", 48 }, { "F", 53 }, { "A", 57 }, { "D", 62 } };
    constexpr TuningString guitarDropCStrings[] { { "C", 36 }, { "G", 43 }, { "C", 48 }, { "F", 53 }, { "A", 57 }, { "D", 62 } };
    constexpr TuningString guitarOpenGStrings[] { { "D", 38 }, { "G", 43 }, { "D", 50 }, { "G", 55 }, { "B", 59 }, { "D", 62 } };
    constexpr TuningString guitarOpenDStrings[] { { "D", 38 }, { "A", 45 }, { "D", 50 }, { "F#", 54 }, { "A", 57 }, { "D", 62 } };
    constexpr TuningString guitarOpenCStrings[] { { "C", 36 }, { "G", 43 }, { "C", 48 }, { "G", 55 }, { "C", 60 }, { "E", 64 } };
    constexpr TuningString guitarDADGADStrings[] { { "D", 38 }, { "A", 45 }, { "D", 50 }, { "G", 55 }, { "A", 57 }, { "D", 62 } };

    constexpr TuningString bassStandard4Strings[] { { "E", 28 }, { "A", 33 }, { "D", 38 }, { "G", 43 } };
    // Adds a low B, five semitones under the E, in front of the four standard strings, so the same
    // string has a different index in the two bass tunings.
    constexpr TuningString bassStandard5Strings[] { { "B", 23 }, { "E", 28 }, { "A", 33 }, { "D", 38 }, { "G", 43 } };

    constexpr TuningString violinStandardStrings[] { { "G", 55 }, { "D", 62 }, { "A", 69 }, { "E", 76 } };
    constexpr TuningString violaStandardStrings[] { { "C", 48 }, { "G", 55 }, { "D", 62 }, { "A", 69 } };
    constexpr TuningString celloStandardStrings[] { { "C", 36 }, { "G", 43 }, { "D", 50 }, { "A", 57 } };

    // One entry per course.
    constexpr TuningString mandolinStandardStrings[] { { "G", 55 }, { "D", 62 }, { "A", 69 }, { "E", 76 } };

    // The short fifth string comes first, as the banjo numbers it string 5.
    constexpr TuningString banjoOpenGStrings[] { { "G", 67 }, { "D", 50 }, { "G", 55 }, { "B", 59 }, { "D", 62 } };
    constexpr TuningString banjoDoubleCStrings[] { { "G", 67 }, { "C", 48 }, { "G", 55 }, { "C", 60 }, { "D", 62 } };
    constexpr TuningString banjoSawmillStrings[] { { "G", 67 }, { "D", 50 }, { "G", 55 }, { "C", 60 }, { "D", 62 } };
    constexpr TuningString banjoOpenDStrings[] { { "F#", 66 }, { "D", 50 }, { "F#", 54 }, { "A", 57 }, { "D", 62 } };

    // The first string, 67, is higher than the next two, so string arrays are not sorted by pitch
    // in general; code that needs the lowest note has to search for it. Low G puts the same string
    // an octave down, at 55.
    constexpr TuningString ukuleleStandardStrings[] { { "G", 67 }, { "C", 60 }, { "E", 64 }, { "A", 69 } };
    constexpr TuningString ukuleleLowGStrings[] { { "G", 55 }, { "C", 60 }, { "E", 64 }, { "A", 69 } };
    constexpr TuningString ukuleleBaritoneStrings[] { { "D", 50 }, { "G", 55 }, { "B", 59 }, { "E", 64 } };

    // The array's length is deduced from its type, so the stored count cannot drift from the
    // table. Only the address is kept, so the array must live as long as the definition; the
    // tables at namespace scope do.
    template <size_t count>
    constexpr TuningDefinition tuning (int id, const char* name, const TuningString (&strings)[count])
    {
        return { id, name, strings, static_cast<int> (count) };
    }

    // The first entry is the default and the fallback for unknown ids, so reordering changes both.
    // These eight fill maxTuningsPerInstrument: a ninth would be found by id but left out of the
    // selector options unless that limit grows.
    constexpr TuningDefinition guitarTunings[] {
        tuning (1, "Standard", guitarStandardStrings),
        tuning (2, "Drop D", guitarDropDStrings),
        tuning (3, "D Standard", guitarDStandardStrings),
        tuning (4, "Drop C", guitarDropCStrings),
        tuning (5, "Open G", guitarOpenGStrings),
        tuning (6, "Open D", guitarOpenDStrings),
        tuning (7, "Open C", guitarOpenCStrings),
        tuning (8, "DADGAD", guitarDADGADStrings)
    };

    constexpr TuningDefinition bassTunings[] {
        tuning (1, "Standard 4-string", bassStandard4Strings),
        tuning (2, "Standard 5-string", bassStandard5Strings)
    };

    constexpr TuningDefinition violinTunings[] { tuning (1, "Standard", violinStandardStrings) };
    constexpr TuningDefinition violaTunings[] { tuning (1, "Standard", violaStandardStrings) };
    constexpr TuningDefinition celloTunings[] { tuning (1, "Standard", celloStandardStrings) };

    // The double bass is tuned like the 4-string bass, so it shares its strings.
    constexpr TuningDefinition doubleBassTunings[] { tuning (1, "Standard", bassStandard4Strings) };

    constexpr TuningDefinition mandolinTunings[] { tuning (1, "Standard", mandolinStandardStrings) };

    constexpr TuningDefinition banjoTunings[] {
        tuning (1, "Standard (Open G)", banjoOpenGStrings),
        tuning (2, "Double C", banjoDoubleCStrings),
        tuning (3, "Sawmill", banjoSawmillStrings),
        tuning (4, "Open D", banjoOpenDStrings)
    };

    constexpr TuningDefinition ukuleleTunings[] {
        tuning (1, "Standard", ukuleleStandardStrings),
        tuning (2, "Low G", ukuleleLowGStrings),
        tuning (3, "Baritone", ukuleleBaritoneStrings)
    };

    // Deduces the tuning count in the same way. Chromatic has no array to pass, so its entry is
    // written out by hand with a null pointer and a zero count.
    template <size_t count>
    constexpr InstrumentDefinition instrument (TunerMode mode, const char* name, const TuningDefinition (&tunings)[count])
    {
        return { mode, name, tunings, static_cast<int> (count) };
    }

    // The order must follow the TunerMode values without gaps, because findInstrument computes an
    // index and does not compare the mode field. Banjo is 9, so it has to sit at index 9 - 1 = 8;
    // an entry out of place would return another instrument's tunings.
    constexpr InstrumentDefinition instruments[] {
        { TunerMode::Chromatic, "Chromatic", nullptr, 0 },
        instrument (TunerMode::Guitar, "Guitar", guitarTunings),
        instrument (TunerMode::Bass, "Bass", bassTunings),
        instrument (TunerMode::Violin, "Violin", violinTunings),
        instrument (TunerMode::Viola, "Viola", violaTunings),
        instrument (TunerMode::Cello, "Cello", celloTunings),
        instrument (TunerMode::DoubleBass, "Double Bass", doubleBassTunings),
        instrument (TunerMode::Mandolin, "Mandolin", mandolinTunings),
        instrument (TunerMode::Banjo, "Banjo", banjoTunings),
        instrument (TunerMode::Ukulele, "Ukulele", ukuleleTunings)
    };

    constexpr int numInstruments = static_cast<int> (std::size (instruments));

    // The entry for a mode, or nullptr when the mode reads as Chromatic.
    const InstrumentDefinition* findInstrument (TunerMode mode) noexcept
    {
        const auto value = static_cast<int> (mode);

        // An enum class can carry any int through a cast, such as a selector id of 0 or 42, so the
        // range is checked before the value becomes an index.
        if (value < static_cast<int> (TunerMode::Guitar) || value > static_cast<int> (TunerMode::Ukulele))
            return nullptr;

        return &instruments[value - static_cast<int> (TunerMode::Chromatic)];
    }
} // namespace

// The span points into the constant table and stays valid for the whole run of the program.
CatalogueSpan<InstrumentDefinition> getInstrumentDefinitions() noexcept
{
    return { instruments, numInstruments };
}

const char* getTunerModeName (TunerMode mode) noexcept
{
    if (const auto* entry = findInstrument (mode))
        return entry->name;

    // Entry 0 is Chromatic, so an out-of-range mode still gets a printable name.
    return instruments[0].name;
}

CatalogueSpan<TuningOption> getTuningOptionsForMode (TunerMode mode) noexcept
{
    // Has static storage because the returned span points into it. A shorter list leaves old
    // entries behind its end, which the span's size excludes.
    static std::array<TuningOption, maxTuningsPerInstrument> options {};

    const auto* entry = findInstrument (mode);

    if (entry == nullptr || entry->tunings == nullptr || entry->tuningCount <= 0)
        return {};

    // Keeps the copy inside the fixed array, whatever the table's length.
    const auto count = std::min (entry->tuningCount, maxTuningsPerInstrument);

    for (int i = 0; i < count; ++i)
        options[static_cast<size_t> (i)] = { entry->tunings[i].id, entry->tunings[i].name };

    return { options.data(), count };
}

const TuningDefinition* getTuningDefinition (TunerMode mode, int tuningId) noexcept
{
    const auto* entry = findInstrument (mode);

    if (entry == nullptr || entry->tunings == nullptr || entry->tuningCount <= 0)
        return nullptr;

    for (int i = 0; i < entry->tuningCount; ++i)
        if (entry->tunings[i].id == tuningId)
            return &entry->tunings[i];

    // An id can belong to another instrument: id 7 is Open C on the guitar, but for the bass it
    // matches nothing and gives the 4-string standard.
    return &entry->tunings[0];
}

int getDefaultTuningIdForMode (TunerMode mode) noexcept
{
    const auto* entry = findInstrument (mode);

    // Tuning ids start at 1, so 0 cannot be mistaken for a real tuning.
    if (entry == nullptr || entry->tunings == nullptr || entry->tuningCount <= 0)
        return 0;

    return entry->tunings[0].id;
}

} // namespace tonlark
