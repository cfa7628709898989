#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The tuner's two displays, in design units: a segmented needle meter and a
// strobe. Each is computed first (what goes where), then drawn from that, so
// the layout can be checked without a window.

struct NeedleDisplay
{
    static NeedleDisplay compute (juce::Rectangle<float> area, float cents, bool valid, bool small);

    bool drawn = false; // nothing is drawn in a display too small for it
    bool valid = false;
    bool small = false;
    juce::Rectangle<float> area;
    std::vector<juce::Rectangle<float>> segments;
    float cornerRadius = 3.5f;
    bool hasMarker = false;
    juce::Rectangle<float> marker;
    float glowIntensity = 0.0f; // the centre segments' glow, 0 without a reading
    float inTuneWeight = 0.0f;
    bool hasLabels = false;
    juce::Rectangle<float> labelBoxes[3]; // "-50", "0", "+50"
};

struct StrobeDisplay
{
    static StrobeDisplay compute (juce::Rectangle<float> area, float cents, float phase, bool valid, bool small);

    bool drawn = false;
    bool valid = false;
    bool reduced = false;
    juce::Rectangle<float> area;
    juce::Rectangle<float> panel;
    juce::Rectangle<float> barArea;
    std::vector<juce::Rectangle<float>> tracks;
    float barPitch = 0.0f;
    float barWidth = 0.0f;
    float phaseShift = 0.0f;
    float barAlpha = 0.055f;
    float inTuneWeight = 0.0f;
    bool hasLabels = false;
    juce::Rectangle<float> labelRow;
};

void drawTunerNeedleDisplay (juce::Graphics&, const NeedleDisplay&, juce::Colour colour, juce::Colour textColour);
void drawTunerStrobeDisplay (juce::Graphics&, const StrobeDisplay&, juce::Colour colour, juce::Colour textColour);

// The smooth step (3 - 2x) x² of x clamped to 0..1.
float smoothStep (float x) noexcept;
