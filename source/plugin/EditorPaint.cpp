/*
 * Paints the editor from back to front: background, header band, section cards, header chevrons,
 * enable toggles, then either a one-line summary or the full body of a section. paint picks the
 * results out of latestState and hands them to the drawing methods, which change no editor state.
 * Once the background is filled, a transform is added, so the coordinates that follow are in
 * design units whatever the window size. Later layers cover earlier ones, so the order of the
 * loops matters.
 */
#include "plugin/PluginEditor.h"

#include <cmath>
#include <iterator>

namespace
{
// The vertical centre of the title; drawLogo centres its box on the same 31, so a change here
// needs one there too.
constexpr int titleBoxCentreY = 31;

int textWidth (const juce::Font& font, const juce::String& text)
{
    // Rounded up, because a box even a fraction too narrow would make drawFittedText squeeze or
    // shorten the text.
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}

void drawLogo (juce::Graphics& g, bool mini)
{
    const auto s = mini ? 22.0f : 26.0f;
    const auto r = mini ? 6.5f : 7.5f;
    const auto ty = 31.0f - s * 0.5f;
    // s is the side of the logo's box and r the lens radius. In the large size ty is 31 - 13 = 18,
    // which puts the lens centre at (23, 27), towards the top left so the handle has room.
    const juce::Point<float> centre (15.5f + r, ty + 1.5f + r);
    const auto accent = TonlarkPalette::accentColour;

    // A wide, faint ring goes down first as a glow, and the thin, stronger ring is drawn over it.
    g.setColour (accent.withAlpha (0.14f));
    g.drawEllipse (juce::Rectangle<float> (2.0f * (r + 1.5f), 2.0f * (r + 1.5f)).withCentre (centre), 3.4f);

    g.setColour (accent.withAlpha (0.86f));
    g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre), 1.35f);

    juce::Path handle;
    // 0.68 r along both axes is about 0.96 r from the centre, so the handle starts just inside the
    // ring at its lower right. In the large size it ends at (38.5, 42.5).
    handle.startNewSubPath (centre.x + 0.68f * r, centre.y + 0.68f * r);
    handle.lineTo (12.5f + s, ty + s - 1.5f);
    g.setColour (accent.withAlpha (0.82f));
    g.strokePath (handle, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // A little level meter inside the lens.
    static constexpr float barHeights[]{4.0f, 6.5f, 9.0f, 6.5f, 4.0f};
    // Left edges relative to the lens centre. The bars are 1.5 wide and 3 apart, so they run from
    // -6.75 to 5.25 + 1.5 = 6.75, evenly about the centre. This array needs one entry for each bar
    // height, since the loop counts the heights.
    static constexpr float barOffsets[]{-6.75f, -3.75f, -0.75f, 2.25f, 5.25f};

    g.setColour (accent.withAlpha (0.86f));

    for (size_t i = 0; i < std::size (barHeights); ++i)
        g.fillRoundedRectangle (centre.x + barOffsets[i], centre.y - barHeights[i] * 0.5f, 1.5f, barHeights[i], 0.75f);
}
} // namespace

