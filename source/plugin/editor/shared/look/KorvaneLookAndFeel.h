#pragma once

#include "plugin/editor/shared/look/EditorStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneLookAndFeel)
};

// The one look-and-feel of the program; it lives until the program exits, so
// controls and menus never outlive it.
KorvaneLookAndFeel& getKorvaneLookAndFeel();

// The editor's controls in the Korvane look: no keyboard focus of their own
// (the editor keeps it, so the tap key always works), and the shared colours.
// What a screen reader says for a control: its name and what it does.
void setAccessibleText (juce::Component&, const juce::String& title, const juce::String& description);

void applyKorvaneStyle (juce::TextButton&);
void applyKorvaneStyle (juce::ComboBox&);
void applyKorvaneStyle (juce::Slider&);
void applyKorvaneStyle (juce::TextEditor&);
