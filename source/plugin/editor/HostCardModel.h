#pragma once

#include "analysis/AnalysisState.h"
#include "plugin/editor/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

// What the input/host card shows, computed once from its slice of the
// snapshot and the layout (design units), without a window.
struct HostCardModel
{
    struct Input
    {
        juce::Rectangle<int> panel;
        bool mini = false;
        tonlark::InputLevelResult level;
        tonlark::HostTransportResult host;
        bool correlationMeterOn = true;
        juce::Rectangle<int> correlationLight; // where the layout puts the meter's on/off light
    };

    enum class StatusColour
    {
        neutral,
        playing,
        recording
    };

    static HostCardModel compute (const Input&);

    juce::String statusText;
    StatusColour statusColour = StatusColour::neutral;
    juce::String levelText;
    juce::String summaryText;

    juce::Rectangle<int> statusPill;
    float statusPillCorner = 11.0f;
    float statusFontHeight = 9.2f;
    juce::Rectangle<int> levelTile;
    bool drawsLevelPanel = true;
    int levelTextInset = 8;
    float levelFontHeight = 17.0f;
    juce::Rectangle<int> correlationLight;
    bool correlationLightOn = true;

    bool operator== (const HostCardModel&) const noexcept;
    bool operator!= (const HostCardModel& o) const noexcept { return ! operator== (o); }
};
