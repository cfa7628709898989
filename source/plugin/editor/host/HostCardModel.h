#pragma once

#include "analysis/core/AnalysisState.h"
#include "plugin/editor/host/CorrelationMeter.h"
#include "plugin/editor/shared/layout/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// What the input/host card shows, computed once from its slice of the
// snapshot, the correlation display and the layout (design units), without a
// window: the host's status pill, its SMPTE time, tempo and time signature,
// and the correlation meter with its on/off light.
struct HostCardModel
{
    struct Input
    {
        juce::Rectangle<int> panel;
        bool mini = false;
        tonlark::InputLevelResult level;
        tonlark::HostTransportResult host;
        CorrelationDisplay correlation;
        bool correlationMeterOn = true;
        juce::Rectangle<int> correlationRow; // the meter's row; no height while the meter is off
        juce::Rectangle<int> correlationLight; // where the layout puts the meter's on/off light
    };

    enum class StatusColour
    {
        neutral,
        playing,
        recording
    };

    static HostCardModel compute (const Input&);

    // The texts the card and its collapsed summary use.
    static juce::String formatHostSmpteText (const tonlark::HostTransportResult&);
    static juce::String formatHostTempoText (const tonlark::HostTransportResult&);
    static juce::String formatHostTimeSignatureText (const tonlark::HostTransportResult&);
    static juce::String getStatusWord (const tonlark::HostTransportResult&);
    static StatusColour getStatusColour (const tonlark::HostTransportResult&);

    juce::String statusText;
    StatusColour statusColour = StatusColour::neutral;
    juce::String summaryText;

    juce::Rectangle<int> statusPill;
    float statusPillCorner = 11.0f;
    float statusFontHeight = 9.2f;

    // SMPTE, BPM and TIME SIG: labelled tiles in Default and Compact, plain
    // texts in Mini.
    struct Tile
    {
        juce::Rectangle<int> bounds, labelBox, valueBox;
        juce::String label, value;

        bool operator== (const Tile& o) const noexcept
        {
            return bounds == o.bounds && labelBox == o.labelBox && valueBox == o.valueBox && label == o.label && value == o.value;
        }
    };

    bool drawsTiles = true;
    float valueFontHeight = 10.6f;
    std::array<Tile, 3> tiles {};

    juce::Rectangle<int> correlationLight;
    bool correlationLightOn = true;
    CorrelationMeterModel meter;

    // Only the readout (status, texts, meter) can have changed: the card's
    // shape is the same.
    bool hasSameControlsAs (const HostCardModel&) const noexcept;

    // Of the readout, what differs from an earlier model; the meter alone
    // moves on almost every tick.
    juce::Rectangle<int> getChangedReadoutArea (const HostCardModel& before) const noexcept;

    bool operator== (const HostCardModel&) const noexcept;
    bool operator!= (const HostCardModel& o) const noexcept { return ! operator== (o); }
};
