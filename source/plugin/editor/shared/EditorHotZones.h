#pragma once

#include "plugin/editor/shared/EditorLayout.h"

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
    bool isClickable (juce::Point<int> designPoint) const;
    bool showsPointingHand (juce::Point<int> designPoint) const;
    juce::String getTooltip (juce::Point<int> designPoint) const;

private:
    using SectionId = TonlarkEditorLayout::SectionId;
    bool isFull() const noexcept { return layout.displayMode == TonlarkEditorLayout::EditorDisplayMode::full; }
    bool isShown (SectionId id) const noexcept { return layout.isSectionShownInDisplayMode (id); }
    bool correlationToggleActive() const noexcept { return isFull() && layout.isSectionExpanded (SectionId::inputHost); }
    bool tempoBodyReachable() const noexcept;
    static bool anyContains (const std::vector<juce::Rectangle<int>>&, juce::Point<int>) noexcept;
};