void TonlarkAudioProcessorEditor::paint (juce::Graphics& g)
{
    using namespace TonlarkPalette;

    // Filled before the transform is added, so the background covers the whole clip region and not
    // just the scaled design area.
    g.fillAll (backgroundColour);
    g.addTransform (getDesignToLocalTransform());

    const auto level = latestState.inputLevel;
    const auto pitch = latestState.pitch;
    const auto tempo = latestState.tempo;
    const auto audioTempo = latestState.audioTempoDetect;
    const auto host = latestState.hostTransport;

    drawHeaderBand (g);

    static constexpr SectionId sections[]{SectionId::inputHost, SectionId::pitch, SectionId::tempo};

    for (auto id : sections)
    {
        if (!isSectionShownInDisplayMode (id))
            continue;

        const auto card = getSectionPanelBounds (id);
        drawPremiumCard (g, card, cardTopColour, cardBottomColour);

        // The flash edges are drawn straight after their card, which keeps them beneath the
        // header, toggle and contents that follow.
        if (id == SectionId::tempo && tempoFlashAlpha > 0.0f)
            drawPremiumCardEdges (g, card);
    }

    for (auto id : sections)
        if (isSectionShownInDisplayMode (id))
            drawSectionHeader (g, id, mutedTextColour, accentColour);

    // Depends on the display mode and not on expansion, so the toggle stays on a collapsed card as
    // well.
    if (isSectionShownInDisplayMode (SectionId::pitch))
        drawSectionEnableToggle (g, getSectionEnableToggleBounds (SectionId::pitch), tunerAnalysisEnabled, accentColour, mutedTextColour);

    if (isSectionShownInDisplayMode (SectionId::tempo))
        drawSectionEnableToggle (g, getSectionEnableToggleBounds (SectionId::tempo), tempoAnalysisEnabled, accentColour, mutedTextColour);

    const juce::String tempoStatusText (tonlark::getAudioTempoDetectStatusText (audioTempo.status));

    // The summary is for sections that are shown but not expanded; the bodies below have their own
    // test, isSectionBodyVisible.
    for (auto id : sections)
        if (isSectionShownInDisplayMode (id) && !isSectionExpanded (id))
            drawCollapsedSectionSummary (g, getSectionPanelBounds (id), id, accentColour, mutedTextColour, level, pitch, host,
                                         tempo, tempoStatusText);

    if (isSectionBodyVisible (SectionId::inputHost))
        drawHostCard (g, level, host);

    if (isSectionBodyVisible (SectionId::pitch))
        drawTunerCard (g, pitch);

    if (isSectionBodyVisible (SectionId::tempo))
        drawTempoCard (g, tempo, audioTempo);
}

void TonlarkAudioProcessorEditor::drawHeaderBand (juce::Graphics& g) const
{
    using namespace TonlarkPalette;
    const auto mini = layout.isMiniLayout();
    // Has to match the box side in drawLogo, as the title starts to the right of it: 14 + 26 + 7 =
    // 47 in the large size, 14 + 22 + 6 = 42 in mini.
    const auto s = mini ? 22 : 26;

    drawLogo (g, mini);

    const auto titleFont = TonlarkFonts::getTitleFont (mini);
    const auto titleHeight = mini ? 15 : 18;
    const auto titleTop = titleBoxCentreY - titleHeight / 2;
    const auto firstX = 14 + s + (mini ? 6 : 7);
    // The title is drawn as two words so that each has its own colour. Each start is worked out
    // from the measured width of the text before it, so another font moves the rest of the line
    // along.
    const auto firstWidth = textWidth (titleFont, "TON") + 1;
    const auto secondX = firstX + firstWidth + (mini ? 3 : 4);
    const auto secondWidth = textWidth (titleFont, "LARK") + 1;

    g.setFont (titleFont);
    g.setColour (juce::Colours::white.withAlpha (0.78f));
    g.drawFittedText ("TON", {firstX, titleTop, firstWidth, titleHeight}, juce::Justification::centredLeft, 1);
    g.setColour (accentColour.withAlpha (0.94f));
    g.drawFittedText ("LARK", {secondX, titleTop, secondWidth, titleHeight}, juce::Justification::centredLeft, 1);

    const auto bylineFont = TonlarkFonts::getBylineFont (mini);
    const auto bylineX = secondX + secondWidth + (mini ? 6 : 9);
    // The byline box starts lower and is one unit shorter than the title's. In the large size it
    // runs from 23 to 40 and the title from 22 to 40, so they share a bottom edge.
    const auto bylineTop = juce::roundToInt (32.0f - static_cast<float> (titleHeight) * 0.5f);
    g.setFont (bylineFont);
    g.setColour (mutedTextColour.withAlpha (0.68f));
    g.drawFittedText ("by Korvane", {bylineX, bylineTop, textWidth (bylineFont, "by Korvane") + 2, titleHeight - 1},
                      juce::Justification::centredLeft, 1);

    g.setFont (TonlarkFonts::getVersionFont (mini));
    g.setColour (mutedTextColour.withAlpha (0.62f));
    // Right-aligned in a fixed box ending at 284 in mini and 508 otherwise; unlike the byline, it
    // does not move with the title's width.
    g.drawFittedText ("Version 1.0", mini ? juce::Rectangle<int>{228, 24, 56, 14} : juce::Rectangle<int>{442, 24, 66, 14},
                      juce::Justification::centredRight, 1);
}

