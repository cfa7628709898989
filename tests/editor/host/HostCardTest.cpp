// The input/host card as its model decides it: the transport texts and the
// status pill for each kind of host, the readout's geometry per view, and the
// correlation meter with its smoothing and hold dot. No display.
#include "FakePlayHead.h"
#include "analysis/transport/HostTransport.h"
#include "plugin/editor/host/CorrelationMeter.h"
#include "plugin/editor/shared/look/EditorStyle.h"
#include "plugin/editor/host/HostCardModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using Layout = TonlarkEditorLayout;
using View = Layout::EditorView;
using SectionId = Layout::SectionId;
using Rect = juce::Rectangle<int>;
using Colour = HostCardModel::StatusColour;
using PositionInfo = juce::AudioPlayHead::PositionInfo;

// Mini and compact are separate switches, and the default view is the one with neither set.
Layout makeLayout (View view, bool meterOn = true)
{
    Layout layout;
    layout.miniLayout = view == View::mini ? 1 : 0;
    layout.compactModeEnabled = view == View::compact;
    layout.correlationMeterVisible = meterOn;
    return layout;
}

const char* nameOf (View view)
{
    return view == View::mini ? "Mini" : (view == View::compact ? "Compact" : "Default");
}

// Takes the geometry from the layout and leaves host, level and correlation at their defaults, so
// each test fills in only what it is about.
HostCardModel::Input makeInput (const Layout& layout)
{
    HostCardModel::Input in;
    in.panel = layout.getSectionPanelBounds (SectionId::inputHost);
    in.mini = layout.isMiniLayout();
    in.correlationMeterOn = layout.correlationMeterVisible;
    in.correlationRow = layout.getCorrelationMeterRowBounds();
    in.correlationLight = layout.getCorrelationMeterToggleBounds();
    return in;
}

// What the analysis makes of a host's play head (none, empty, or a position).
tonlark::HostTransportResult readHost (bool hasPlayHead, std::function<void (PositionInfo&)> describe)
{
    // Two kinds of absence are kept apart: without a describe function the play head exists but
    // has no position, while hasPlayHead false passes a null pointer to the reader.
    tonlark::test::FakePlayHead playHead;

    if (describe != nullptr)
    {
        PositionInfo info;
        describe (info);
        playHead.position = info;
    }

    tonlark::HostTransport reader;
    return reader.read (hasPlayHead ? &playHead : nullptr, 48000.0, 7);
}

// Sets the same moment in both units, at the 48 kHz that readHost passes on, and returns the
// position so that a case can chain one more setter.
PositionInfo& at (PositionInfo& info, double seconds)
{
    info.setTimeInSeconds (seconds);
    // Rounds down, not towards zero, so times before the start fall on the sample at or before
    // them, like positive ones.
    info.setTimeInSamples (static_cast<juce::int64> (std::floor (seconds * 48000.0)));
    return info;
}

// Neutral is the fallback, shared by the Stopped and Unavailable pills, so those two differ only
// in their text.
juce::Colour colourOf (Colour c)
{
    return c == Colour::recording ? TonlarkPalette::alertColour : (c == Colour::playing ? TonlarkPalette::accentColour : TonlarkPalette::neutralColour);
}
} // namespace

