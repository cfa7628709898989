/*
 * Draws buttons, combo boxes, popup menus and the card and panel surfaces in one dark style. JUCE
 * calls the overrides while painting; the button overrides pick their variant from the component's
 * name, and the alternate button's look from a property stored on it. The free functions at the
 * end serve code that paints cards itself. Most shapes are layered as a fill with translucent
 * strokes or washes on top, so the order of the calls decides the result.
 */
#include "plugin/KorvaneLookAndFeel.h"

namespace
{
const juce::Colour idleButtonColour{0xFF1A1C1F};
const juce::Colour alternateShownColour{0xFF397652};
const juce::Colour popupMenuBottomColour{0xFF0F1013};
const juce::Colour comboBoxBottomColour{0xFF111215};

// The component name selects the style, so renaming such a button silently turns it into an
// ordinary text button.
bool isIconButton (const juce::Component& c)
{
    const auto& name = c.getName();
    return name == TonlarkControlNames::settingsCog || name == TonlarkControlNames::referencePitchReset;
}

bool isAlternateButton (const juce::Component& c) { return c.getName() == TonlarkControlNames::tempoAlternate; }
bool isSubdivisionButton (const juce::Component& c) { return c.getName() == TonlarkControlNames::tapSubdivision; }

juce::Rectangle<float> getHairlineBounds (juce::Rectangle<float> b)
{
    // A stroke 1 unit wide is centred on its path, so the path moves in by half a unit to stay
    // inside the bounds. A 100 by 24 box at the origin becomes 99 by 23 at 0.5, 0.5; sizes below 1
    // stop at 0.
    return {b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f), juce::jmax (b.getHeight() - 1.0f, 0.0f)};
}

void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom, float cornerRadius)
{
    // Both gradient points share the same x, which makes the blend purely vertical, and the final
    // false selects a linear gradient over a radial one.
    g.setGradientFill (juce::ColourGradient (top, r.getCentreX(), r.getY(), bottom, r.getCentreX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, cornerRadius);
}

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
int KorvaneLookAndFeel::getAlternateButtonState (const juce::Button& button)
{
    // A button without the property yields a void var, which converts to 0, the neutral look.
    // Other values are limited, so 5 would read as 2.
    const auto& value = button.getProperties()[TonlarkControlNames::tempoAlternateState];
    return juce::jlimit (0, 2, static_cast<int> (value));
}

void KorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    using namespace TonlarkPalette;
    const auto bounds = button.getLocalBounds().toFloat();
    const auto on = button.getToggleState();

    if (isIconButton (button))
    {
        // Icon buttons have no plate: when idle they paint nothing here, and the early return
        // keeps them out of the fills below.
        if (highlighted || down)
        {
            g.setColour ((on ? accentColour : juce::Colours::white).withAlpha (down ? 0.12f : 0.07f));
            g.fillEllipse (bounds.reduced (2.0f));
        }

        return;
    }

    const auto p = getHairlineBounds (bounds);
    const auto alternate = isAlternateButton (button);
    const auto alternateState = alternate ? getAlternateButtonState (button) : 0;
    const auto alternateActive = alternate && alternateState > 0;

    juce::Colour base;

    // The alternate button takes its fill from its state alone and ignores the toggle, while the
    // other buttons follow the toggle.
    if (alternate)
        base = alternateState == 2 ? accentColour.withAlpha (0.76f)
                                   : (alternateState == 1 ? alternateShownColour : idleButtonColour).withAlpha (0.88f);
    else
        base = on ? accentColour.withAlpha (0.18f) : idleButtonColour.withAlpha (0.88f);

    g.setColour (base);
    g.fillRoundedRectangle (p, 8.0f);

    if (down || highlighted)
    {
        // The wash lies over the base fill, and pressed wins over highlighted, with 0.16 against
        // 0.08.
        const auto washColour = (alternateActive || on) ? accentColour : juce::Colours::white;
        g.setColour (washColour.withAlpha (down ? 0.16f : 0.08f));
        g.fillRoundedRectangle (p, 8.0f);
    }

    if (alternateActive)
    {
        // The path is inset by another 0.5, so the radius drops from 8 to 7.5 to keep the outline
        // parallel to the plate's corners. Being the first branch, it also keeps the toggle glow
        // below off an active alternate button.
        g.setColour (accentColour.withAlpha (alternateState == 1 ? 0.28f : 0.48f));
        g.drawRoundedRectangle (p.reduced (0.5f), 7.5f, 1.0f);
    }
    else if (on)
    {
        // These two fills come after the base and the wash and blend over them, so a switched-on
        // button ends up stronger than its base alpha of 0.18 suggests.
        g.setColour (accentColour.withAlpha (0.24f));
        g.fillRoundedRectangle (p.expanded (2.0f, 1.0f), 9.0f);
        g.setColour (accentColour.withAlpha (0.16f));
        g.fillRoundedRectangle (p, 8.0f);
    }
}

