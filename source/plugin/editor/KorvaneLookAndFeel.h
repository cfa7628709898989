#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's palette. Every colour is opaque; translucency is applied where
// a colour is used.
namespace TonlarkPalette
{
inline const juce::Colour backgroundColour{0xFF090A0C};
inline const juce::Colour cardTopColour{0xFF18191C};
inline const juce::Colour cardBottomColour{0xFF121316};
inline const juce::Colour panelTopColour{0xFF101114};
inline const juce::Colour panelBottomColour{0xFF0C0D10};
inline const juce::Colour accentColour{0xFF69CD91};
inline const juce::Colour mutedTextColour{0xFF969C9E};
inline const juce::Colour warningColour{0xFFF7C154};
inline const juce::Colour alertColour{0xFFEC5555};
inline const juce::Colour neutralColour{0xFF888C96};
inline const juce::Colour controlColour{0xFF1E2023};
inline const juce::Colour controlTrackColour{0xFF1C1E21};
inline const juce::Colour tooltipBackgroundColour{0xFF121417};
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

// Component names and properties the look-and-feel recognises.
namespace TonlarkControlNames
{
inline constexpr const char* settingsCog = "tempo-settings-cog";
inline constexpr const char* referencePitchReset = "reference-pitch-reset";
inline constexpr const char* tempoAlternate = "tempo-alternate";
inline constexpr const char* tempoAlternateState = "tempo-alternate-state";
inline constexpr const char* tapSubdivision = "tempo-tap-subdivision";
} // namespace TonlarkControlNames

// Draws the editor's buttons, combo boxes and popup menus. It keeps the dark
// scheme of LookAndFeel_V4 and sets no colours of its own.
class KorvaneLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    KorvaneLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // The Alt button's look: 0 neutral, 1 alternate shown, 2 confident alternate.
    static int getAlternateButtonState (const juce::Button&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneLookAndFeel)
};

// The one look-and-feel of the program; it lives until the program exits, so
// controls and menus never outlive it.
KorvaneLookAndFeel& getKorvaneLookAndFeel();

// A card: soft vertical gradient, hairline outline, top highlight and inner shade.
void drawPremiumCard (juce::Graphics&, juce::Rectangle<int> card, juce::Colour top, juce::Colour bottom);

// The card's edges only (used again above the tempo flash glow).
void drawPremiumCardEdges (juce::Graphics&, juce::Rectangle<int> card);

// A recessed panel inside a card.
void drawInnerPanel (juce::Graphics&, juce::Rectangle<int> panel, juce::Colour top, juce::Colour bottom, float cornerRadius);
