#pragma once

#include <juce_graphics/juce_graphics.h>

// Painting helpers shared by the cards and the look-and-feel. Everything is
// drawn in design units.

// A rectangle inset by half a pixel, so a one-unit outline lands on whole pixels.
juce::Rectangle<float> getHairlineBounds (juce::Rectangle<float>);

void fillVerticalGradient (juce::Graphics&, juce::Rectangle<float>, juce::Colour top, juce::Colour bottom, float cornerRadius);

// A card: soft vertical gradient, hairline outline, top highlight and inner shade.
void drawPremiumCard (juce::Graphics&, juce::Rectangle<int> card, juce::Colour top, juce::Colour bottom);

// The card's edges only (used again above the tempo flash glow).
void drawPremiumCardEdges (juce::Graphics&, juce::Rectangle<int> card);

// A recessed panel inside a card.
void drawInnerPanel (juce::Graphics&, juce::Rectangle<int> panel, juce::Colour top, juce::Colour bottom, float cornerRadius);

// The chevron at the left of a card's header: pointing down when the card is
// expanded, right when it is collapsed.
void drawSectionChevron (juce::Graphics&, juce::Rectangle<int> header, bool expanded);

// The ON/OFF pill that switches a card's analysis.
void drawSectionEnableToggle (juce::Graphics&, juce::Rectangle<int> pill, bool on);

// The one-line summary a collapsed card shows right of its header.
void drawCollapsedSummary (juce::Graphics&, juce::Rectangle<int> card, const juce::String& text,
                           juce::Colour colour = juce::Colours::white.withAlpha (0.82f));