//==============================================================================
TEST (HostCard, WhatItShowsForEachHost)
{
    // Each case runs the whole way from a described play head through HostTransport to the card's
    // texts. At 30 fps, 62.1 s is frame 1863, which is 1 min 2 s and 3 frames; one frame later the
    // last digits must read 04.
    struct Case
    {
        const char* what;
        bool hasPlayHead;
        std::function<void (PositionInfo&)> describe; // null: the play head offers no position
        // The pill's text. It can differ from the first word of the summary: without a position
        // the pill says Unavailable, while the summary still starts with Stopped.
        const char* status;
        Colour colour;
        const char* smpte;
        const char* tempo;
        const char* signature;
        // The status and the three values on one line, two spaces between them, with "--" holding
        // the place of a missing value.
        const char* summary;
    };

    // clang-format off
    const Case cases[] {
        { "the standalone player: running time only, SMPTE at 30 fps", true,
          [] (PositionInfo& p) { at (p, 62.1); },
          "Stopped", Colour::neutral, "00:01:02:03", "--", "--", "Stopped  00:01:02:03  --  --" },
        { "the standalone player a frame later", true,
          [] (PositionInfo& p) { at (p, 62.1 + 1.0 / 30.0); },
          "Stopped", Colour::neutral, "00:01:02:04", "--", "--", "Stopped  00:01:02:04  --  --" },
        { "a play head without a position", true, nullptr,
          "Unavailable", Colour::neutral, "--", "--", "--", "Stopped  --  --  --" },
        { "no play head at all", false, nullptr,
          "Unavailable", Colour::neutral, "--", "--", "--", "Stopped  --  --  --" },
        { "120 BPM in 4/4, playing at 00:01:02 frame 3", true,
          [] (PositionInfo& p) { at (p, 62.1).setIsPlaying (true); p.setBpm (120.0); p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 }); },
          "Playing", Colour::playing, "00:01:02:03", "120.00 BPM", "4/4", "Playing  00:01:02:03  120.00 BPM  4/4" },
        { "recording wins over playing", true,
          [] (PositionInfo& p) { at (p, 1.0).setIsPlaying (true); p.setIsRecording (true); p.setBpm (92.5); p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 6, 8 }); },
          "Recording", Colour::recording, "00:00:01:00", "92.50 BPM", "6/8", "Recording  00:00:01:00  92.50 BPM  6/8" },
        { "before the song's start: a negative time", true,
          [] (PositionInfo& p) { at (p, -2.5).setBpm (120.0); },
          "Stopped", Colour::neutral, "-00:00:02:15", "120.00 BPM", "--", "Stopped  -00:00:02:15  120.00 BPM  --" },
        { "a tempo of zero and a meter of 0/4 are no tempo and no meter", true,
          [] (PositionInfo& p) { p.setIsPlaying (true); p.setBpm (0.0); p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 4 }); },
          "Playing", Colour::playing, "--", "--", "--", "Playing  --  --  --" },
        { "a time signature without a tempo", true,
          [] (PositionInfo& p) { p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 }); },
          "Stopped", Colour::neutral, "--", "--", "3/4", "Stopped  --  --  3/4" },
    };
    // clang-format on

    for (auto view : { View::defaultView, View::mini })
    {
        // The texts must not depend on the view, even though the default view draws tiles and mini
        // does not.
        const auto layout = makeLayout (view);

        for (const auto& c : cases)
        {
            // A fresh input for each case keeps one host's values from reaching the next.
            auto in = makeInput (layout);
            in.host = readHost (c.hasPlayHead, c.describe);
            const auto m = HostCardModel::compute (in);
            const auto where = juce::String (c.what) + " (" + nameOf (view) + ")";

            EXPECT_EQ (m.statusText, c.status) << where;
            EXPECT_EQ (colourOf (m.statusColour), colourOf (c.colour)) << where;
            EXPECT_EQ (m.tiles[0].value, c.smpte) << where;
            EXPECT_EQ (m.tiles[1].value, c.tempo) << where;
            EXPECT_EQ (m.tiles[2].value, c.signature) << where;
            EXPECT_EQ (m.summaryText, c.summary) << where;
        }
    }
}

// Fills the result by hand, past the reader. HostTransport drops a tempo that is not finite, but
// the formatting functions have to cope with one on their own.
TEST (HostCard, TransportTextsOfValuesNoHostSends)
{
    tonlark::HostTransportResult host;
    host.hasPosition = true;
    host.hasSmpte = true;
    host.smpteHours = 101;
    host.smpteMinutes = 2;
    host.smpteSeconds = 3;
    host.smpteFrames = 4;
    host.hasBpm = true;
    host.bpm = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (HostCardModel::formatHostSmpteText (host), "101:02:03:04") << "hours are not wrapped";
    EXPECT_EQ (HostCardModel::formatHostTempoText (host), "--");
    // A finite tempo below zero is refused too, so a check for NaN alone would not be enough.
    host.bpm = -120.0;
    EXPECT_EQ (HostCardModel::formatHostTempoText (host), "--");
    // Rounds to two decimals, so the text shows 120.00 and not a cut-off 119.99.
    host.bpm = 119.996;
    EXPECT_EQ (HostCardModel::formatHostTempoText (host), "120.00 BPM");
    // hasSmpte and the digits stay set here, so the missing position alone must hide the time.
    host.hasPosition = false;
    EXPECT_EQ (HostCardModel::formatHostSmpteText (host), "--") << "no position, no time";
}

