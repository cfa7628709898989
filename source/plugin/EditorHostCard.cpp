/*
 * Turns an input level result and a host transport result into the text, colours and shapes of the
 * input/host section. drawHostCard paints the open body, while formatHostSummaryText builds a
 * one-line form, and both use the same helpers so the wording agrees. Nothing is stored or changed
 * here. Positions are in design units, taken from the section's panel bounds and the layout.
 */
#include "plugin/PluginEditor.h"

#include <cmath>

namespace
{
juce::String getHostStatusWord (const tonlark::HostTransportResult& host)
{
    // Recording wins over playing, and neither counts without a position, so a host that gives
    // none reads as Stopped.
    if (host.hasPosition && host.isRecording)
        return "Recording";

    return host.hasPosition && host.isPlaying ? "Playing" : "Stopped";
}

juce::Colour getHostStatusColour (const tonlark::HostTransportResult& host)
{
    // Tested in the same order as in getHostStatusWord; change both together or the pill's colour
    // and word will disagree.
    if (host.hasPosition && host.isRecording)
        return TonlarkPalette::alertColour;

    return host.hasPosition && host.isPlaying ? TonlarkPalette::accentColour : TonlarkPalette::neutralColour;
}

juce::String formatLevelText (const tonlark::InputLevelResult& level)
{
    // NaN, infinities and anything at or below -100 dB become dashes; a level of -42.34 prints as
    // "-42.3 dB".
    if (!std::isfinite (level.rmsDb) || level.rmsDb <= -100.0f)
        return "-- dB";

    return juce::String (level.rmsDb, 1) + " dB";
}
} // namespace

void TonlarkAudioProcessorEditor::drawHostCard (juce::Graphics& g, const tonlark::InputLevelResult& level,
                                                const tonlark::HostTransportResult& host) const
{
    const auto card = getSectionPanelBounds (SectionId::inputHost);
    const auto mini = layout.isMiniLayout();
    const auto pad = mini ? 5 : 6;
    const auto x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();

    // Each piece is cut from what is left, so a tiny or empty card yields zero sizes rather than
    // negative ones.
    auto innerHeight = juce::jmax (0, h - 2 * pad);
    const auto topGap = juce::jmin (innerHeight, mini ? 3 : 1);
    const auto rowTop = y + pad + topGap;
    innerHeight -= topGap;

    const auto usable = juce::jmax (0, w - 20);
    const auto left = x + 10 + juce::jmin (usable, 16);
    auto remaining = usable - juce::jmin (usable, 16);

    // For a 320-wide card outside mini: usable is 300, 284 remains after the indent, the pill
    // takes 74 and the gap 12, leaving the level tile 198.
    const auto pillWidth = juce::jmin (remaining, mini ? 48 : 74);
    const auto rowHeight = juce::jmin (innerHeight, mini ? 15 : 26);
    const auto pillInset = mini ? 4 : 5;
    // The jmax keeps the height from going below zero: 26 - 10 = 16 normally, 0 when the row is
    // under 10.
    const juce::Rectangle<int> pill (left, rowTop + pillInset, pillWidth, juce::jmax (rowHeight, 2 * pillInset) - 2 * pillInset);

    g.setColour (getHostStatusColour (host).withAlpha (0.92f));
    g.fillRoundedRectangle (pill.toFloat(), mini ? 10.0f : 11.0f);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (mini ? 7.2f : 9.2f, juce::Font::bold));
    g.drawFittedText (getHostStatusWord (host), pill, juce::Justification::centred, 1);

    remaining -= pillWidth;
    const auto gap = juce::jmin (remaining, mini ? 6 : 12);
    const juce::Rectangle<int> levelTile (left + pillWidth + gap, rowTop, juce::jmin (remaining - gap, mini ? 200 : 240), rowHeight);

    if (!mini)
        drawInnerPanel (g, levelTile.withTrimmedTop (1).withTrimmedBottom (1), TonlarkPalette::panelTopColour,
                        TonlarkPalette::panelBottomColour, 8.0f);

    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.setFont (juce::Font (mini ? 9.0f : 17.0f, juce::Font::bold));
    g.drawFittedText ("Level  " + formatLevelText (level), levelTile.reduced (mini ? 0 : 8, 0), juce::Justification::centredLeft, 1);

    // The correlation light: lit while the meter row is shown.
    const auto light = layout.getCorrelationMeterToggleBounds();

    if (!light.isEmpty())
    {
        // The light is inset by 1 and its halo grows by 2, so the halo reaches one unit beyond the
        // toggle's bounds.
        const auto inner = light.toFloat().reduced (1.0f);
        const auto on = layout.correlationMeterVisible;
        g.setColour (TonlarkPalette::accentColour.withAlpha (on ? 0.18f : 0.06f));
        g.fillEllipse (inner.expanded (2.0f));
        g.setColour (on ? TonlarkPalette::accentColour.withAlpha (0.96f) : TonlarkPalette::mutedTextColour.withAlpha (0.4f));
        g.fillEllipse (inner);
        g.setColour (juce::Colours::black.withAlpha (0.34f));
        g.drawEllipse (inner, 0.7f);
    }
}

juce::String TonlarkAudioProcessorEditor::formatHostSummaryText (const tonlark::InputLevelResult& level,
                                                                 const tonlark::HostTransportResult& host) const
{
    return getHostStatusWord (host) + "  Level " + formatLevelText (level);
}
