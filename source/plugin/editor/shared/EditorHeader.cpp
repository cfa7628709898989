/*
 * Paints the header band in fixed design units, with the mini flag choosing between two sets of
 * sizes. The logo comes first, then the texts run from left to right: the byline's position
 * follows from the measured widths of the title's two halves, so a change to the title font or a
 * gap moves what comes after it. The version text stands apart in a fixed box. Nothing is kept
 * between calls, and the byline's top can be asked for without drawing.
 */
#include "plugin/editor/shared/EditorHeader.h"

#include "plugin/editor/shared/look/EditorStyle.h"

#include <cmath>
#include <iterator>

namespace
{
// The logo centres itself on the same height with its own 31.0f, so the two values have to change
// together.
constexpr int titleBoxCentreY = 31;

int textWidth (const juce::Font& font, const juce::String& text)
{
    // Rounded up, so 30.2 gives 31: a box cut down to 30 would be narrower than its text, and
    // drawFittedText would squeeze or shorten it.
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}

void drawLogo (juce::Graphics& g, bool mini)
{
    const auto s = mini ? 22.0f : 26.0f;
    const auto r = mini ? 6.5f : 7.5f;
    const auto ty = 31.0f - s * 0.5f;
    // The middle of the lens: (23, 27) at full size, (22, 28) in Mini.
    const juce::Point<float> centre (15.5f + r, ty + 1.5f + r);
    const auto accent = TonlarkPalette::accentColour;

    g.setColour (accent.withAlpha (0.14f));
    g.drawEllipse (juce::Rectangle<float> (2.0f * (r + 1.5f), 2.0f * (r + 1.5f)).withCentre (centre), 3.4f);

    g.setColour (accent.withAlpha (0.86f));
    g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre), 1.35f);

    juce::Path handle;
    // 0.68 of the radius on both axes is about 0.96 of it along the diagonal, so the handle starts
    // just inside the ring's line.
    handle.startNewSubPath (centre.x + 0.68f * r, centre.y + 0.68f * r);
    handle.lineTo (12.5f + s, ty + s - 1.5f);
    g.setColour (accent.withAlpha (0.82f));
    g.strokePath (handle, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // A little level meter inside the lens.
    static constexpr float barHeights[] { 4.0f, 6.5f, 9.0f, 6.5f, 4.0f };
    // Left edges of bars 1.5 wide: the row runs from -6.75 to 5.25 + 1.5 = 6.75, which centres it
    // on the lens.
    static constexpr float barOffsets[] { -6.75f, -3.75f, -0.75f, 2.25f, 5.25f };

    g.setColour (accent.withAlpha (0.86f));

    for (size_t i = 0; i < std::size (barHeights); ++i)
        g.fillRoundedRectangle (centre.x + barOffsets[i], centre.y - barHeights[i] * 0.5f, 1.5f, barHeights[i], 0.75f);
}
} // namespace

int getTitleHeight (bool mini) noexcept
{
    return mini ? 15 : 18;
}

int getBylineTop (bool mini) noexcept
{
    // Centred one unit below the title; halves round up, as everywhere in the
    // layout (Mini: 24.5 gives 25).
    return static_cast<int> (std::floor (32.0f - static_cast<float> (getTitleHeight (mini)) * 0.5f + 0.5f));
}

void drawEditorHeader (juce::Graphics& g, bool mini)
{
    using namespace TonlarkPalette;
    const auto s = mini ? 22 : 26;

    drawLogo (g, mini);

    const auto titleFont = TonlarkFonts::getTitleFont (mini);
    const auto titleHeight = getTitleHeight (mini);
    // Whole-number division: 31 - 9 = 22 at full size, 31 - 7 = 24 in Mini.
    const auto titleTop = titleBoxCentreY - titleHeight / 2;
    const auto firstX = 14 + s + (mini ? 6 : 7);
    const auto firstWidth = textWidth (titleFont, "TON") + 1;
    const auto secondX = firstX + firstWidth + (mini ? 3 : 4);
    const auto secondWidth = textWidth (titleFont, "LARK") + 1;

    g.setFont (titleFont);
    g.setColour (juce::Colours::white.withAlpha (0.78f));
    g.drawFittedText ("TON", { firstX, titleTop, firstWidth, titleHeight }, juce::Justification::centredLeft, 1);
    g.setColour (accentColour.withAlpha (0.94f));
    g.drawFittedText ("LARK", { secondX, titleTop, secondWidth, titleHeight }, juce::Justification::centredLeft, 1);

    const auto bylineFont = TonlarkFonts::getBylineFont (mini);
    const auto bylineX = secondX + secondWidth + (mini ? 6 : 9);
    const auto bylineTop = getBylineTop (mini);
    g.setFont (bylineFont);
    g.setColour (mutedTextColour.withAlpha (0.68f));
    g.drawFittedText ("by Korvane", { bylineX, bylineTop, textWidth (bylineFont, "by Korvane") + 2, titleHeight - 1 },
                      juce::Justification::centredLeft, 1);

    g.setFont (TonlarkFonts::getVersionFont (mini));
    g.setColour (mutedTextColour.withAlpha (0.62f));
    // The boxes end at x 508 and 284, each 8 units short of the Options button.
    g.drawFittedText ("Version 1.0", mini ? juce::Rectangle<int> { 228, 24, 56, 14 } : juce::Rectangle<int> { 442, 24, 66, 14 },
                      juce::Justification::centredRight, 1);
}
