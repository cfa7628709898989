/*
 * Paints the editor's buttons, combo boxes and popup menus, and dresses controls in that style.
 * JUCE asks for a button's background and its text in separate calls, so each works out from the
 * button's class whether it is an icon, an Alt button, a subdivision button or a plain one. The
 * applyKorvaneStyle overloads attach buttons and combo boxes to the one shared instance, whereas
 * sliders and text editors receive colours only. No drawing state is kept between calls; it comes
 * from the arguments and the control itself.
 */
#include "plugin/editor/shared/look/KorvaneLookAndFeel.h"

#include "plugin/editor/tempo/choices/AlternateButton.h"
#include "plugin/editor/shared/look/CardPainting.h"
#include "plugin/editor/shared/look/IconButton.h"
#include "plugin/editor/tempo/SubdivisionButton.h"

namespace
{
const juce::Colour idleButtonColour { 0xFF1A1C1F };
const juce::Colour alternateShownColour { 0xFF397652 };
const juce::Colour popupMenuBottomColour { 0xFF0F1013 };
const juce::Colour comboBoxBottomColour { 0xFF111215 };

// Told by class, not by name or symbol, so a plain TextButton that shows a symbol still gets a
// frame.
bool isIconButton (const juce::Component& c) { return dynamic_cast<const IconButton*> (&c) != nullptr; }
bool isSubdivisionButton (const juce::Component& c) { return dynamic_cast<const SubdivisionButton*> (&c) != nullptr; }

// The Alt button's state, or neutral for any other button.
AlternateButton::State getAlternateState (const juce::Component& c)
{
    if (const auto* alternate = dynamic_cast<const AlternateButton*> (&c))
        return alternate->getState();

    // Neutral is also a real state of an Alt button, so a caller that must tell a neutral Alt
    // button from a plain one has to test the class as well.
    return AlternateButton::State::neutral;
}

// Strokes an open line from a through b to c; the path is not closed, so no edge joins c back to
// a.
void strokeChevron (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, float width)
{
    juce::Path path;
    path.startNewSubPath (a);
    path.lineTo (b);
    path.lineTo (c);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

//==============================================================================
void KorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    using namespace TonlarkPalette;
    const auto bounds = button.getLocalBounds().toFloat();
    const auto on = button.getToggleState();

    // Icon buttons end here with at most a wash, so none of the frame code below applies to them.
    if (isIconButton (button))
    {
        if (highlighted || down)
        {
            g.setColour ((on ? accentColour : juce::Colours::white).withAlpha (down ? 0.12f : 0.07f));
            g.fillEllipse (bounds.reduced (2.0f));
        }

        return;
    }

    using AlternateState = AlternateButton::State;
    const auto p = getHairlineBounds (bounds);
    const auto alternate = dynamic_cast<const AlternateButton*> (&button) != nullptr;
    const auto alternateState = getAlternateState (button);
    const auto alternateActive = alternateState != AlternateState::neutral;

    juce::Colour base;

    // The Alt button takes its fill from its state and ignores the toggle state here; in neutral
    // it gets the same idle fill as a plain button that is off.
    if (alternate)
        base = alternateState == AlternateState::confidentAlternate
                   ? accentColour.withAlpha (0.76f)
                   : (alternateState == AlternateState::alternateShown ? alternateShownColour : idleButtonColour).withAlpha (0.88f);
    else
        base = on ? accentColour.withAlpha (0.18f) : idleButtonColour.withAlpha (0.88f);

    g.setColour (base);
    g.fillRoundedRectangle (p, 8.0f);

    if (down || highlighted)
    {
        const auto washColour = (alternateActive || on) ? accentColour : juce::Colours::white;
        g.setColour (washColour.withAlpha (down ? 0.16f : 0.08f));
        g.fillRoundedRectangle (p, 8.0f);
    }

    if (alternateActive)
    {
        // The half-unit inset of p plus another half puts the line's centre a full unit in, so the
        // stroke's outer edge meets the edge of the fill. In a button 40 wide the left line is
        // centred on 1 and covers 0.5 to 1.5. The radius drops from 8 to 7.5 by the same half
        // unit, which keeps the corners concentric.
        g.setColour (accentColour.withAlpha (alternateState == AlternateState::alternateShown ? 0.28f : 0.48f));
        g.drawRoundedRectangle (p.reduced (0.5f), 7.5f, 1.0f);
    }
    else if (on)
    {
        // Both layers lie over the 0.18 base, so without a wash the accent adds up to about 0.48,
        // from 1 - 0.82 x 0.76 x 0.84.
        g.setColour (accentColour.withAlpha (0.24f));
        g.fillRoundedRectangle (p.expanded (2.0f, 1.0f), 9.0f);
        g.setColour (accentColour.withAlpha (0.16f));
        g.fillRoundedRectangle (p, 8.0f);
    }
}

juce::Font KorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 high gets 0.48 x 20 + 2 = 11.6; from 25 up the size stays at the cap of 14.
    return TonlarkFonts::getTextButtonFont (static_cast<float> (buttonHeight));
}

void KorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    using namespace TonlarkPalette;
    const auto bounds = button.getLocalBounds();
    const auto on = button.getToggleState();
    const auto height = static_cast<float> (button.getHeight());

    if (isIconButton (button))
    {
        g.setColour (on ? accentColour : juce::Colours::white.withAlpha (0.56f));
        g.setFont (TonlarkFonts::getIconButtonFont (height));
        g.drawText (button.getButtonText(), bounds.translated (0, down ? 1 : 0), juce::Justification::centred, false);
        return;
    }

    const auto subdivision = isSubdivisionButton (button);
    // The narrow inset leaves a subdivision button more room: at 30 wide it keeps 28 for its text,
    // against 14 with an inset of 8. The jmax calls below stop the box going negative on a very
    // small button.
    const auto inset = subdivision ? 1 : 8;
    const auto box = juce::Rectangle<int> (bounds.getX() + inset, bounds.getY() + 1,
                                           juce::jmax (bounds.getWidth() - 2 * inset, 0), juce::jmax (bounds.getHeight() - 2, 0))
                         .translated (0, down ? 1 : 0);

    juce::Colour colour;

    if (dynamic_cast<const AlternateButton*> (&button) != nullptr)
    {
        // Dark text goes with the bright accent fill, white with the deeper green. Only the
        // neutral state reads textColourOffId, which applyKorvaneStyle sets; other buttons use the
        // fixed colours below, so changing that id does not affect them.
        const auto state = getAlternateState (button);
        colour = state == AlternateButton::State::alternateShown       ? juce::Colours::white.withAlpha (0.9f)
                 : state == AlternateButton::State::confidentAlternate ? juce::Colours::black.withAlpha (0.86f)
                                                                       : button.findColour (juce::TextButton::textColourOffId);
    }
    else
    {
        colour = on ? accentColour : juce::Colours::white.withAlpha (0.78f);
    }

    g.setColour (colour);
    g.setFont (subdivision ? TonlarkFonts::getSubdivisionButtonFont (height) : getTextButtonFont (button, button.getHeight()));
    // With one line allowed, text too wide for the box is squeezed horizontally before it is cut
    // short.
    g.drawFittedText (button.getButtonText(), box, juce::Justification::centred, 1);
}

//==============================================================================
void KorvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto h = static_cast<float> (height);
    g.setGradientFill (juce::ColourGradient (TonlarkPalette::controlTrackColour, 0.0f, 0.0f, popupMenuBottomColour, 0.0f, h, false));
    // Fills with the gradient set just above, not with a flat colour.
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.065f));
    g.drawRect (0, 0, width, height, 1);
}

void KorvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    using namespace TonlarkPalette;

    if (isSeparator)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        const auto y = static_cast<float> (area.getCentreY());
        g.drawLine (static_cast<float> (area.getX() + 8), y, static_cast<float> (area.getRight() - 8), y);
        return;
    }

    // The item's inner box: an area of 200 by 24 gives 192 by 20. The highlight, icon and text
    // keep to it, while the tick dot and the right-hand mark take their horizontal place from
    // area.
    const juce::Rectangle<int> q (area.getX() + 4, area.getY() + 2, juce::jmax (area.getWidth() - 8, 0), juce::jmax (area.getHeight() - 4, 0));

    if (isHighlighted && isActive)
    {
        g.setColour (accentColour.withAlpha (0.14f));
        g.fillRoundedRectangle (q.toFloat(), 6.0f);
    }

    if (isTicked)
    {
        g.setColour (accentColour.withAlpha (0.92f));
        // The offset uses the height of q, yet the dot is centred in area: for an item 24 high the
        // top is 20 x 0.5 - 1 = 9, so the dot spans 9 to 15 around 12.
        g.fillEllipse (static_cast<float> (area.getX() + 12), static_cast<float> (area.getY()) + static_cast<float> (q.getHeight()) * 0.5f - 1.0f, 6.0f, 6.0f);
    }

    // Reserved even without a tick or icon, so ticked and unticked texts start at the same place.
    const auto gutter = juce::jmin (q.getWidth(), icon != nullptr ? 24 : 22);

    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (q.getX(), q.getY(), gutter, q.getHeight()).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    // A colour given by the caller is used as it is, so it also replaces the dimming of an
    // inactive item.
    g.setColour (textColour != nullptr ? *textColour : juce::Colours::white.withAlpha (isActive ? 0.86f : 0.32f));
    g.setFont (TonlarkFonts::getPopupMenuFont());
    g.drawFittedText (text, q.withTrimmedLeft (gutter), juce::Justification::centredLeft, 1);

    if (hasSubMenu || shortcutKeyText.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.42f));
        // The submenu mark takes precedence: an item with both a submenu and a shortcut shows only
        // the mark.
        g.drawText (hasSubMenu ? juce::String (">") : shortcutKeyText,
                    juce::Rectangle<int> (area.getX() + 10, area.getY(), juce::jmax (area.getWidth() - 20, 0), area.getHeight()),
                    juce::Justification::centredRight, true);
    }
}

