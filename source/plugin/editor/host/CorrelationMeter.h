#pragma once

#include "analysis/core/AnalysisState.h"

#include <juce_graphics/juce_graphics.h>

// What the correlation meter shows between two snapshots: the marker eases
// toward each new reading and a hold value remembers the recent minimum, so a
// brief phase problem stays visible after the signal has recovered.
struct CorrelationDisplay
{
    static constexpr float markerFollow = 0.24f; // share of the way to a valid reading per update
    static constexpr float markerReturn = 0.14f; // share of the way back to +1 without one
    static constexpr float holdReturn = 0.08f; // the hold's share of the way back after it expires
    static constexpr double holdSeconds = 1.15;

    float displayedCorrelation = 1.0f;
    float correlationHoldValue = 1.0f;
    double correlationHoldSeconds = 0.0;

    // One update per new snapshot, at the tick's time in seconds.
    void update (const tonlark::InputLevelResult&, double nowSeconds) noexcept;

    bool operator== (const CorrelationDisplay& o) const noexcept
    {
        return displayedCorrelation == o.displayedCorrelation && correlationHoldValue == o.correlationHoldValue
               && correlationHoldSeconds == o.correlationHoldSeconds;
    }
};

// The meter's drawing in design units, computed without a window from its row
// and what it displays.
struct CorrelationMeterModel
{
    static CorrelationMeterModel compute (juce::Rectangle<int> row, const CorrelationDisplay&, bool correlationValid);

    // The marker's colour: green from +0.25 up, toward amber down to 0, then
    // through orange to red at -1; grey while there is no valid reading.
    static juce::Colour getMarkerColour (float correlation, bool valid) noexcept;

    bool drawn = false; // a row too small for the bar draws nothing
    bool small = false; // Mini's row: smaller label and marker, no scale
    juce::Rectangle<int> row;
    juce::Rectangle<int> labelBox;
    float labelFontHeight = 7.8f;
    float barX = 0.0f, barWidth = 0.0f;
    float centreY = 0.0f, bandTop = 0.0f, bandHeight = 0.0f;

    bool showsScale = false;
    juce::Rectangle<int> minusOneBox, zeroBox, plusOneBox;

    bool showsHoldDot = false;
    float holdX = 0.0f;

    float markerValue = 1.0f;
    float markerX = 0.0f;
    float markerRadius = 4.2f;
    juce::Colour markerColour;

    // Everything the meter can paint, glow included.
    juce::Rectangle<int> getPaintedArea() const noexcept;

    bool operator== (const CorrelationMeterModel&) const noexcept;
    bool operator!= (const CorrelationMeterModel& o) const noexcept { return ! operator== (o); }
};

void drawStereoCorrelationMeter (juce::Graphics&, const CorrelationMeterModel&);

// The meter's round on/off light; dimmed while the meter is switched off.
void drawCorrelationMeterLight (juce::Graphics&, juce::Rectangle<int> light, bool on);
