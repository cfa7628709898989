#pragma once

#include "analysis/core/AnalysisState.h"
#include "analysis/pitch/InstrumentTunings.h"

#include <juce_core/juce_core.h>

#include <array>

// What the tuner shows, between the displayed pitch and the card: the note and
// cents at the user's reference pitch for A, an overtone folded back onto the
// nearest string of the chosen tuning, which string is being tuned (held in
// tune for a second, it is marked and the next untuned one follows), and the
// smoothed cents and strobe phase the displays animate with.
//
// Window-free: the editor's timer feeds it each new reading with the time.
class GuidedTuner
{
public:
    static constexpr int maxGuidedStrings = 8;

    //==============================================================================
    void setReferencePitchHz (float hz) noexcept;
    float getReferencePitchHz() const noexcept { return referenceHz; }

    // Chooses the instrument and tuning (an unknown tuning id means the
    // instrument's first); starts over.
    void setInstrument (tonlark::TunerMode mode, int tuningId) noexcept;
    tonlark::TunerMode getTunerMode() const noexcept { return tunerMode; }
    int getTuningId() const noexcept { return tuning != nullptr ? tuning->id : 0; }
    const tonlark::TuningDefinition* getTuning() const noexcept { return tuning; }
    bool isGuided() const noexcept { return tuning != nullptr; }
    int getCurrentTuningStringCount() const noexcept;

    //==============================================================================
    // Conversions at the reference pitch.
    int getReferenceAdjustedMidiNote (float hz) const noexcept;
    float getReferenceAdjustedCents (float hz) const noexcept;
    float getReferenceAdjustedFrequencyForMidiNote (int note) const noexcept;
    float getCentsOffsetFromTarget (float hz, int note) const noexcept;

    float getHarmonicFilteredFrequencyHz (const tonlark::PitchResult&) const noexcept;
    int findClosestTuningString (const tonlark::PitchResult&, float& cents) const noexcept;

    //==============================================================================
    // A new reading: the guided string, then the smoothed cents and the strobe
    // phase (dtSeconds since the previous tick, clamped to 0..0.2).
    void update (const tonlark::PitchResult&, double nowSeconds, double dtSeconds) noexcept;

    // Back to no string: on a change of instrument, tuning or reference pitch.
    void reset() noexcept;

    // The user chose the string to tune (a click on its slot).
    void selectGuidedString (int index) noexcept;

    // The note and cents shown. Guided: the label and cents of the string
    // the reading is closest to (the guided string while it is played);
    // chromatic: the note the reading is.
    juce::String getDisplayedNoteText (const tonlark::PitchResult&) const;
    float getDisplayedCents (const tonlark::PitchResult&) const noexcept;

    // Guided: the string a reading (its overtone-folded frequency) is shown
    // as, and whether that is the guided string; -1 and false in Chromatic.
    int getShownStringIndex (float filteredHz) const noexcept;
    bool showsGuidedString (float filteredHz) const noexcept;

    int getGuidedStringIndex() const noexcept { return guidedStringIndex; }
    float getGuidedCents() const noexcept { return guidedCents; }
    bool isStringTuned (int index) const noexcept { return index >= 0 && index < maxGuidedStrings && guidedTunedStrings[(size_t) index]; }
    float getDisplayedTunerCents() const noexcept { return displayedTunerCents; }
    int getDisplayedTunerCentsKey() const noexcept { return displayedTunerCentsKey; }
    float getStrobePhase() const noexcept { return strobePhase; }

    // 1 up to 2 cents off, 0 from 5 cents on, smooth in between; 0 without a reading.
    static float getInTuneWeight (float cents, bool hasReading) noexcept;

private:
    void selectString (int index) noexcept;
    void updateGuidedString (const tonlark::PitchResult&, float filteredHz, double now) noexcept;
    void updateDisplayedCents (const tonlark::PitchResult&, float filteredHz, double dt) noexcept;
    int findClosestString (float filteredHz, float& cents) const noexcept;
    float getDisplayedCentsFor (float filteredHz) const noexcept;
    void advanceAfterTuned (int stringCount, float frequency, double now) noexcept;
    int getTargetNote (int stringIndex) const noexcept;

    float referenceHz = 440.0f;
    tonlark::TunerMode tunerMode = tonlark::TunerMode::Chromatic;
    const tonlark::TuningDefinition* tuning = nullptr; // none in Chromatic

    int guidedStringIndex = -1;
    float guidedCents = 0.0f;
    double guidedInTuneSince = -1.0;
    double guidedHoldUntil = -1.0;
    bool guidedAutoAdvanced = false;
    std::array<bool, maxGuidedStrings> guidedTunedStrings {};
    float displayedTunerCents = 0.0f;
    int displayedTunerCentsKey = -1;
    float strobePhase = 0.0f;
};
