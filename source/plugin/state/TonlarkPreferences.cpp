/*
 * Holds the preferences as integers, with one table giving each its attribute name, default, range
 * and kind. The constructor fills in the defaults, and later changes pass through set(), which
 * normalises them by the row. toXml() writes the rows out; loadFrom() reads them back one by one
 * and then settles the values that depend on each other. findKnownAttribute() tells the
 * saved-state reader which names to keep, so an attribute has to be known there before loadFrom()
 * can see it.
 */
#include "plugin/state/TonlarkPreferences.h"

#include "analysis/tempo/PreferredTempoRange.h"
#include "analysis/core/Rounding.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
using Kind = PreferenceKind;
// Leaves the tap key code no upper limit but that of int.
constexpr int maxInt = std::numeric_limits<int>::max();

// clang-format off
const std::array<PreferenceRow, static_cast<size_t> (Preference::count)> preferenceTable { {
    { Preference::tapAssignmentType,          "tempoTapAssignmentType",                    0,     0,    1,      Kind::number },
    { Preference::tapQwertyKeyCode,           "tempoTapQwertyKeyCode",                     0,     0,    maxInt, Kind::number },
    { Preference::referencePitchTenthsHz,     "referencePitchTenthsHz",                    4400,  4300, 4500,   Kind::number },
    { Preference::alwaysOnTop,                "alwaysOnTopPreference",                     0,     0,    1,      Kind::flag },
    { Preference::compactMode,                "compactModePreference",                     0,     0,    1,      Kind::flag },
    { Preference::miniMode,                   "miniModePreference",                        0,     0,    1,      Kind::flag },
    { Preference::editorDisplayMode,          "editorDisplayModePreference",               0,     0,    2,      Kind::number },
    { Preference::tunerDisplayMode,           "tunerDisplayModePreference",                0,     0,    1,      Kind::positiveIsOne },
    { Preference::tunerSecondaryView,         "tunerSecondaryViewPreference",              1,     0,    1,      Kind::flag },
    { Preference::tunerAnalysisEnabled,       "tunerAnalysisEnabledPreference",            1,     0,    1,      Kind::flag },
    { Preference::correlationMeter,           "correlationMeterPreference",                1,     0,    1,      Kind::flag },
    { Preference::tempoAnalysisEnabled,       "tempoAnalysisEnabledPreference",            1,     0,    1,      Kind::flag },
    { Preference::tempoFlashEnabled,          "tempoFlashEnabledPreference",               0,     0,    1,      Kind::flag },
    { Preference::tempoLock,                  "tempoLockPreference",                       0,     0,    1,      Kind::flag },
    { Preference::tempoLockedBpmHundredths,   "tempoLockedBpmHundredthsPreference",        0,     0,    40000,  Kind::number },
    { Preference::tempoTapQuantize,           "tempoTapQuantizePreference",                0,     0,    1,      Kind::flag },
    { Preference::tempoTapQuantizeResolution, "tempoTapQuantizeResolutionPreference",      0,     0,    2,      Kind::number },
    { Preference::tempoTapSubdivision,        "tempoTapSubdivisionPreference",             0,     0,    2,      Kind::number },
    { Preference::tempoAnalysisGainControl,   "tempoAnalysisGainControlPreference",        1,     0,    1,      Kind::flag },
    { Preference::lowCutEnabled,              "tempoAnalysisLowCutEnabledPreference",      0,     0,    1,      Kind::flag },
    { Preference::lowCutHz,                   "tempoAnalysisLowCutHzPreference",           30,    20,   200,    Kind::number },
    { Preference::highCutEnabled,             "tempoAnalysisHighCutEnabledPreference",     0,     0,    1,      Kind::flag },
    { Preference::highCutHz,                  "tempoAnalysisHighCutHzPreference",          10000, 2000, 20000,  Kind::number },
    { Preference::spectralLift,               "tempoSpectralLiftPreference",               0,     0,    1,      Kind::flag },
    { Preference::spectralLiftOctaves,        "tempoSpectralLiftOctavePreference",         2,     1,    2,      Kind::twoWhenAtLeastTwo },
    { Preference::spectralLiftWeightPermille, "tempoSpectralLiftWeightPermillePreference", 180,   0,    500,    Kind::number },
    { Preference::sectionExpansion,           "sectionExpansionPreference",                15,    0,    15,     Kind::number },
    { Preference::fullEditorUiScale,          "fullEditorUiScalePreference",               100,   75,   200,    Kind::number },
    { Preference::miniEditorUiScale,          "miniEditorUiScalePreference",               100,   75,   200,    Kind::number },
    { Preference::tempoRangeMinBpm,           "tempoPreferredRangeMinBpmPreference",       0,     0,    300,    Kind::number },
    { Preference::tempoRangeMaxBpm,           "tempoPreferredRangeMaxBpmPreference",       0,     0,    300,    Kind::number },
    { Preference::syncOutMode,                "syncOutModePreference",                     0,     0,      2,    Kind::number },
} };
// clang-format on

