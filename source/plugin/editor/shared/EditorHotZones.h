#pragma once

#include "plugin/editor/shared/layout/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The painted parts of the window that answer the mouse: which action a click
// at a design point triggers (tested in a fixed order, the first match wins),
// whether the point is clickable, and the window's own tooltips. Data and pure
// functions over the layout, no window.
struct EditorHotZones
{
    enum class Action
    {
        none,
        toggleCorrelationMeter,
        toggleTunerAnalysis,
        toggleTempoAnalysis,
        toggleHostSection,
        toggleTunerSection,
        toggleTempoSection,
        selectGuidedString,
        copyTempo,
        adoptHalfTempo,
        adoptDoubleTempo,
        tapTempo
    };

    struct Hit
    {
        Action action = Action::none;
        int stringIndex = -1;
    };

    // The rectangles the cards contribute, in design units.
    const TonlarkEditorLayout& layout;
    std::vector<juce::Rectangle<int>> tunerHeaderControls; // clicks on them are not header clicks
    std::vector<juce::Rectangle<int>> tempoHeaderButtons; // likewise, whether or not the buttons show
    std::vector<juce::Rectangle<int>> guidedStringTargets;
    juce::Rectangle<int> tempoCopyIcon, halfTempoPill, doubleTempoPill, tempoDisplay;

    Hit hitTest (juce::Point<int> designPoint) const;

    // The painted controls as the keyboard and screen readers reach them: the
    // chevrons, the ON/OFF pills, the correlation light, the copy icon, the
    // Half and Double choices and the guided strings. A click in the middle
    // of a target's bounds does what pressing it does. (The tempo display's
    // tap is left out: the Tap button does the same.)
    struct KeyboardTarget
    {
        Hit hit;
        juce::Rectangle<int> bounds; // design units
        juce::String title, description;
        bool on = false; // expanded, enabled, shown, chosen or being tuned
    };

    // What the targets say about themselves beyond the layout.
    struct TargetStates
    {
        bool tunerAnalysisOn = true, tempoAnalysisOn = true;
        std::vector<juce::String> guidedStringNames; // one per target, in order
        int currentGuidedString = -1;
        juce::String halfTempoValue, doubleTempoValue; // "70.0 BPM"
        bool halfChosen = false, doubleChosen = false;
    };

    // Those there now, in no particular order (the window orders them with
    // its other controls).
    std::vector<KeyboardTarget> getKeyboardTargets (const TargetStates&) const;

    // Every target there can be, each with its name and description before
    // any state is known: the window makes one stand-in control for each.
    static constexpr int maxGuidedStrings = 8;
    static std::vector<KeyboardTarget> getEveryKeyboardTarget();
    bool isClickable (juce::Point<int> designPoint) const;
    bool showsPointingHand (juce::Point<int> designPoint) const;
    juce::String getTooltip (juce::Point<int> designPoint) const;

private:
    using SectionId = TonlarkEditorLayout::SectionId;
    bool isFull() const noexcept { return layout.displayMode == TonlarkEditorLayout::EditorDisplayMode::full; }
    bool isShown (SectionId id) const noexcept { return layout.isSectionShownInDisplayMode (id); }
    bool correlationToggleActive() const noexcept { return isFull() && layout.isSectionExpanded (SectionId::inputHost); }
    bool tempoBodyReachable() const noexcept;
    juce::Rectangle<int> getChevronBounds (SectionId) const;
    static KeyboardTarget describe (Hit, const TargetStates&);
    static bool anyContains (const std::vector<juce::Rectangle<int>>&, juce::Point<int>) noexcept;
};
