#pragma once

#include "plugin/editor/tempo/TempoCardModel.h"

#include <juce_graphics/juce_graphics.h>

// How the tempo card draws what its model says, in design units.
namespace TempoCardPainting
{
// Over the card's surface, under everything else: the beat flash's glow
// (alpha 0 draws nothing). The scale is the window's, so the glow keeps its
// inset in pixels.
void paintCardSurfaceExtras (juce::Graphics&, const TempoCardModel&, float windowScale);

// The expanded card's body.
void paintBody (juce::Graphics&, const TempoCardModel&);

// The collapsed card's line: green while there is a tempo.
void paintCollapsedSummary (juce::Graphics&, const TempoCardModel&);
} // namespace TempoCardPainting