//==============================================================================
void KorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                       juce::ComboBox& box)
{
    using namespace TonlarkPalette;
    // Passing true counts the mouse over child components too, which matters because the text
    // label covers much of the box.
    const auto active = isButtonDown || box.isMouseOver (true);
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    const auto top = active ? controlTrackColour.interpolatedWith (accentColour, 0.045f) : controlTrackColour;
    fillVerticalGradient (g, r, top, comboBoxBottomColour, 8.0f);

    g.setColour (juce::Colours::white.withAlpha (active ? 0.1f : 0.055f));
    g.drawRoundedRectangle (r, 8.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    // Runs between points 8 units in from the sides, where the rounded corners give way to the
    // straight top edge.
    g.drawLine (8.0f, 1.0f, w - 8.0f, 1.0f, 1.0f);

    const auto arrowY = 0.53f * h;
    g.setColour (active ? accentColour.withAlpha (0.88f) : juce::Colours::white.withAlpha (0.48f));
    // The arrow keeps a fixed distance from the right edge, from 19 to 11 units, whatever the
    // box's size.
    strokeChevron (g, { w - 19.0f, arrowY - 2.0f }, { w - 15.0f, arrowY + 2.5f }, { w - 11.0f, arrowY - 2.0f }, 1.35f);
}

juce::Font KorvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return TonlarkFonts::getComboBoxFont (static_cast<float> (box.getHeight()));
}

void KorvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto h = box.getHeight();
    // A box of 100 by 24 gives 26 here and 8 for left, so the label is 66 wide and ends at 74,
    // clear of the arrow that starts at 81. Moving the arrow in drawComboBox means revisiting this
    // width.
    const auto arrowRoom = juce::jmax (juce::roundToInt (h * 1.1), 14);
    const auto left = juce::jmax (juce::roundToInt (h * 0.33), 3);

    label.setBounds (left, 1, juce::jmax (box.getWidth() - arrowRoom - left, 0), h - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.84f));
}

//==============================================================================
KorvaneLookAndFeel& getKorvaneLookAndFeel()
{
    // Built on the first call. Components refer to this object without owning it, so callers must
    // keep using the reference.
    static KorvaneLookAndFeel lookAndFeel;
    return lookAndFeel;
}

void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description)
{
    component.setTitle (title);
    component.setDescription (description);
}

// Buttons and sliders are reached with Tab (and pressed with Space or
// Return), but a click leaves the keyboard focus where it was, so the tap
// key keeps working after a click.
void applyKorvaneStyle (juce::TextButton& button)
{
    button.setWantsKeyboardFocus (true);
    button.setMouseClickGrabsKeyboardFocus (false);
    button.setLookAndFeel (&getKorvaneLookAndFeel());
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.82f));
}

void applyKorvaneStyle (juce::ComboBox& box)
{
    // The box hands its look to its drop-down list, so this also brings in the popup menu drawing
    // above.
    box.setLookAndFeel (&getKorvaneLookAndFeel());
}

void applyKorvaneStyle (juce::Slider& slider)
{
    using namespace TonlarkPalette;
    slider.setWantsKeyboardFocus (true);
    slider.setMouseClickGrabsKeyboardFocus (false);
    // No look-and-feel is attached here, so these colours are used by whichever one the slider
    // inherits.
    slider.setColour (juce::Slider::trackColourId, accentColour.withAlpha (0.62f));
    slider.setColour (juce::Slider::backgroundColourId, controlTrackColour);
    slider.setColour (juce::Slider::thumbColourId, accentColour);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white.withAlpha (0.78f));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void applyKorvaneStyle (juce::TextEditor& editor)
{
    using namespace TonlarkPalette;
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha (0.84f));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha (0.22f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    // The text colour set above holds only for text added later; this recolours what the editor
    // already contains.
    editor.applyColourToAllText (juce::Colours::white.withAlpha (0.84f));
}
