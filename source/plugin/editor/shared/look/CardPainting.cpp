/*
 * Draws the shared look of the editor's cards: gradient fills, thin edge lines, the fold chevron,
 * the on/off pill and the one-line summary of a collapsed card. The functions keep no state and
 * draw straight into the given context in the caller's coordinates. They leave their last colour,
 * gradient or font set there, so a caller must set its own before drawing on. Later strokes lie
 * over earlier fills, so the order of calls shapes the result.
 */
#include "plugin/editor/shared/look/CardPainting.h"

#include "plugin/editor/shared/look/EditorStyle.h"

juce::Rectangle<float> getHairlineBounds (juce::Rectangle<float> b)
{
    // A one-unit stroke is centred on its path, so half a unit of inset keeps it inside the box. A
    // 100 by 40 box at the origin becomes 99 by 39 at 0.5, and its left stroke covers 0 to 1. Tiny
    // boxes stop at zero size instead of turning negative.
    return { b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f), juce::jmax (b.getHeight() - 1.0f, 0.0f) };
}

void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom, float cornerRadius)
{
    g.setGradientFill (juce::ColourGradient (top, r.getCentreX(), r.getY(), bottom, r.getCentreX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, cornerRadius);
}

void drawPremiumCardEdges (juce::Graphics& g, juce::Rectangle<int> card)
{
    const auto r = card.toFloat();
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (juce::Colours::white.withAlpha (0.045f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 12.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.055f));
    // Starts and ends 12 units in, the corner radius, so the highlight stays on the straight part
    // of the top edge.
    g.drawLine (x + 12.0f, y + 1.0f, x + w - 12.0f, y + 1.0f, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.16f));
    // The radius shrinks by the same 1.5 as the inset, which keeps this dark inner line concentric
    // with the card's 12-unit corner.
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 10.5f, 1.0f);
}

void drawPremiumCard (juce::Graphics& g, juce::Rectangle<int> card, juce::Colour top, juce::Colour bottom)
{
    fillVerticalGradient (g, card.toFloat(), top, bottom, 12.0f);
    drawPremiumCardEdges (g, card);
}

void drawInnerPanel (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour top, juce::Colour bottom, float cornerRadius)
{
    const auto r = panel.toFloat();
    fillVerticalGradient (g, r, top, bottom, cornerRadius);

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.drawRoundedRectangle (getHairlineBounds (r), cornerRadius, 1.0f);
}

void drawSectionChevron (juce::Graphics& g, juce::Rectangle<int> headerBounds, bool expanded)
{
    const auto header = headerBounds.toFloat();
    // The chevron's box is 7.4 units wide, so taking off 3.7 centres it in the header's first 12
    // units: a header at 24 puts it at 26.3.
    const auto left = header.getX() + juce::jmin (header.getWidth(), 12.0f) * 0.5f - 3.7f;
    const auto top = header.getY() + header.getHeight() * 0.5f - 3.7f;
    const auto accent = TonlarkPalette::accentColour;

    juce::Path chevron;

    if (expanded)
    {
        chevron.startNewSubPath (left, top + 1.5f);
        chevron.lineTo (left + 3.7f, top + 6.4f);
        chevron.lineTo (left + 7.4f, top + 1.5f);
    }
    else
    {
        chevron.startNewSubPath (left + 1.0f, top);
        chevron.lineTo (left + 6.4f, top + 3.7f);
        chevron.lineTo (left + 1.0f, top + 7.4f);
    }

    // The same path is stroked twice: a wide faint pass first, then a narrow strong one on top,
    // which gives the line a soft edge.
    g.setColour (expanded ? accent.withAlpha (0.12f) : juce::Colours::white.withAlpha (0.12f));
    g.strokePath (chevron, juce::PathStrokeType (2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (expanded ? accent.withAlpha (0.92f) : TonlarkPalette::mutedTextColour.withAlpha (0.86f));
    g.strokePath (chevron, juce::PathStrokeType (1.45f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawSectionEnableToggle (juce::Graphics& g, juce::Rectangle<int> pill, bool on)
{
    // A hidden section has empty toggle bounds and ends up here, so callers need not check first.
    if (pill.getWidth() < 1 || pill.getHeight() < 1)
        return;

    const auto accent = TonlarkPalette::accentColour;
    const auto muted = TonlarkPalette::mutedTextColour;
    const auto p = getHairlineBounds (pill.toFloat());
    // Half the height makes the ends fully round: a pill 14 high is inset to 13 and gets a radius
    // of 6.5.
    const auto corner = p.getHeight() * 0.5f;

    g.setColour (on ? accent.withAlpha (0.78f) : juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (p, corner);
    g.setColour (on ? accent.withAlpha (0.92f) : muted.withAlpha (0.34f));
    g.drawRoundedRectangle (p, corner, 0.9f);

    g.setColour (on ? juce::Colours::black : muted.withAlpha (0.8f));
    g.setFont (TonlarkFonts::getSectionToggleFont());
    g.drawFittedText (on ? "ON" : "OFF", pill, juce::Justification::centred, 1);
}

void drawCollapsedSummary (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& text, juce::Colour colour)
{
    const auto usable = juce::jmax (card.getWidth() - 20, 0);
    // Up to 88 units on the left stay free for the header's chevron and pill. A card 572 wide has
    // 552 usable and leaves 464 for the text; a card too narrow for both draws none.
    const auto leftRoom = juce::jmin (usable, 88);
    const juce::Rectangle<int> area (card.getX() + 10 + leftRoom, card.getY() + 7, usable - leftRoom, juce::jmax (card.getHeight() - 14, 0));

    if (area.isEmpty())
        return;

    g.setColour (colour);
    g.setFont (TonlarkFonts::getCollapsedSummaryFont());
    g.drawFittedText (text, area, juce::Justification::centredRight, 1);
}