juce::Font KorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The height sets the size up to a cap: 22 units give 0.48 * 22 + 2 = 12.56, and from 25 units
    // on the font stays at 14.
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
        // The text moves down by 1 unit while pressed, as the label of a text button does below.
        g.drawText (button.getButtonText(), bounds.translated (0, down ? 1 : 0), juce::Justification::centred, false);
        return;
    }

    const auto subdivision = isSubdivisionButton (button);
    // Subdivision buttons are narrow: one 30 units wide keeps 28 for its text, where the usual
    // inset of 8 would leave 14.
    const auto inset = subdivision ? 1 : 8;
    const auto box = juce::Rectangle<int> (bounds.getX() + inset, bounds.getY() + 1,
                                           juce::jmax (bounds.getWidth() - 2 * inset, 0), juce::jmax (bounds.getHeight() - 2, 0))
                         .translated (0, down ? 1 : 0);

    juce::Colour colour;

    if (isAlternateButton (button))
    {
        const auto state = getAlternateButtonState (button);
        // State 2 has a nearly solid accent fill, so its text turns dark to stay readable. State 0
        // asks the button for its colour, so one set on the component or its look-and-feel
        // applies.
        colour = state == 1   ? juce::Colours::white.withAlpha (0.9f)
                 : state == 2 ? juce::Colours::black.withAlpha (0.86f)
                              : button.findColour (juce::TextButton::textColourOffId);
    }
    else
    {
        colour = on ? accentColour : juce::Colours::white.withAlpha (0.78f);
    }

    g.setColour (colour);
    g.setFont (subdivision ? TonlarkFonts::getSubdivisionButtonFont (height) : getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText(), box, juce::Justification::centred, 1);
}