//==============================================================================
TEST (HostCard, TheReadoutInEachView)
{
    // Default and compact share one geometry, given to the pixel. In that geometry the pill ends
    // at x = 114, the tiles start at 126, 278 and 430, and the last one ends at 576.
    struct Case
    {
        View view;
        Rect pill;
        float pillCorner, statusFont;
        bool tiles;
        float valueFont;
        Rect first, second, third; // empty: only checked to fit the card
    };

    // clang-format off
    const Case cases[] {
        { View::defaultView, { 40, 60, 74, 16 }, 11.0f, 9.2f, true, 10.6f, { 126, 55, 145, 26 }, { 278, 55, 145, 26 }, { 430, 55, 146, 26 } },
        { View::compact,     { 40, 60, 74, 16 }, 11.0f, 9.2f, true, 10.6f, { 126, 55, 145, 26 }, { 278, 55, 145, 26 }, { 430, 55, 146, 26 } },
        { View::mini,        {},                 10.0f, 7.2f, false, 8.2f, {}, {}, {} },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        const auto layout = makeLayout (c.view);
        // No host is set, since place and font sizes are to follow from the layout alone.
        const auto in = makeInput (layout);
        const auto m = HostCardModel::compute (in);
        const auto* name = nameOf (c.view);

        // Mini leaves its rectangles empty in the table, so they are skipped here and covered by
        // the general checks further down.
        if (! c.pill.isEmpty())
            EXPECT_EQ (m.statusPill, c.pill) << name;

        EXPECT_EQ (m.statusPillCorner, c.pillCorner) << name;
        EXPECT_EQ (m.statusFontHeight, c.statusFont) << name;
        EXPECT_EQ (m.drawsTiles, c.tiles) << name;
        EXPECT_EQ (m.valueFontHeight, c.valueFont) << name;

        if (! c.first.isEmpty())
        {
            EXPECT_EQ (m.tiles[0].bounds, c.first) << name;
            EXPECT_EQ (m.tiles[1].bounds, c.second) << name;
            EXPECT_EQ (m.tiles[2].bounds, c.third) << name;
        }

        const juce::String labels[] { "SMPTE", "BPM", "TIME SIG" };

        // These rules hold for every view, with or without drawn tiles: each value has a box
        // inside the card, to the right of the pill, and the three run from left to right without
        // overlapping.
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (in.panel.contains (m.tiles[i].bounds)) << name << " tile " << i;
            EXPECT_GE (m.tiles[i].bounds.getX(), m.statusPill.getRight()) << name << " tile " << i;
            EXPECT_FALSE (m.tiles[i].valueBox.isEmpty()) << name << " tile " << i;
            EXPECT_EQ (m.tiles[i].label, labels[i]) << name;

            // Touching edges are allowed, because getRight() is the first x past a rectangle. The
            // first tile has no neighbour on its left to compare with.
            if (i > 0)
                EXPECT_LE (m.tiles[i - 1].bounds.getRight(), m.tiles[i].bounds.getX()) << name << " tile " << i;

            // The label sits above the value, inside the tile.
            if (c.tiles)
            {
                // Checked only where tiles are drawn; in mini the label and value boxes need not
                // be stacked.
                EXPECT_TRUE (m.tiles[i].bounds.contains (m.tiles[i].labelBox)) << name;
                EXPECT_LE (m.tiles[i].labelBox.getBottom(), m.tiles[i].valueBox.getY()) << name;
            }
        }

        EXPECT_TRUE (in.panel.contains (m.statusPill)) << name;
    }
}

