/*
 * Turns an input level, a host transport state and a panel rectangle into the texts, colours and
 * geometry of the host card. compute is a pure function of its Input: small helpers choose the
 * words, then one row is laid out from left to right. Each width is taken from what the previous
 * one left over, so a narrow panel shrinks items to zero instead of making them negative.
 */
#include "plugin/editor/HostCardModel.h"

#include <cmath>
#include <tuple>

namespace
{
HostCardModel::StatusColour getStatusColour (const tonlark::HostTransportResult& host)
{
    // Recording is tested first, so a host that plays and records at once shows as recording.
    // Without a position neither flag counts.
    if (host.hasPosition && host.isRecording)
        return HostCardModel::StatusColour::recording;

    return host.hasPosition && host.isPlaying ? HostCardModel::StatusColour::playing : HostCardModel::StatusColour::neutral;
}

juce::String getStatusText (const tonlark::HostTransportResult& host)
{
    if (host.hasPosition && host.isRecording)
        return "Recording";

    return host.hasPosition && host.isPlaying ? "Playing" : "Stopped";
}

juce::String formatLevelText (const tonlark::InputLevelResult& level)
{
    // A NaN would fail the <= comparison and be printed as a number, hence the separate finite
    // check.
    if (! std::isfinite (level.rmsDb) || level.rmsDb <= -100.0f)
        return "-- dB";

    return juce::String (level.rmsDb, 1) + " dB";
}
} // namespace

HostCardModel HostCardModel::compute (const Input& in)
{
    HostCardModel m;
    m.statusText = getStatusText (in.host);
    m.statusColour = getStatusColour (in.host);
    m.levelText = formatLevelText (in.level);
    m.summaryText = m.statusText + "  Level " + m.levelText;

    // One row: the status pill, then the level tile.
    const auto& card = in.panel;
    const auto mini = in.mini;
    const auto pad = mini ? 5 : 6;
    const auto x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();

    auto innerHeight = juce::jmax (0, h - 2 * pad);
    const auto topGap = juce::jmin (innerHeight, mini ? 3 : 1);
    const auto rowTop = y + pad + topGap;
    innerHeight -= topGap;

    // For a regular card 300 wide: usable 280, left x + 26, remaining 264; the pill takes 74, the
    // gap 12, and the tile gets 178.
    const auto usable = juce::jmax (0, w - 20);
    const auto left = x + 10 + juce::jmin (usable, 16);
    auto remaining = usable - juce::jmin (usable, 16);

    const auto pillWidth = juce::jmin (remaining, mini ? 48 : 74);
    const auto rowHeight = juce::jmin (innerHeight, mini ? 15 : 26);
    const auto pillInset = mini ? 4 : 5;
    // A row 26 high gives a pill of 16; a row under 10 gives 0, not a negative height.
    m.statusPill = { left, rowTop + pillInset, pillWidth, juce::jmax (rowHeight, 2 * pillInset) - 2 * pillInset };
    m.statusPillCorner = mini ? 10.0f : 11.0f;
    m.statusFontHeight = mini ? 7.2f : 9.2f;

    remaining -= pillWidth;
    const auto gap = juce::jmin (remaining, mini ? 6 : 12);
    m.levelTile = { left + pillWidth + gap, rowTop, juce::jmin (remaining - gap, mini ? 200 : 240), rowHeight };
    m.drawsLevelPanel = ! mini;
    m.levelTextInset = mini ? 0 : 8;
    m.levelFontHeight = mini ? 9.0f : 17.0f;

    m.correlationLight = in.correlationLight;
    m.correlationLightOn = in.correlationMeterOn;
    return m;
}

bool HostCardModel::operator== (const HostCardModel& o) const noexcept
{
    const auto tie = [] (const HostCardModel& m)
    {
        // refresh repaints on inequality alone, so a new member must be listed here or its changes
        // stay unseen.
        return std::tie (m.statusText, m.statusColour, m.levelText, m.summaryText, m.statusPill, m.statusPillCorner,
                         m.statusFontHeight, m.levelTile, m.drawsLevelPanel, m.levelTextInset, m.levelFontHeight,
                         m.correlationLight, m.correlationLightOn);
    };

    return tie (*this) == tie (o);
}