int normalise (const PreferenceRow& row, std::int64_t value) noexcept
{
    // Only Kind::number uses the row's limits; the other kinds map to their two values directly. A
    // spectralLiftOctaves of 7 becomes 2 and one of -3 becomes 1, while a lowCutHz of 5 is clamped
    // to 20.
    switch (row.kind)
    {
        case Kind::flag:
            return value != 0 ? 1 : 0;
        // Unlike a flag, a negative value counts as 0 here: -1 gives 0, where a flag would give 1.
        case Kind::positiveIsOne:
            return value > 0 ? 1 : 0;
        case Kind::twoWhenAtLeastTwo:
            return value >= 2 ? 2 : 1;
        case Kind::number:
            break;
    }

    // Clamping happens in 64 bits before the cast, so a value outside the int range cannot wrap on
    // the way to int.
    return static_cast<int> (std::clamp (value, static_cast<std::int64_t> (row.lowest), static_cast<std::int64_t> (row.highest)));
}

// Reads an attribute the way JUCE's getIntValue does (leading white space, an
// optional minus, then decimal digits up to the first other character; text
// that is not a number reads as 0), except that values beyond the int range
// saturate instead of wrapping around, so a huge value lands on the far end of
// its clamp range rather than on an arbitrary number.
std::int64_t parseSaturatedInt (const juce::String& text) noexcept
{
    // One more than the largest int, so that a negated magnitude can reach the smallest int.
    constexpr std::int64_t limit = std::numeric_limits<int>::max() + std::int64_t { 1 };

    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (negative)
        ++p;

    std::int64_t magnitude = 0;

    // Capping after each digit keeps the next multiplication by ten far inside 64 bits, however
    // long the text is. The terminating zero ends the loop like any other character that is not a
    // digit, and "12.7" gives 12.
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        magnitude = std::min (limit, magnitude * 10 + static_cast<std::int64_t> (c - '0'));

    return negative ? -magnitude : magnitude;
}

// The default stands in only for a missing attribute. One that is present but not a number reads
// as 0, so a lowCutHz of "abc" ends up at its lowest value, 20, and not at its default of 30.
std::int64_t readInt (const juce::XmlElement& xml, const char* name, std::int64_t defaultValue) noexcept
{
    if (xml.hasAttribute (name))
        return parseSaturatedInt (xml.getStringAttribute (name));

    return defaultValue;
}

std::int64_t readValue (const juce::XmlElement& xml, const PreferenceRow& row) noexcept
{
    // Flags go through JUCE's boolean reading, which also takes words such as "true"; parsing them
    // as integers would give 0.
    if (row.kind == Kind::flag)
        return xml.getBoolAttribute (row.attribute, row.defaultValue != 0) ? 1 : 0;

    return readInt (xml, row.attribute, row.defaultValue);
}
} // namespace

//==============================================================================
TonlarkPreferences::TonlarkPreferences() noexcept
{
    // Defaults are stored without normalising, so each one in the table has to be a valid value
    // for its row already.
    for (const auto& row : preferenceTable)
        values[index (row.id)] = row.defaultValue;
}

const PreferenceRow& TonlarkPreferences::getRow (Preference id) noexcept
{
    // The table is read by position, so its rows must stand in the order of the ids. A row out of
    // place would give a preference another one's range and attribute.
    return preferenceTable[index (id)];
}

