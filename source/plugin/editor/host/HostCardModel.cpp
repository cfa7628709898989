/*
 * Turns transport readings, the correlation display and a layout into finished texts and boxes,
 * without drawing. The format functions give "--" for a value the host does not supply or that
 * makes no sense, and compute shares their strings between the tiles and the collapsed summary. It
 * then divides the row from left to right, taking pill, gap and tiles out of one running
 * remainder, so a narrow panel shrinks them toward zero width instead of letting them overlap. The
 * comparison functions work on two finished models.
 */
#include "plugin/editor/host/HostCardModel.h"

#include <cmath>
#include <tuple>

namespace
{
// Pads but never cuts: 7 becomes "07" and 123 stays "123".
juce::String twoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

juce::String HostCardModel::formatHostSmpteText (const tonlark::HostTransportResult& host)
{
    if (! host.hasPosition || ! host.hasSmpte)
        return "--";

    // The sign comes from its own flag, so 1, 2, 3 and 4 with smpteNegative set give
    // "-01:02:03:04".
    return juce::String (host.smpteNegative ? "-" : "") + twoDigits (host.smpteHours) + ":" + twoDigits (host.smpteMinutes) + ":"
           + twoDigits (host.smpteSeconds) + ":" + twoDigits (host.smpteFrames);
}

juce::String HostCardModel::formatHostTempoText (const tonlark::HostTransportResult& host)
{
    // The range test alone is not enough: NaN <= 0.0 is false and infinity is positive, so both
    // would reach the text.
    if (! host.hasPosition || ! host.hasBpm || ! std::isfinite (host.bpm) || host.bpm <= 0.0)
        return "--";

    return juce::String (host.bpm, 2) + " BPM";
}

juce::String HostCardModel::formatHostTimeSignatureText (const tonlark::HostTransportResult& host)
{
    if (! host.hasPosition || ! host.hasTimeSignature || host.timeSigNumerator <= 0 || host.timeSigDenominator <= 0)
        return "--";

    return juce::String (host.timeSigNumerator) + "/" + juce::String (host.timeSigDenominator);
}

juce::String HostCardModel::getStatusWord (const tonlark::HostTransportResult& host)
{
    if (! host.hasPosition)
        return "Unavailable";

    // Tested before isPlaying, so a host that records while it plays reads "Recording";
    // getStatusColour keeps the same order, so word and colour agree.
    if (host.isRecording)
        return "Recording";

    return host.isPlaying ? "Playing" : "Stopped";
}

HostCardModel::StatusColour HostCardModel::getStatusColour (const tonlark::HostTransportResult& host)
{
    if (host.hasPosition && host.isRecording)
        return StatusColour::recording;

    return host.hasPosition && host.isPlaying ? StatusColour::playing : StatusColour::neutral;
}

HostCardModel HostCardModel::compute (const Input& in)
{
    HostCardModel m;
    m.statusText = getStatusWord (in.host);
    m.statusColour = getStatusColour (in.host);

    const auto smpte = formatHostSmpteText (in.host);
    const auto tempo = formatHostTempoText (in.host);
    const auto signature = formatHostTimeSignatureText (in.host);

    // Collapsed, a host that offers no position reads as stopped.
    const auto summaryWord = in.host.hasPosition ? m.statusText : juce::String ("Stopped");
    // Without a position this gives "Stopped  --  --  --", while the pill of the open card says
    // "Unavailable".
    m.summaryText = summaryWord + "  " + smpte + "  " + tempo + "  " + signature;

    const auto& card = in.panel;
    const auto mini = in.mini;
    const auto pad = mini ? 5 : 6;
    const auto x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();

    // Outside Mini, a card 60 high leaves 48 inside the padding and 47 after topGap, with rowTop
    // at y + 7.
    auto innerHeight = juce::jmax (0, h - 2 * pad);
    const auto topGap = juce::jmin (innerHeight, mini ? 3 : 1);
    const auto rowTop = y + pad + topGap;
    innerHeight -= topGap;

    const auto usable = juce::jmax (0, w - 20);
    // Outside Mini, a width of 400 gives usable 380, left at x + 26 and remaining 364. The pill
    // takes 74 and the gap 12, which puts firstX at x + 112 with 278 left for the tiles.
    const auto left = x + 10 + juce::jmin (usable, 16);
    auto remaining = usable - juce::jmin (usable, 16);

    const auto pillWidth = juce::jmin (remaining, mini ? 48 : 74);
    const auto rowHeight = juce::jmin (innerHeight, mini ? 15 : 26);
    const auto pillInset = mini ? 4 : 5;
    // Raising rowHeight to twice the inset before subtracting keeps the height from going
    // negative: with an inset of 5, a row of 26 gives 16 and a row of 10 or less gives 0.
    m.statusPill = { left, rowTop + pillInset, pillWidth, juce::jmax (rowHeight, 2 * pillInset) - 2 * pillInset };
    m.statusPillCorner = mini ? 10.0f : 11.0f;
    m.statusFontHeight = mini ? 7.2f : 9.2f;

    remaining -= pillWidth;
    const auto gap = juce::jmin (remaining, mini ? 6 : 12);
    const auto firstX = left + pillWidth + gap;
    remaining -= gap;

    const juce::String labels[] { "SMPTE", "BPM", "TIME SIG" };
    const juce::String values[] { smpte, tempo, signature };

    for (size_t i = 0; i < m.tiles.size(); ++i)
    {
        m.tiles[i].label = labels[i];
        m.tiles[i].value = values[i];
    }

    if (mini)
    {
        // Three plain texts side by side, no labels.
        m.drawsTiles = false;
        m.valueFontHeight = 8.2f;
        const auto third = remaining / 3;
        const auto w1 = juce::jmin (remaining, third);
        const auto w2 = juce::jmin (remaining - w1, third);
        m.tiles[0].valueBox = { firstX, rowTop, w1, rowHeight };
        m.tiles[1].valueBox = { firstX + w1, rowTop, w2, rowHeight };
        // The last text takes what the integer division leaves over: 100 splits into 33, 33 and
        // 34.
        m.tiles[2].valueBox = { firstX + w1 + w2, rowTop, remaining - w1 - w2, rowHeight };

        for (auto& tile : m.tiles)
            tile.bounds = tile.valueBox;
    }
    else
    {
        m.drawsTiles = true;
        m.valueFontHeight = 10.6f;
        // The 14 is the two gaps of 7 between three tiles. With 280 remaining, the first two tiles
        // are 88 wide and the last takes the leftover 90. On a very narrow card third goes
        // negative, which the clamp in the loop turns into zero width.
        const auto third = (remaining - 14) / 3;
        auto tileX = firstX;
        auto left3 = remaining;

        for (size_t i = 0; i < m.tiles.size(); ++i)
        {
            const auto tileWidth = i < 2 ? juce::jmax (0, juce::jmin (left3, third)) : juce::jmax (0, left3);
            left3 -= tileWidth;
            m.tiles[i].bounds = { tileX, rowTop, tileWidth, rowHeight };
            const auto tileGap = juce::jmax (0, juce::jmin (left3, 7));
            left3 -= tileGap;
            tileX += tileWidth + tileGap;

            // A row of 26 leaves 16 for text: label 7, gap 1, value 8. In a lower row the label is
            // served first, so the value loses its height before the label does.
            const auto textHeight = juce::jmax (0, rowHeight - 10);
            const auto labelHeight = juce::jmin (textHeight, 7);
            const auto labelGap = juce::jmin (1, textHeight - labelHeight);
            const auto textWidth = juce::jmax (0, tileWidth - 16);
            const auto& b = m.tiles[i].bounds;
            m.tiles[i].labelBox = { b.getX() + 8, b.getY() + 5, textWidth, labelHeight };
            m.tiles[i].valueBox = { b.getX() + 8, b.getY() + 5 + labelHeight + labelGap, textWidth, textHeight - labelHeight - labelGap };
        }
    }

    m.correlationLight = in.correlationLight;
    m.correlationLightOn = in.correlationMeterOn;
    m.meter = CorrelationMeterModel::compute (in.correlationRow, in.correlation, in.level.correlationValid);
    return m;
}

// Fonts, the pill's corner and the text boxes are not compared, because compute derives them from
// the Mini state, which drawsTiles mirrors, and from the tile bounds.
bool HostCardModel::hasSameControlsAs (const HostCardModel& o) const noexcept
{
    const auto tileBounds = [] (const HostCardModel& m)
    {
        return std::make_tuple (m.tiles[0].bounds, m.tiles[1].bounds, m.tiles[2].bounds);
    };

    return statusPill == o.statusPill && drawsTiles == o.drawsTiles && tileBounds (*this) == tileBounds (o)
           && correlationLight == o.correlationLight && correlationLightOn == o.correlationLightOn && meter.row == o.meter.row
           && meter.drawn == o.meter.drawn;
}

// Pill and tile areas come from this model only, so the result covers the old ones only if both
// models have the same shape. The meter's marker and hold dot move, so its old and new areas are
// both included. The result is empty when no readout differs.
juce::Rectangle<int> HostCardModel::getChangedReadoutArea (const HostCardModel& before) const noexcept
{
    juce::Rectangle<int> area;

    if (statusText != before.statusText || statusColour != before.statusColour)
        area = area.getUnion (statusPill);

    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].value != before.tiles[i].value)
            area = area.getUnion (tiles[i].bounds);

    if (meter != before.meter)
        area = area.getUnion (meter.getPaintedArea()).getUnion (before.meter.getPaintedArea());

    return area;
}

bool HostCardModel::operator== (const HostCardModel& o) const noexcept
{
    // A new field must be added to this list, or models that differ only in it compare equal.
    const auto tie = [] (const HostCardModel& m)
    {
        return std::tie (m.statusText, m.statusColour, m.summaryText, m.statusPill, m.statusPillCorner, m.statusFontHeight,
                         m.drawsTiles, m.valueFontHeight, m.tiles, m.correlationLight, m.correlationLightOn, m.meter);
    };

    return tie (*this) == tie (o);
}