//==============================================================================
// The meter's row and its light in each view, on and off.
TEST (HostCard, MeterRowAndLightInEachView)
{
    // The row's height adds to the card's: in compact the card grows from 43 to 46 for a row of 3.
    // That row is too thin for a meter, so none is drawn, yet the light still shows the meter as
    // switched on.
    struct Case
    {
        View view;
        bool meterOn;
        int cardHeight;
        Rect row, light; // an empty light: anywhere clickable inside the card, clear of the readout
        // Where no meter is drawn, the sizes and flags that follow are placeholders and are not
        // compared.
        bool meterDrawn, small, scale;
        float labelFont, markerRadius;
    };

    // clang-format off
    const Case cases[] {
        { View::defaultView, true,  64, { 38, 85, 538, 13 }, { 38, 87, 8, 8 }, true,  false, true,  7.8f, 4.2f },
        { View::defaultView, false, 43, { 38, 85, 538, 0 },  {},               false, false, false, 0.0f, 0.0f },
        { View::compact,     true,  46, { 38, 85, 538, 3 },  { 38, 82, 8, 8 }, false, false, false, 0.0f, 0.0f },
        { View::compact,     false, 43, { 38, 85, 538, 0 },  {},               false, false, false, 0.0f, 0.0f },
        { View::mini,        true,  43, { 38, 75, 298, 8 },  { 38, 76, 7, 7 }, true,  true,  false, 6.4f, 3.2f },
        { View::mini,        false, 31, {},                  {},               false, false, false, 0.0f, 0.0f },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        const auto layout = makeLayout (c.view, c.meterOn);
        auto in = makeInput (layout);
        // With a valid reading in place, a meter that is not drawn comes down to the view or the
        // switch.
        in.level.correlationValid = true;
        const auto m = HostCardModel::compute (in);
        const auto where = juce::String (nameOf (c.view)) + (c.meterOn ? ", meter on" : ", meter off");

        EXPECT_EQ (in.panel.getHeight(), c.cardHeight) << where;

        // A row with a width but no height counts as empty in JUCE, yet its position is still
        // worth checking, so the width is asked as well. Only mini with the meter off, with
        // neither, is left to the height check below.
        if (! c.row.isEmpty() || c.row.getWidth() > 0)
            EXPECT_EQ (layout.getCorrelationMeterRowBounds(), c.row) << where;

        EXPECT_EQ (m.meter.drawn, c.meterDrawn) << where;
        // The light follows the switch, not the drawn meter; compact with the meter on has the one
        // without the other.
        EXPECT_EQ (m.correlationLightOn, c.meterOn) << where;

        // Switched off, the row must take no height in any view, so it leaves no gap in the card.
        if (! c.meterOn)
            EXPECT_EQ (layout.getCorrelationMeterRowBounds().getHeight(), 0) << where;

        // The light is always there to be clicked, on or off, and never
        // under the status pill or the transport texts.
        ASSERT_FALSE (m.correlationLight.isEmpty()) << where;
        EXPECT_TRUE (in.panel.contains (m.correlationLight)) << where;
        EXPECT_FALSE (m.correlationLight.intersects (m.statusPill)) << where;

        // The tile bounds stand for the transport texts in mini too, where no tiles are drawn, so
        // a click on the light cannot land on them.
        for (const auto& tile : m.tiles)
            EXPECT_FALSE (m.correlationLight.intersects (tile.bounds)) << where;

        // With the meter off the table gives no place for the light, and the checks above are the
        // only ones it must meet.
        if (! c.light.isEmpty())
            EXPECT_EQ (m.correlationLight, c.light) << where;

        if (c.meterDrawn)
        {
            EXPECT_EQ (m.meter.small, c.small) << where;
            EXPECT_EQ (m.meter.showsScale, c.scale) << where;
            EXPECT_EQ (m.meter.labelFontHeight, c.labelFont) << where;
            EXPECT_EQ (m.meter.markerRadius, c.markerRadius) << where;
            EXPECT_TRUE (in.panel.contains (m.meter.labelBox)) << where;
            // The bar begins at or after the label's right edge and must end inside the card, so
            // neither covers the other.
            EXPECT_GE (m.meter.barX, static_cast<float> (m.meter.labelBox.getRight())) << where;
            EXPECT_LE (m.meter.barX + m.meter.barWidth, static_cast<float> (in.panel.getRight())) << where;
        }
    }

    // The same step as in the table: 64 with the meter, 43 without. It is checked again through
    // the layout's own height function.
    EXPECT_EQ (makeLayout (View::defaultView, true).getCurrentInputHostCardHeight()
                   - makeLayout (View::defaultView, false).getCurrentInputHostCardHeight(),
               21);
}