void TonlarkAudioProcessorEditor::drawSectionHeader (juce::Graphics& g, SectionId id, juce::Colour collapsedColour,
                                                     juce::Colour expandedColour) const
{
    const auto header = getSectionHeaderBounds (id).toFloat();
    // The chevron fills a 7.4-unit square centred in the first 12 units of the header. A header at
    // x = 10 gives 10 + 6 - 3.7 = 12.3; one narrower than 12 uses its own middle.
    const auto left = header.getX() + juce::jmin (header.getWidth(), 12.0f) * 0.5f - 3.7f;
    const auto top = header.getY() + header.getHeight() * 0.5f - 3.7f;
    const auto expanded = isSectionExpanded (id);

    juce::Path chevron;

    // Points down when expanded and right when collapsed.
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

    // The same path is stroked twice, wide and faint and then narrow and strong, for a soft edge.
    g.setColour (expanded ? expandedColour.withAlpha (0.12f) : juce::Colours::white.withAlpha (0.12f));
    g.strokePath (chevron, juce::PathStrokeType (2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (expanded ? expandedColour.withAlpha (0.92f) : collapsedColour.withAlpha (0.86f));
    g.strokePath (chevron, juce::PathStrokeType (1.45f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void TonlarkAudioProcessorEditor::drawSectionEnableToggle (juce::Graphics& g, juce::Rectangle<int> pill, bool on,
                                                           juce::Colour accent, juce::Colour muted) const
{
    if (pill.getWidth() < 1 || pill.getHeight() < 1)
        return;

    const auto r = pill.toFloat();
    // The half-unit inset keeps the 0.9-wide outline, which spreads 0.45 to either side of the
    // path, inside the pill's bounds. A 40 by 14 pill becomes 39 by 13 with corners of 6.5.
    const juce::Rectangle<float> p (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f));
    const auto corner = p.getHeight() * 0.5f;

    g.setColour (on ? accent.withAlpha (0.78f) : juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (p, corner);
    g.setColour (on ? accent.withAlpha (0.92f) : muted.withAlpha (0.34f));
    g.drawRoundedRectangle (p, corner, 0.9f);

    g.setColour (on ? juce::Colours::black : muted.withAlpha (0.8f));
    g.setFont (TonlarkFonts::getSectionToggleFont());
    g.drawFittedText (on ? "ON" : "OFF", pill, juce::Justification::centred, 1);
}

void TonlarkAudioProcessorEditor::drawCollapsedSectionSummary (juce::Graphics& g, juce::Rectangle<int> card, SectionId id,
                                                               juce::Colour, juce::Colour,
                                                               const tonlark::InputLevelResult& level,
                                                               const tonlark::PitchResult& pitch,
                                                               const tonlark::HostTransportResult& host,
                                                               const tonlark::TempoResult& tempo,
                                                               const juce::String& tempoStatusText) const
{
    const auto usable = juce::jmax (card.getWidth() - 20, 0);
    // Up to 88 units on the left are kept free of summary text. A 320-wide card has 300 usable, so
    // the text gets 212; at a width of 108 or less nothing remains and the method returns early.
    const auto leftRoom = juce::jmin (usable, 88);
    const juce::Rectangle<int> area (card.getX() + 10 + leftRoom, card.getY() + 7, usable - leftRoom, juce::jmax (card.getHeight() - 14, 0));

    if (area.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha (0.82f));
    g.setFont (TonlarkFonts::getCollapsedSummaryFont());

    juce::String text;

    switch (id)
    {
        case SectionId::inputHost:
            text = formatHostSummaryText (level, host);
            break;
        case SectionId::pitch:
            text = formatTunerSummaryText (pitch);
            break;
        case SectionId::tempo:
            // Needs the whole audio result to choose between the tapped and the detected tempo, so
            // it is read from latestState; the status text passed in is not enough.
            text = formatTempoSummaryText (tempo, latestState.audioTempoDetect);
            break;
    }

    juce::ignoreUnused (tempoStatusText);
    g.drawFittedText (text, area, juce::Justification::centredRight, 1);
}