//==============================================================================
void KorvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto h = static_cast<float> (height);
    g.setGradientFill (juce::ColourGradient (TonlarkPalette::controlTrackColour, 0.0f, 0.0f, popupMenuBottomColour, 0.0f, h, false));
    // fillAll without a colour uses the current fill, here the gradient set just above. The
    // outline has to follow, or the fill would cover it.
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

    // The highlight box is inset from the item's area by 4 at the sides and 2 at top and bottom,
    // so neighbouring highlights do not touch.
    const juce::Rectangle<int> q (area.getX() + 4, area.getY() + 2, juce::jmax (area.getWidth() - 8, 0), juce::jmax (area.getHeight() - 4, 0));

    if (isHighlighted && isActive)
    {
        g.setColour (accentColour.withAlpha (0.14f));
        g.fillRoundedRectangle (q.toFloat(), 6.0f);
    }

    if (isTicked)
    {
        g.setColour (accentColour.withAlpha (0.92f));
        // This centres the dot on the item: for an area 24 high at y 0, q is 20 high, the dot
        // starts at 10 - 1 = 9 and ends at 15, so its middle is 12. It spans 12 to 18 across, left
        // of the text, which starts at 26 without an icon.
        g.fillEllipse (static_cast<float> (area.getX() + 12), static_cast<float> (area.getY()) + static_cast<float> (q.getHeight()) * 0.5f - 1.0f, 6.0f, 6.0f);
    }

    const auto gutter = juce::jmin (q.getWidth(), icon != nullptr ? 24 : 22);

    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (q.getX(), q.getY(), gutter, q.getHeight()).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    // A colour passed by the caller replaces the default entirely, including the dimming of
    // inactive items.
    g.setColour (textColour != nullptr ? *textColour : juce::Colours::white.withAlpha (isActive ? 0.86f : 0.32f));
    g.setFont (TonlarkFonts::getPopupMenuFont());
    g.drawFittedText (text, q.withTrimmedLeft (gutter), juce::Justification::centredLeft, 1);

    if (hasSubMenu || shortcutKeyText.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.42f));
        // A submenu arrow takes the place of the shortcut text, so an item with both shows only
        // the arrow.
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
    // Passing true counts the mouse over child components as well, such as the text label that
    // lies on the box.
    const auto active = isButtonDown || box.isMouseOver (true);
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    const auto top = active ? controlTrackColour.interpolatedWith (accentColour, 0.045f) : controlTrackColour;
    fillVerticalGradient (g, r, top, comboBoxBottomColour, 8.0f);

    g.setColour (juce::Colours::white.withAlpha (active ? 0.1f : 0.055f));
    g.drawRoundedRectangle (r, 8.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.drawLine (8.0f, 1.0f, w - 8.0f, 1.0f, 1.0f);

    // The chevron hangs from the right edge, 8 wide and 4.5 high. In a box 24 high its arms start
    // at 10.72 and its tip is at 15.22.
    const auto arrowY = 0.53f * h;
    g.setColour (active ? accentColour.withAlpha (0.88f) : juce::Colours::white.withAlpha (0.48f));
    strokeChevron (g, {w - 19.0f, arrowY - 2.0f}, {w - 15.0f, arrowY + 2.5f}, {w - 11.0f, arrowY - 2.0f}, 1.35f);
}

juce::Font KorvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return TonlarkFonts::getComboBoxFont (static_cast<float> (box.getHeight()));
}

void KorvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto h = box.getHeight();
    // A box 120 by 24 gives arrowRoom 26 and left 8, so the label is 86 wide and ends at 94, clear
    // of the chevron that starts at 101. The minimums of 14 and 3 apply to very low boxes.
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
    // A function-local static is built on the first call, not at program load, and C++ makes that
    // initialisation thread-safe.
    static KorvaneLookAndFeel lookAndFeel;
    return lookAndFeel;
}

void drawPremiumCardEdges (juce::Graphics& g, juce::Rectangle<int> card)
{
    const auto r = card.toFloat();
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (juce::Colours::white.withAlpha (0.045f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 12.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.055f));
    // The highlight stops 12 units short of each side, the corner radius, so it covers only the
    // straight part of the top edge.
    g.drawLine (x + 12.0f, y + 1.0f, x + w - 12.0f, y + 1.0f, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.16f));
    // Inset by 1.5 with radius 12 - 1.5 = 10.5, so the shade's corners run parallel to the card's.
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 10.5f, 1.0f);
}

void drawPremiumCard (juce::Graphics& g, juce::Rectangle<int> card, juce::Colour top, juce::Colour bottom)
{
    // The fill must come first, because the edges are translucent and would vanish beneath it.
    fillVerticalGradient (g, card.toFloat(), top, bottom, 12.0f);
    drawPremiumCardEdges (g, card);
}

void drawInnerPanel (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour top, juce::Colour bottom, float cornerRadius)
{
    const auto r = panel.toFloat();
    fillVerticalGradient (g, r, top, bottom, cornerRadius);

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    // The fill covers the whole panel while the outline is pulled in by half a unit, so the line
    // lies on top of the fill.
    g.drawRoundedRectangle (getHairlineBounds (r), cornerRadius, 1.0f);
}
