#pragma once

namespace tonlark
{

// The tuner's modes. The value doubles as the item id of the instrument
// selector, so the numbers are fixed. Anything outside Guitar..Ukulele is
// read as Chromatic.
enum class TunerMode : int
{
    Chromatic = 1,
    Guitar = 2,
    Bass = 3,
    Violin = 4,
    Viola = 5,
    Cello = 6,
    DoubleBass = 7,
    Mandolin = 8,
    Banjo = 9,
    Ukulele = 10
};

// A read-only run of catalogue entries: a pointer and a count.
template <typename Item>
struct CatalogueSpan
{
    const Item* data = nullptr;
    int size = 0;

    bool isEmpty() const noexcept { return size <= 0 || data == nullptr; }
    const Item* begin() const noexcept { return data; }
    const Item* end() const noexcept { return data + (isEmpty() ? 0 : size); }
    const Item& operator[] (int index) const noexcept { return data[index]; }
};

struct TuningString
{
    const char* label; // note letter, '#' for sharps, no octave
    int targetNote; // MIDI note number, 69 = A at the reference pitch
};

struct TuningDefinition
{
    int id; // 1-based within its instrument
    const char* name;
    const TuningString* strings;
    int stringCount;
};

struct InstrumentDefinition
{
    TunerMode mode;
    const char* name;
    const TuningDefinition* tunings;
    int tuningCount;
};

struct TuningOption
{
    int id = 0;
    const char* name = "";
};

constexpr int maxTuningsPerInstrument = 8;

// The ten modes in selector order, Chromatic first.
CatalogueSpan<InstrumentDefinition> getInstrumentDefinitions() noexcept;

const char* getTunerModeName (TunerMode mode) noexcept;

// The tunings of an instrument as selector entries. They are copied into one
// shared static array that the next call overwrites: message thread only.
// Empty for Chromatic.
CatalogueSpan<TuningOption> getTuningOptionsForMode (TunerMode mode) noexcept;

// The tuning with the given id, the instrument's first tuning for an unknown
// id, or nullptr for Chromatic.
const TuningDefinition* getTuningDefinition (TunerMode mode, int tuningId) noexcept;

// The id of the instrument's first tuning; 0 for Chromatic.
int getDefaultTuningIdForMode (TunerMode mode) noexcept;

} // namespace tonlark
