#pragma once

#include "analysis/core/AnalysisState.h"
#include "plugin/editor/shared/layout/EditorLayout.h"
#include "plugin/editor/tuner/GuidedTuner.h"
#include "plugin/editor/tuner/TunerDisplays.h"

#include <juce_graphics/juce_graphics.h>

// What the tuner card shows, computed once from its slice of the snapshot, its
// preferences and the layout: the texts, which controls are shown, and the
// geometry it draws and places its controls with (design units). No window is
// needed to compute it.
struct TunerCardModel
{
    struct Input
    {
        juce::Rectangle<int> panel;
        TonlarkEditorLayout::EditorView view = TonlarkEditorLayout::EditorView::defaultView;
        bool bodyVisible = true;

        tonlark::PitchResult pitch;
        GuidedTuner tuner; // the reference pitch, the instrument and the guided state
        bool analysisEnabled = true;
        int displayMode = 0; // 0 needle, 1 strobe
        bool secondaryViewEnabled = true;
        bool muteEnabled = false;

        // How far the tuning selector has claimed its slot (0 hidden, 1 shown).
        // It claims it only for instruments with several tunings.
        float tuningSlotAlpha = 0.0f;
        int tuningCount = 0;
    };

    // One string of the guided tuning, as a slot above the reading.
    struct StringSlot
    {
        juce::Rectangle<int> bounds;
        juce::String label;
        bool current = false;
        bool tuned = false;

        bool operator== (const StringSlot& o) const noexcept { return bounds == o.bounds && label == o.label && current == o.current && tuned == o.tuned; }
    };

    // A child control: shown (visible and enabled) with its design bounds, or hidden.
    struct Control
    {
        bool shown = false;
        bool enabled = false;
        juce::Rectangle<int> bounds;
        float alpha = 1.0f;

        bool operator== (const Control& o) const noexcept { return shown == o.shown && enabled == o.enabled && bounds == o.bounds && alpha == o.alpha; }
    };

    static TunerCardModel compute (const Input&);

    // The reference pitch a typed entry asks for ("445", "445 Hz", " 441.26Hz ",
    // "441,5" with a decimal comma):
    // a number is clamped to 430..450 Hz; an empty or unreadable entry ("",
    // "Hz", ".", "4.4.0") keeps the last good pitch, so a slip of the keyboard
    // cannot retune the instrument 10 Hz flat.
    static float readReferencePitchEntry (const juce::String& typed, float lastGoodHz);

    // Where the header's controls sit, shown or not; a click there is no
    // click on the header row.
    static std::vector<juce::Rectangle<int>> getHeaderControlRects (const Input&);

    // Texts.
    bool hasReading = false;
    juce::String noteText;
    juce::String frequencyText;
    juce::String centsText;
    juce::String summaryText;
    juce::String secondaryViewText;
    juce::String secondaryViewTooltip;
    juce::String muteTooltip;

    // The reading: the smoothed cents (clamped to +-50, 0 without a reading),
    // their colour and how close to in tune they are (for the glows).
    float cents = 0.0f;
    juce::Colour centsColour;
    float inTuneWeight = 0.0f;

    // The body.
    float contentOpacity = 1.0f;
    bool showsReferenceLabel = false;
    juce::Rectangle<int> referenceLabelBox, noteBox, frequencyBox, centsBox;
    float noteHeight = 0.0f, frequencyHeight = 0.0f, centsHeight = 0.0f;
    bool centsBold = false;
    std::vector<StringSlot> stringSlots;
    bool primaryIsStrobe = false;
    juce::Rectangle<int> displayColumn, primaryDisplay, secondaryDisplay;
    NeedleDisplay needle;
    StrobeDisplay strobe;
    NeedleDisplay smallNeedle;
    StrobeDisplay smallStrobe;

    // The collapsed card's summary: a small scale with a marker and the note.
    float summaryMarkerPosition = 0.0f; // -1..1 along the scale
    juce::String summaryNoteText;

    // The header controls.
    Control displayModeSelector, instrumentSelector, tuningSelector, secondaryViewButton, muteButton,
        referenceEditor, referenceResetButton;
    bool secondaryViewOn = false;
    bool muteOn = false;
    int displayMode = 0;

    // The header's controls are the same: only the reading (note, cents,
    // displays, string slots) can have changed, so only it needs painting.
    bool hasSameControlsAs (const TunerCardModel&) const noexcept;
    juce::Rectangle<int> getReadoutArea() const noexcept;
    juce::Rectangle<int> getChangedReadoutArea (const TunerCardModel& before) const noexcept { return getReadoutArea().getUnion (before.getReadoutArea()); }

    bool operator== (const TunerCardModel&) const noexcept;
    bool operator!= (const TunerCardModel& o) const noexcept { return ! operator== (o); }
};