//==============================================================================
TEST (CorrelationMeter, MarkerPlaceAndColour)
{
    const auto accent = TonlarkPalette::accentColour;
    const auto warning = TonlarkPalette::warningColour;

    // The place is (correlation + 1) / 2, so 0.1 sits at 0.55 and -0.55 at 0.225. Between 0 and
    // 0.25 the colour blends from amber to green: 0.1 is 0.15 short of green, and 0.15 / 0.25
    // gives the 60 % of amber.
    struct Case
    {
        const char* what;
        bool valid;
        float correlation;
        float place; // 0 at the bar's left end, 1 at its right end
        juce::Colour colour;
    };

    // clang-format off
    const Case cases[] {
        { "mono: +1 at the right end, green",          true,  1.0f,  1.0f,  accent },
        { "inverted: -1 at the left end, red",         true,  -1.0f, 0.0f,  TonlarkPalette::alertColour },
        { "0.1: near the middle, 60 % green to amber", true,  0.1f,  0.55f, accent.interpolatedWith (warning, 0.6f) },
        { "0.25 and up is green",                      true,  0.25f, 0.625f, accent },
        { "0 is amber",                                true,  0.0f,  0.5f,  warning },
        { "-0.55 is orange",                           true,  -0.55f, 0.225f, juce::Colour (0xFFEC8044) },
        { "beyond -1 is held at the end",              true,  -3.0f, 0.0f,  TonlarkPalette::alertColour },
        { "no valid reading: grey at +1",              false, -0.8f, 1.0f,  TonlarkPalette::mutedTextColour.withAlpha (0.48f) },
    };
    // clang-format on

    const Rect row (38, 85, 538, 13);

    for (const auto& c : cases)
    {
        CorrelationDisplay display;
        // Sets the displayed value directly, so no smoothing over several updates comes between
        // the input and the marker.
        display.displayedCorrelation = c.correlation;
        // When the reading is not valid, the stored correlation is ignored: -0.8 still puts the
        // marker at the right end, in grey.
        const auto m = CorrelationMeterModel::compute (row, display, c.valid);

        // Measured as a share of the bar, so the check holds however much of the row the label
        // takes.
        EXPECT_NEAR ((m.markerX - m.barX) / m.barWidth, c.place, 1.0e-4) << c.what;
        EXPECT_EQ (m.markerColour, c.colour) << c.what;
        // The middle of the row: 85 + 13 / 2.
        EXPECT_FLOAT_EQ (m.centreY, 91.5f) << c.what;
    }
}

