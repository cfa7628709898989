#pragma once

#include <juce_graphics/juce_graphics.h>

// The band above the cards: the logo, the name, the byline and the version,
// in design units.
void drawEditorHeader (juce::Graphics&, bool mini);

// The top of the byline's box ("by Korvane"), in design units.
int getBylineTop (bool mini) noexcept;