void TonlarkPreferences::set (Preference id, std::int64_t value) noexcept
{
    values[index (id)] = normalise (getRow (id), value);
}

void TonlarkPreferences::setRounded (Preference id, double value) noexcept
{
    const auto& row = getRow (id);
    // The row's limits bound the rounded value, and set() then applies the row's kind to it.
    set (id, tonlark::roundAndClamp (value, row.lowest, row.highest));
}

// Writes type and key together so that they cannot disagree: a positive key gives type 1 with that
// key, and 0 or less gives 0 for both.
void TonlarkPreferences::setTapKey (std::int64_t keyCode) noexcept
{
    const auto assigned = keyCode > 0;
    set (Preference::tapAssignmentType, assigned ? 1 : 0);
    set (Preference::tapQwertyKeyCode, assigned ? keyCode : 0);
}

void TonlarkPreferences::setPreferredTempoRange (std::int64_t minBpm, std::int64_t maxBpm) noexcept
{
    // Both stored ends come from the one range built here, so they may differ from the arguments.
    // The casts below drop any fraction.
    const auto range = tonlark::PreferredTempoRange::fromBpm (static_cast<double> (minBpm), static_cast<double> (maxBpm));
    set (Preference::tempoRangeMinBpm, static_cast<std::int64_t> (range.minBpm));
    set (Preference::tempoRangeMaxBpm, static_cast<std::int64_t> (range.maxBpm));
}

// Takes a name that need not end in a zero byte, such as a stretch of the text being scanned. The
// result is the program's own zero-terminated string, not the caller's, so it outlives that text;
// nullptr means the name is unknown.
const char* TonlarkPreferences::findKnownAttribute (const char* name, size_t length) noexcept
{
    const auto matches = [name, length] (const char* attribute)
    {
        // Comparing lengths first keeps memcmp within both strings and stops a mere beginning,
        // such as "tempoLock", from matching a longer name.
        return std::strlen (attribute) == length && std::memcmp (attribute, name, length) == 0;
    };

    for (const auto& row : preferenceTable)
        if (matches (row.attribute))
            return row.attribute;

    // The older attribute has to be recognised as well, or the reader would drop it and loadFrom()
    // would have nothing to convert.
    return matches (lockedBpmTenthsAttribute) ? lockedBpmTenthsAttribute : nullptr;
}

juce::XmlElement TonlarkPreferences::toXml() const
{
    juce::XmlElement xml (stateTag);

    // Values equal to their defaults are written too, so a saved state keeps its meaning if a
    // default in the table changes.
    for (const auto& row : preferenceTable)
        xml.setAttribute (row.attribute, values[index (row.id)]);

    return xml;
}

// Replaces every preference: one missing from the element goes to its default, not to its current
// value. The row pass has to come first, since the steps after it overwrite some of its results.
// In the last step a locked tempo of 1205 tenths becomes 12050 hundredths, and that only when the
// newer attribute is absent.
void TonlarkPreferences::loadFrom (const juce::XmlElement& xml) noexcept
{
    for (const auto& row : preferenceTable)
        set (row.id, readValue (xml, row));

    // The key counts only together with the key assignment type: any other
    // type, or a key of 0, is no assignment at all.
    const auto type = readInt (xml, getRow (Preference::tapAssignmentType).attribute, 0);
    // The type is read again from the element because the pass above has already clamped it: a
    // saved type of 5 was stored as 1 there, but here it clears the assignment. Type 1 with key 65
    // is kept.
    setTapKey (type == 1 ? readInt (xml, getRow (Preference::tapQwertyKeyCode).attribute, 0) : 0);

    // The two ends of the tempo band make sense only together.
    setPreferredTempoRange (get (Preference::tempoRangeMinBpm), get (Preference::tempoRangeMaxBpm));

    // Older states kept the locked tempo in tenths of BPM.
    if (! xml.hasAttribute (getRow (Preference::tempoLockedBpmHundredths).attribute))
        set (Preference::tempoLockedBpmHundredths, readInt (xml, lockedBpmTenthsAttribute, 0) * 10);
}
