#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Every preference the processor keeps, in the order the saved state writes them.
enum class Preference : int
{
    tapAssignmentType,
    tapQwertyKeyCode,
    referencePitchTenthsHz,
    alwaysOnTop,
    compactMode,
    miniMode,
    editorDisplayMode,
    tunerDisplayMode,
    tunerSecondaryView,
    tunerAnalysisEnabled,
    correlationMeter,
    tempoAnalysisEnabled,
    tempoFlashEnabled,
    tempoLock,
    tempoLockedBpmHundredths,
    tempoTapQuantize,
    tempoTapQuantizeResolution,
    tempoTapSubdivision,
    tempoAnalysisGainControl,
    lowCutEnabled,
    lowCutHz,
    highCutEnabled,
    highCutHz,
    spectralLift,
    spectralLiftOctaves,
    spectralLiftWeightPermille,
    sectionExpansion,
    fullEditorUiScale,
    miniEditorUiScale,
    tempoRangeMinBpm,
    tempoRangeMaxBpm,
    syncOutMode,
    count
};

// How a stored value is brought into range, on every set and on every load.
enum class PreferenceKind
{
    number, // clamped to lowest..highest
    flag, // 0 or 1; loaded the way JUCE reads a bool attribute
    positiveIsOne, // 1 when above 0, else 0
    twoWhenAtLeastTwo // 2 when 2 or more, else 1
};

struct PreferenceRow
{
    Preference id;
    const char* attribute;
    int defaultValue;
    int lowest;
    int highest;
    PreferenceKind kind;
};

// The processor's preferences as fixed-point integers, each one brought into
// its row's range whenever it is written. Saving and loading walk the table,
// so a new preference is one row.
class TonlarkPreferences
{
public:
    TonlarkPreferences() noexcept;

    static const PreferenceRow& getRow (Preference id) noexcept;

    int get (Preference id) const noexcept { return values[index (id)]; }
    bool isOn (Preference id) const noexcept { return get (id) != 0; }

    // Stores the value as its row allows (clamped or normalised).
    void set (Preference id, std::int64_t value) noexcept;
    void setOn (Preference id, bool on) noexcept { set (id, on ? 1 : 0); }

    // A user value in the preference's unit (tenths of Hz, hundredths of
    // BPM, ...): rounded, halves away from zero, then clamped to the row.
    void setRounded (Preference id, double value) noexcept;

    // The tap key: a key code above 0 assigns it, anything else clears it.
    void setTapKey (std::int64_t keyCode) noexcept;

    // The preferred tempo band in whole BPM, both ends at once (the rule of
    // tonlark::PreferredTempoRange: 0 or no band left is automatic, 0 and 0;
    // otherwise 30..300 and in order).
    void setPreferredTempoRange (std::int64_t minBpm, std::int64_t maxBpm) noexcept;

    // The state element, every row in table order.
    juce::XmlElement toXml() const;

    // Replaces every value from an element's attributes: a missing attribute
    // takes its row's default, everything else is brought into range.
    void loadFrom (const juce::XmlElement& xml) noexcept;

    // The attribute of that name that a load reads (every row and the older
    // tenths tempo), or nullptr.
    static const char* findKnownAttribute (const char* name, size_t length) noexcept;

    static constexpr const char* stateTag = "TonlarkState";

    // The older form of the locked tempo, in tenths of BPM. Read, never written.
    static constexpr const char* lockedBpmTenthsAttribute = "tempoLockedBpmTenthsPreference";

private:
    static size_t index (Preference id) noexcept { return static_cast<size_t> (id); }

    std::array<int, static_cast<size_t> (Preference::count)> values {};
};