// A brief dip to -0.6 in a mono-compatible signal: the marker dips and comes
// back at 24 % of the way per update, while a red dot holds the dip's depth
// for 1.15 s.
TEST (CorrelationMeter, ABriefDipLeavesAHoldDot)
{
    CorrelationDisplay display;
    const auto tick = 1.0 / 30.0;
    auto now = 10.0;

    tonlark::InputLevelResult level;
    level.correlationValid = true;
    level.correlation = 1.0f;

    // Sixty updates at 24 % leave less than a millionth of any starting distance, so the dip
    // begins from +1 in float precision.
    for (int i = 0; i < 60; ++i, now += tick)
        display.update (level, now);

    // The loop has already moved the clock on, so this is the time of the dip's own update, and
    // the hold time counts from here.
    const auto dipTime = now;
    level.correlation = -0.6f;
    display.update (level, now);
    // One update covers 24 % of the way from 1 to -0.6, which gives 0.616, while the hold value
    // takes the full depth at once.
    EXPECT_FLOAT_EQ (display.displayedCorrelation, 1.0f - 1.6f * 0.24f);
    EXPECT_FLOAT_EQ (display.correlationHoldValue, -0.6f);

    const Rect row (38, 85, 538, 13);
    level.correlation = 1.0f;
    // Follows the marker with the expected formula, one step for each update; an update without
    // its step would put the two out of line.
    auto expectedMarker = display.displayedCorrelation;

    struct Step
    {
        double secondsAfterDip;
        bool dotShown;
    };

    // The times count from the dip, and the clock runs on from one step to the next, so they must
    // rise. 1.1 and 1.2 s lie on either side of the 1.15 s hold; at 30 updates a second the loop
    // overshoots by at most one tick, which still stays below 1.15 s for the first.
    for (auto step : { Step { 0.1, true }, Step { 0.5, true }, Step { 1.1, true }, Step { 1.2, false }, Step { 2.0, false } })
    {
        while (now < dipTime + step.secondsAfterDip)
        {
            now += tick;
            display.update (level, now);
            // The first update after the dip brings 0.616 to about 0.708.
            expectedMarker += (1.0f - expectedMarker) * 0.24f;
            EXPECT_FLOAT_EQ (display.displayedCorrelation, expectedMarker);
        }

        const auto m = CorrelationMeterModel::compute (row, display, true);
        EXPECT_EQ (m.showsHoldDot, step.dotShown) << step.secondsAfterDip << " s after the dip";

        // (-0.6 + 1) / 2 = 0.2 of the bar. The dot stays there while the marker is already on its
        // way back.
        if (step.dotShown)
            EXPECT_NEAR ((m.holdX - m.barX) / m.barWidth, 0.2f, 1.0e-4) << "the dot marks -0.6";
    }

    // Without a valid reading both drift back to +1.
    level.correlationValid = false;
    // Put back by hand, so that the hold value has a distance to cover whatever the steps above
    // left in it.
    display.correlationHoldValue = -0.6f;

    // About 6.7 s of updates, well past the hold time, so a value that merely stayed held would
    // fail.
    for (int i = 0; i < 200; ++i, now += tick)
        display.update (level, now);

    EXPECT_NEAR (display.displayedCorrelation, 1.0f, 1.0e-3);
    EXPECT_NEAR (display.correlationHoldValue, 1.0f, 1.0e-3);
}

// Compares models taken before and after a change, first of the correlation, then of the host. The
// area reported between two models must cover what changed and leave the first tile alone when
// only the marker moved.
TEST (CorrelationMeter, ANewReadingRepaintsOnlyTheMeter)
{
    const auto layout = makeLayout (View::defaultView);
    auto in = makeInput (layout);
    in.level.correlationValid = true;
    const auto before = HostCardModel::compute (in);
    // The only difference between the first two models, so whatever the changed area covers comes
    // from the marker.
    in.correlation.displayedCorrelation = 0.4f;
    const auto after = HostCardModel::compute (in);

    EXPECT_NE (before, after);
    // The models differ, yet their controls count as the same: a moving marker is a matter of
    // painting alone.
    EXPECT_TRUE (after.hasSameControlsAs (before));
    const auto dirty = after.getChangedReadoutArea (before);
    EXPECT_TRUE (dirty.contains (layout.getCorrelationMeterRowBounds()));
    EXPECT_FALSE (dirty.intersects (after.tiles[0].bounds));

    in.host.hasPosition = true;
    in.host.isPlaying = true;
    const auto playing = HostCardModel::compute (in);
    // Compared with the model that already has the new correlation, so the change in the pill
    // comes from the host's state and not from the meter.
    EXPECT_TRUE (playing.getChangedReadoutArea (after).contains (playing.statusPill));
}
