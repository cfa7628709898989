#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette. Every colour is opaque; translucency is applied where
// a colour is used.
namespace TonlarkPalette
{
inline const juce::Colour backgroundColour { 0xFF090A0C };
inline const juce::Colour cardTopColour { 0xFF18191C };
inline const juce::Colour cardBottomColour { 0xFF121316 };
inline const juce::Colour panelTopColour { 0xFF101114 };
inline const juce::Colour panelBottomColour { 0xFF0C0D10 };
inline const juce::Colour accentColour { 0xFF69CD91 };
inline const juce::Colour mutedTextColour { 0xFF969C9E };
inline const juce::Colour warningColour { 0xFFF7C154 };
inline const juce::Colour alertColour { 0xFFEC5555 };
inline const juce::Colour neutralColour { 0xFF888C96 };
inline const juce::Colour controlColour { 0xFF1E2023 };
inline const juce::Colour controlTrackColour { 0xFF1C1E21 };
inline const juce::Colour tooltipBackgroundColour { 0xFF121417 };
} // namespace TonlarkPalette

// The editor's fonts: the default sans-serif face at fixed heights.
namespace TonlarkFonts
{
inline juce::Font getTitleFont (bool mini) { return juce::Font (mini ? 11.0f : 14.0f, juce::Font::bold); }
inline juce::Font getBylineFont (bool mini) { return juce::Font (mini ? 7.0f : 8.5f, juce::Font::italic); }
inline juce::Font getVersionFont (bool mini) { return juce::Font (mini ? 7.5f : 9.5f, juce::Font::plain); }
inline juce::Font getCollapsedSummaryFont() { return juce::Font (12.0f, juce::Font::bold); }
inline juce::Font getSectionToggleFont() { return juce::Font (7.2f, juce::Font::bold); }
inline juce::Font getTextButtonFont (float buttonHeight) { return juce::Font (juce::jmin (0.48f * buttonHeight + 2.0f, 14.0f), juce::Font::plain); }
inline juce::Font getSubdivisionButtonFont (float buttonHeight) { return juce::Font (juce::jlimit (7.0f, 14.0f, 0.62f * buttonHeight), juce::Font::plain); }
inline juce::Font getIconButtonFont (float buttonHeight) { return juce::Font (0.78f * buttonHeight, juce::Font::plain); }
inline juce::Font getComboBoxFont (float boxHeight) { return juce::Font (juce::jmin (0.58f * boxHeight, 13.0f), juce::Font::plain); }
inline juce::Font getPopupMenuFont() { return juce::Font (13.0f, juce::Font::plain); }
} // namespace TonlarkFonts

// How a card looks while its analysis is switched off: its controls keep
// working but are dimmed, and its painted readouts fade further.
namespace TonlarkAlpha
{
constexpr float disabledControl = 0.42f;
constexpr float disabledContent = 0.38f;
} // namespace TonlarkAlpha

// Component names, by which tests and tools find the controls that carry no text.
namespace TonlarkControlNames
{
inline constexpr const char* settingsCog = "tempo-settings-cog";
inline constexpr const char* referencePitchReset = "reference-pitch-reset";
inline constexpr const char* tempoAlternate = "tempo-alternate";
inline constexpr const char* tapSubdivision = "tempo-tap-subdivision";
} // namespace TonlarkControlNames
