/*
 * Turns one Input, a plain description of the card's state, into the texts, rectangles, opacities
 * and control states of the tempo card. The static compute does it in one pass: texts first, then
 * computeGeometry with its helpers, then placeControls, and the later steps read fields the
 * earlier ones filled. Layout works by handing out a budget of height and width, so a card that is
 * too small ends up with empty rectangles instead of negative ones. The comparisons at the end
 * tell two results apart: equality covers everything they list, hasSameControlsAs the controls and
 * their surroundings, and getChangedReadoutArea gives the region of the readout that differs.
 */
#include "plugin/editor/tempo/TempoCardModel.h"

#include "plugin/editor/tempo/DisplayedTempo.h"
#include "plugin/editor/shared/look/EditorStyle.h"
#include "plugin/editor/tempo/readout/NoteLengths.h"

#include <algorithm>
#include <cmath>

#include <tuple>

namespace
{
using EditorView = TonlarkEditorLayout::EditorView;
using Control = TempoCardModel::Control;

// The tempo range's selector and the room its label takes to its left, and
// the least gap to the pitch-shift selector before it.
constexpr int rangeSelectorWidth = 132;
constexpr int rangeLabelRoom = 86;
constexpr int rangeGap = 24;

// Goes by the status word itself, so a word renamed in getTapStatusWord or in the detector's
// status text falls back to neutral without any error. The tap words (Waiting, Unstable, Good,
// Locked) are all neutral.
TempoCardModel::StatusColour getStatusColour (const juce::String& word) noexcept
{
    if (word == "Tracking")
        return TempoCardModel::StatusColour::tracking;

    return word == "Listening" || word == "Evaluating" ? TempoCardModel::StatusColour::busy
                                                       : TempoCardModel::StatusColour::neutral;
}

// Two decimals for the side readout, where the main tempo has one. Zero or less means no tempo and
// gives dashes.
juce::String formatPreciseBpm (float bpm)
{
    return bpm > 0.0f ? juce::String (bpm, 2) + " BPM" : juce::String ("--");
}

juce::String formatCount (int count)
{
    return count >= 1 ? juce::String (count) : juce::String ("--");
}

// Fades and the confidence arc change a little on every refresh; rounded to
// steps finer than a pixel, a settled value stops asking for repaints.
float roundToSteps (float value, float stepsPerUnit) noexcept
{
    // With 32 steps, 0.51 becomes 16.32, rounds to 16 and comes back as 0.5, so 0.51 and 0.50
    // compare equal in the model.
    return std::round (value * stepsPerUnit) / stepsPerUnit;
}

// The card's header row with the mode buttons (hh units high).
int getHeaderHeight (juce::Rectangle<int> panel) noexcept
{
    // The 10 is the margin of 5 above and below. A panel 200 high gets the full 28, one 30 high
    // gets 20, and one of 10 or less gets 0.
    return juce::jmin (juce::jmax (panel.getHeight() - 10, 0), 28);
}

// Takes rows off the top of a budget of height, each clipped to what is left.
struct RowStack
{
    // The budget must start at zero or more, as it is the upper limit of the clamp in take. After
    // that it cannot go negative, because no row takes more than is left.
    int x, width, y, budget;

    // Once the budget is used up, further rows come back with height 0 at the same y. Callers test
    // them with isEmpty to leave out what has no room. Calling take and dropping the result makes
    // a gap.
    juce::Rectangle<int> take (int height) noexcept
    {
        const auto h = juce::jlimit (0, budget, height);
        const juce::Rectangle<int> row { x, y, width, h };
        y += h;
        budget -= h;
        return row;
    }
};
} // namespace

// Depends on nothing but the Input, so equal inputs give equal models and two results can be
// compared to decide what to repaint.
TempoCardModel TempoCardModel::compute (const Input& in)
{
    TempoCardModel m;

    const auto tapping = in.source == TempoSource::tap;
    const auto audio = ! tapping;
    m.mini = in.view == EditorView::mini;
    m.hasDisplayedTempo = in.displayedBpm > 0.0f;
    // A preview may have a tempo to play although none is on show, so the input's own flag counts
    // as well as the displayed tempo.
    m.hasPreviewTempo = in.hasPreviewTempo || m.hasDisplayedTempo;
    // Held describes a detector reading. It is off in tap mode, without a tempo on show, and under
    // a lock, where the displayed number is the locked one.
    m.tempoHeld = audio && in.audio.tempoHeld && m.hasDisplayedTempo && ! in.lockEnabled;

    // One tap gives no interval to measure, so in tap mode the dashes give way to a request for
    // another tap. A displayed tempo, such as a locked one, takes precedence over both.
    m.bpmText = m.hasDisplayedTempo                 ? juce::String (in.displayedBpm, 1) + " BPM"
                : (tapping && in.tap.tapCount >= 1) ? juce::String ("Tap again")
                                                    : juce::String ("-- BPM");

    const auto word = tapping ? getTapStatusWord (in.tap) : juce::String (tonlark::getAudioTempoDetectStatusText (in.audio.status));
    m.summaryText = (m.hasDisplayedTempo ? juce::String (in.displayedBpm, 1) + " BPM" : juce::String ("-- BPM")) + "  " + word;

    // Analyze measures the host's playback: until the host plays, it waits,
    // whatever the detector last said. Where no transport can play, Analyze
    // listens as Live does and says what it waits for itself.
    m.statusText = in.source == TempoSource::analyze && in.hostTransportCanPlay && ! in.hostPlaying ? juce::String ("Waiting") : word;
    // Taken from the final text, not from the detector's word: when Waiting has replaced Tracking,
    // the badge turns neutral as well.
    m.statusColour = getStatusColour (m.statusText);

    m.countLabel = audio ? "Beats Analyzed" : "Tap Count";
    m.countText = formatCount (audio ? in.audio.analyzedBeatCount : in.tap.tapCount);
    m.secondLabel = audio ? "Live Tempo" : "8-Tap Average";
    // The tap average goes through the same presentation settings as the Input carries for tap
    // tempos, while the live tempo is shown as the detector gives it.
    m.secondText = formatPreciseBpm (audio ? in.audio.liveBpm : DisplayedTempo::present (in.tap.rollingAverageBpm, in.presentation));

    m.tapButtonText = in.tapKeyText.isNotEmpty() ? "Tap [" + in.tapKeyText + "]" : juce::String ("Tap");
    m.learnButtonText = in.learningTapKey ? "Learning..." : "Learn";
    m.resolutionButtonText = DisplayedTempo::getQuantizeResolutionText (in.quantizeResolution);

    m.contentOpacity = in.analysisEnabled ? 1.0f : TonlarkAlpha::disabledContent;
    m.controlAlpha = in.analysisEnabled ? 1.0f : TonlarkAlpha::disabledControl;
    // Clamped before rounding, so the ring and the two fades stay within 0 to 1 whatever the input
    // holds. The ring gets 256 steps, the fades 32.
    m.ringConfidence = roundToSteps (juce::jlimit (0.0f, 1.0f, in.confidence), 256.0f);
    m.tapPulseAlpha = roundToSteps (juce::jlimit (0.0f, 1.0f, in.tapPulseAlpha), 32.0f);
    m.flashAlpha = roundToSteps (juce::jlimit (0.0f, 1.0f, in.flashAlpha), 32.0f);

    // The order matters both ways. The geometry reads mini, bpmText and hasDisplayedTempo set
    // above, and placeControls reads the panel, the alternate index and the settings rectangles
    // that the geometry sets.
    m.computeGeometry (in);
    m.placeControls (in);
    return m;
}

// Lays out the frame (header, display, lower area) first and the contents after it. An empty panel
// leaves the rectangles at their defaults, and placeControls then hides the controls.
void TempoCardModel::computeGeometry (const Input& in)
{
    panel = in.panel;

    if (panel.isEmpty())
        return;

    const auto compact = in.view == EditorView::compact;
    const auto x = panel.getX(), y = panel.getY();
    const auto width = juce::jmax (panel.getWidth() - 20, 0);
    const auto inner = juce::jmax (panel.getHeight() - 10, 0);
    const auto hh = getHeaderHeight (panel);
    // Mini gives the display all the height below the header. The other views cap it, and the
    // default view uses what remains for the lower area.
    const auto displayHeight = mini ? inner - hh : juce::jmin (inner - hh, compact ? 158 : 143);

    header = { x + 10, y + 5, width, hh };
    display = { x + 10, y + 5 + hh, width, displayHeight };

    // Other views leave lowerArea empty, and that alone keeps the statistics, the note table and
    // the settings panel out of them. A panel 293 high gives it its full 107: 293 - 10 - 28 - 143
    // - 5.
    if (in.view == EditorView::defaultView)
    {
        const auto rest = inner - hh - displayHeight;
        const auto gap = juce::jmin (rest, 5);
        lowerArea = { x + 10, display.getBottom() + gap, width, juce::jmax (juce::jmin (rest - gap, 107), 0) };
    }

    // A card with a hidden body still has its frame rectangles, but no rows, readouts or settings
    // panel.
    if (! in.bodyVisible)
        return;

    // Must come first: the tempo, choice and history steps below place their parts in the rows cut
    // here.
    computeRows (in);
    computeBpmRow();
    computeBeatMeter (in);

    // The settings panel takes the place of the count boxes and note cells, so only one of the two
    // is computed. Without a lower area the request to open it has no effect.
    if (in.settingsExpanded && ! lowerArea.isEmpty())
        computeSettingsPanel (in);
    else
        computeLowerArea (in);

    computeCopyIcon (in);
    computeAlternates (in);
    computeChoices (in);
    computeHistory (in);
}

void TempoCardModel::computeAlternates (const Input& in)
{
    // 0 is the detector's own tempo, 1 and 2 its alternates. Out-of-range input is clamped, not
    // rejected.
    alternateIndex = juce::jlimit (0, 2, in.alternateIndex);

    if (in.alternateCount < 2)
        alternateLook = AlternateLook::none;
    else
        alternateLook = in.confidence >= 0.65f ? AlternateLook::confident : (in.confidence >= 0.35f ? AlternateLook::fair : AlternateLook::unsure);
}

void TempoCardModel::computeChoices (const Input& in)
{
    // The test below is written as not greater than zero so that a NaN reference is turned away
    // along with zero and negative ones.
    const auto r = in.suggestionReferenceBpm;

    // Halves and doubles of a tempo that is not on show would be stale
    // readings ("Half 70.0 BPM" under "-- BPM").
    if (in.view != EditorView::defaultView || in.source == TempoSource::tap || ! (r > 0.0f) || ! hasDisplayedTempo || choiceRow.isEmpty())
        return;

    // The pair is 196 + 8 + 196 = 400 wide and centred in the row. In a row of 460 the offset is
    // 30, so Half covers 30 to 226 and Double 234 to 430. A row narrower than 400 gives a negative
    // offset and the pair overhangs both ends.
    const auto offset = (choiceRow.getWidth() - 400) / 2;
    const auto make = [&] (TempoSuggestion s, int x, const char* label)
    {
        return Choice { { x, choiceRow.getY(), 196, choiceRow.getHeight() }, label, juce::String (r * TempoHalfDouble::getFactor (s), 1) + " BPM", in.adoptedSuggestion == s };
    };
    halfChoice = make (TempoSuggestion::halfTime, choiceRow.getX() + offset, "Half");
    doubleChoice = make (TempoSuggestion::doubleTime, choiceRow.getX() + offset + 204, "Double");
}

// Fills the sparkline, the markers and the change message. The sparkline spaces its values evenly
// by position in the list, while the markers are placed by age, and only the markers are left out
// in tap mode.
void TempoCardModel::computeHistory (const Input& in)
{
    const auto area = historyRow.toFloat();
    // At least two values are needed, because the horizontal step divides by n - 1.
    const auto n = in.historyValues.size();

    if (! historyRow.isEmpty() && n >= 2)
    {
        const auto [low, high] = std::minmax_element (in.historyValues.begin(), in.historyValues.end());
        // The padding keeps a steady tempo from being blown up to the full height. Values all at
        // 120 get a pad of 2, so the scale runs from 118 to 122 and the line sits halfway up. From
        // 120 to 130 the pad is 2.5 and the scale runs from 117.5 to 132.5.
        const auto pad = juce::jmax ((*high - *low) * 0.25f, 2.0f);
        const auto lo = *low - pad;
        const auto range = juce::jmax (*high + pad - lo, 0.001f);
        sparkline.reserve (n);

        for (size_t i = 0; i < n; ++i)
            sparkline.push_back ({ area.getX() + static_cast<float> (i) / static_cast<float> (n - 1) * area.getWidth(),
                                   area.getBottom() - (in.historyValues[i] - lo) / range * area.getHeight() });
    }

    // Markers stand on a time axis (the last minute across the row), in whole
    // units so a marker moves a unit at a time.
    if (in.source != TempoSource::tap && ! historyRow.isEmpty())
        for (const auto age : in.markerAges)
            if (age >= 0.0 && age <= 60.0)
                markerXs.push_back (std::round (area.getRight() - static_cast<float> (age / 60.0) * area.getWidth()));

    // The message takes over the hint's row, so the hint is switched off here. This has to run
    // after computeRows, which switches it on.
    if (in.view == EditorView::defaultView && in.changeMessage.isNotEmpty() && ! hintRow.isEmpty())
    {
        changeMessage = in.changeMessage;
        changeMessagePill = hintRow.withSizeKeepingCentre (226, hintRow.getHeight());
        showsHint = false;
    }
}

// Reached only with a non-empty lower area, so in the default view. That is why the display cap of
// 143 appears without the compact variant. The cap and the header height must match
// computeGeometry, or the panel would overlap the display or drift away from it.
void TempoCardModel::computeSettingsPanel (const Input& in)
{
    const auto inner = juce::jmax (panel.getHeight() - 10, 0);
    const auto hh = getHeaderHeight (panel);
    const auto d = juce::jmin (inner - hh, 143);
    const auto rest = inner - hh - d;
    const auto gap = juce::jmin (rest, 6);
    settingsPanel = { panel.getX() + 10, panel.getY() + 5 + hh + d + gap, juce::jmax (panel.getWidth() - 20, 0), juce::jmax (juce::jmin (rest - gap, 88), 0) };

    // Leaves 9 units of padding above and below the rows, giving 0 to 70 units for them. A panel
    // of 18 or less gets rows of no height, which hide their controls.
    const auto usable = juce::jmin (juce::jmax (settingsPanel.getHeight(), 18), 88) - 18;

    for (int r = 0; r < 3; ++r)
    {
        // Rows start 26 apart and are up to 22 high. With all 70 units the third starts at 52 and
        // gets the remaining 18, so it is shorter than the other two; toggleBounds allows for
        // that.
        const auto offset = juce::jmin (usable, 26 * r);
        settingsRows[(size_t) r] = { settingsPanel.getX() + 12, settingsPanel.getY() + 9 + offset, juce::jmax (settingsPanel.getWidth() - 24, 0),
                                     juce::jmin (usable - offset, 22) };
    }

    lowCutText = in.lowCutOn ? "On" : "Off";
    highCutText = in.highCutOn ? "On" : "Off";
    spectralLiftText = in.spectralLiftOn ? "On" : "Off";
}

// Cuts the display into rows from the top down, so when height is short the lowest rows shrink and
// vanish first.
void TempoCardModel::computeRows (const Input& in)
{
    RowStack rows { display.getX() + (mini ? 12 : 16), juce::jmax (display.getWidth() - (mini ? 24 : 32), 0),
                    display.getY() + (mini ? 5 : 7), juce::jmax (display.getHeight() - (mini ? 10 : 14), 0) };

    if (mini)
    {
        bpmRow = rows.take (25);
        rows.take (1);
        badgeRow = rows.take (13);
        rows.take (1);
        historyRow = rows.take (7);
    }
    else
    {
        // These rows and gaps add up to 129, exactly what a display of 143 leaves after 7 units of
        // margin at each end. Making one taller takes the height from the choice row in the
        // default view.
        hintRow = rows.take (10);
        rows.take (1);
        bpmRow = rows.take (37);
        rows.take (1);
        badgeRow = rows.take (17);
        rows.take (2);
        historyRow = rows.take (17);
        rows.take (2);
        choiceRow = rows.take (42);
    }

    showsHint = ! mini && ! hintRow.isEmpty();

    // The tap prompt lies over the top of the tempo row and takes nothing from the row's height.
    if (in.source == TempoSource::tap && ! bpmRow.isEmpty())
    {
        showsTapHere = true;
        tapHereBox = { bpmRow.getX(), bpmRow.getY() + (mini ? 1 : 2), bpmRow.getWidth(), mini ? 7 : 10 };
    }

    if (! badgeRow.isEmpty())
        badgeBox = badgeRow.withSizeKeepingCentre (mini ? 84 : 118, mini ? 13 : 17);

    badgeFontHeight = mini ? 8.8f : 12.0f;
}

// Centres the confidence ring and the tempo text as one group. The text width is estimated from
// the number of characters, not measured, which keeps fonts out of the model.
void TempoCardModel::computeBpmRow()
{
    bpmFontHeight = mini ? 24.0f : 37.0f;

    if (bpmRow.isEmpty())
        return;

    const auto ringSize = mini ? 17 : 24;
    // Must equal the ring size plus the gap (24 + 11, or 17 + 7 in mini), or the group is no
    // longer centred.
    const auto ringAndGap = mini ? 24 : 35;
    const auto minimumTextWidth = mini ? 70 : 108;
    const auto perCharacter = mini ? 12.0 : 20.0;
    const auto gap = mini ? 7 : 11;

    // "120.0 BPM" has 9 characters, so 9 * 20 + 4 + 6 = 190 units, or 9 * 12 + 6 = 114 in mini.
    // With the ring the group is 225 wide; in a row of 400 it starts at 87 and its text at 122.
    const auto estimated = static_cast<int> (std::ceil (bpmText.length() * perCharacter)) + (mini ? 0 : 4) + 6;
    // The minimum wins over the row's width: in a very narrow row the text box may stick out, but
    // it does not shrink below the minimum.
    const auto textWidth = estimated < minimumTextWidth ? minimumTextWidth
                                                        : juce::jmin (estimated, juce::jmax (bpmRow.getWidth() - ringAndGap, minimumTextWidth));
    const auto total = textWidth + ringAndGap;
    const auto start = bpmRow.getX() + (bpmRow.getWidth() - total) / 2;
    const auto ringRoom = juce::jmin (total, ringSize);

    ringBox = { start + (ringRoom - ringSize) / 2, bpmRow.getY() + (bpmRow.getHeight() - ringSize) / 2, ringSize, ringSize };
    bpmTextBox = { start + ringRoom + juce::jmin (total - ringRoom, gap), bpmRow.getY(), textWidth, bpmRow.getHeight() };
}

void TempoCardModel::computeBeatMeter (const Input& in)
{
    showsBeatMeter = ! mini && ! display.isEmpty();

    if (! showsBeatMeter)
        return;

    const auto band = juce::jmin (juce::jmax (display.getWidth() - 36, 0), 92);
    const auto barWidth = juce::jmax ((static_cast<float> (band) - 34.0f) / static_cast<float> (TempoBeatMeter::numBars), 0.0f);
    const auto room = juce::jmax (display.getHeight() - 18, 0);
    const auto maxHeight = static_cast<float> (juce::jmin (room, 25));
    // The baseline is 9 units above the display's bottom edge when the display is at least 18
    // high.
    const auto baseline = static_cast<float> (display.getY() + room + 9);

    for (size_t i = 0; i < beatBars.size(); ++i)
    {
        // Levels are read by bar index, so the input must hold at least one level for each bar.
        const auto level = juce::jlimit (0.0f, 1.0f, in.beatLevels[i]);
        const auto height = level * maxHeight;
        // A silent bar keeps a height of 1 and then reaches one unit below the baseline.
        // getBeatMeterArea has to allow for this.
        beatBars[i].bounds = { static_cast<float> (display.getX()) + 18.0f + static_cast<float> (i) * (barWidth + 2.0f),
                               baseline - height, barWidth, juce::jmax (height, 1.0f) };
        beatBars[i].alpha = 0.08f + 0.36f * level;
    }
}

void TempoCardModel::computeLowerArea (const Input& in)
{
    if (lowerArea.isEmpty())
        return;

    const auto width = lowerArea.getWidth();
    const auto boxHeight = juce::jmin (lowerArea.getHeight(), 34);
    // The second box gets whatever the first and the gap leave, so an odd unit is not lost: a
    // width of 401 splits into 195, 10 and 196.
    const auto leftWidth = juce::jmax (juce::jmin (width, (width - 10) / 2), 0);
    const auto gap = juce::jmin (width - leftWidth, 10);
    countBox = { lowerArea.getX(), lowerArea.getY(), leftWidth, boxHeight };
    secondBox = { countBox.getRight() + gap, lowerArea.getY(), width - leftWidth - gap, boxHeight };

    const auto rest = lowerArea.getHeight() - boxHeight;
    const auto tableGap = juce::jmin (rest, 5);
    const auto tableHeight = juce::jmin (rest - tableGap, 68);
    // Six columns with five gaps of 7. At a width of 400 a cell is 365 / 6 = 60 wide, and the 5
    // units left over stay empty at the right. Two rows of 30 with one gap fill 67 of the table's
    // 68.
    const auto cellWidth = juce::jmax ((width - 35) / 6, 0);
    const auto cellHeight = juce::jmax ((tableHeight - 7) / 2, 0);
    const auto top = countBox.getBottom() + tableGap;
    const auto& notes = NoteLengths::getNotes();

    // The first six notes fill the top row and the rest go below. The cells follow the order of
    // the NoteLengths list, which must have at least as many entries as there are cells.
    for (size_t i = 0; i < noteCells.size(); ++i)
    {
        const auto row = i < 6 ? 0 : 1;
        const auto column = static_cast<int> (row == 0 ? i : i - 6);
        auto& cell = noteCells[i];
        cell.bounds = { lowerArea.getX() + column * (cellWidth + 7), top + row * (cellHeight + 7), cellWidth, cellHeight };
        cell.name = notes[i].name;
        cell.shortName = notes[i].shortName;
        cell.value = NoteLengths::formatLength (in.displayedBpm, notes[i].quarters);
    }
}

void TempoCardModel::computeCopyIcon (const Input& in)
{
    if (in.view == EditorView::compact || display.isEmpty())
        return;

    const auto margin = mini ? 10 : 14, size = mini ? 18 : 24, pad = mini ? 6 : 8;
    const auto iw = juce::jmax (display.getWidth() - 2 * margin, 0);
    const auto wi = juce::jmin (iw, size);
    const auto hi = juce::jmin (juce::jmax (display.getHeight() - 2 * pad, 0), size);
    copyIcon = { display.getX() + margin + iw - wi, display.getY() + pad, wi, hi };
    // Centred under the icon, then moved 30 to the left to stay inside the display. For an icon 24
    // wide at x = 100 the label runs from 52 to 112, starting 29 below the icon's top.
    copiedLabel = { copyIcon.getX() - (60 - wi) / 2 - 30, copyIcon.getY() + 24 + (hi - 14) / 2, 60, 14 };
    // The confirmation outranks the hover look, as the pointer is normally still over the icon
    // just after a click.
    copyLook = in.copiedRecently ? CopyLook::copied : (in.copyHovered ? CopyLook::hovered : CopyLook::idle);
}

// Works in two passes. The first decides by view and mode which controls are wanted; the second
// gives them bounds and can only hide them further. The passes cannot be swapped, since the second
// reads the shown flag the first has set.
void TempoCardModel::placeControls (const Input& in)
{
    const auto shown = in.bodyVisible && ! panel.isEmpty();
    const auto compact = in.view == EditorView::compact;
    const auto regular = in.view == EditorView::defaultView;
    const auto tapMode = in.source == TempoSource::tap;
    const auto audioMode = ! tapMode;

    // Which controls the card offers in this view and mode.
    const auto offer = [this, shown] (Control c, bool offered)
    { at (c).shown = shown && offered; };
    offer (Control::tap, true);
    offer (Control::analyze, true);
    offer (Control::learn, ! compact);
    offer (Control::clearKey, ! compact && in.tapKeyText.isNotEmpty());
    offer (Control::reset, ! mini);
    offer (Control::flash, ! mini);
    offer (Control::lock, ! mini);
    offer (Control::live, audioMode);
    offer (Control::quantize, tapMode);
    offer (Control::quantizeResolution, tapMode && in.quantizeEnabled);
    offer (Control::quarterNotes, tapMode);
    offer (Control::eighthNotes, tapMode);
    offer (Control::sixteenthNotes, tapMode);
    offer (Control::preview, hasPreviewTempo);
    offer (Control::alternate, regular && audioMode);
    offer (Control::settings, regular);

    // Where they go. A control without a place in this view stays hidden;
    // the settings panel stays closed until its controls are wired up.
    const auto x = panel.getX(), y = panel.getY(), w = panel.getWidth();
    const auto W = juce::jmax (w - 20, 0);
    const auto innerHeight = juce::jmax (panel.getHeight() - 10, 0);
    const auto hh = getHeaderHeight (panel);
    // With the full header of 28 this is y + 11, so buttons 22 high end at y + 33, on the header's
    // bottom edge.
    const auto hy = y + 9 + (hh - 24) / 2;
    const auto halfW = W / 2;
    // Hidden controls end up with empty bounds, so where a hidden control would have been does not
    // make two models differ, and getHeaderButtonRects can go by the bounds alone.
    const auto place = [this] (Control c, juce::Rectangle<int> bounds)
    {
        auto& state = at (c);
        state.shown = state.shown && ! bounds.isEmpty();
        state.bounds = state.shown ? bounds : juce::Rectangle<int>();
    };
    const Control subdivisions[] { Control::quarterNotes, Control::eighthNotes, Control::sixteenthNotes };

    if (mini)
    {
        const auto yq = innerHeight - hh >= 13 ? y + innerHeight - 18 : y + hh - 6;
        // Two buttons of 58 with a gap of 6 make 122. The 10 added to each x is the panel's side
        // margin, which W has already lost.
        const auto left = x + (W - 122) / 2;
        place (Control::tap, { left + 10, hy, 58, 22 });
        place (Control::analyze, { left + 74, hy, 58, 22 });
        place (Control::reset, {});
        place (Control::flash, {});
        place (Control::learn, { x + 20, y + hh + 11, 48, 17 });
        place (Control::clearKey, { x + 72, y + hh + 11, 38, 17 });
        place (Control::lock, {});
        // Quantize and Live share one place here and in the larger views. They do not collide,
        // because Quantize is offered in tap mode only and Live in the audio modes only.
        place (Control::quantize, { x + halfW + 78, yq, 54, 17 });
        place (Control::live, { x + halfW + 78, yq, 54, 17 });
        place (Control::quantizeResolution, { x + halfW + 137, yq, 42, 17 });

        for (int i = 0; i < 3; ++i)
            place (subdivisions[i], { x + halfW - 33 + 30 * i, y + innerHeight - 14, 27, 16 });

        // Bottom left, clear of Live and Quant at the bottom right and
        // inside the card.
        place (Control::preview, { x + 20, yq, 52, 16 });
        place (Control::alternate, {});
        place (Control::settings, {});
    }
    else
    {
        // Four buttons of 64 with three gaps of 7 make 277.
        const auto left = x + (W - 277) / 2;
        // Preview normally starts at halfW + 136, just right of Quantize, which ends at 132. The
        // resolution button covers 137 to 179, so while it is shown Preview moves to 186.
        const auto previewShift = tapMode && in.quantizeEnabled ? 176 : 126;
        place (Control::tap, { left + 10, hy, 64, 22 });
        place (Control::analyze, { left + 81, hy, 64, 22 });
        place (Control::reset, { left + 152, hy, 64, 22 });
        place (Control::flash, { left + 223, hy, 64, 22 });
        place (Control::learn, { x + 26, y + hh + 13, 70, 22 });
        place (Control::clearKey, { x + 102, y + hh + 13, 54, 22 });
        place (Control::lock, { x + halfW - 108, y + hh + 61, 50, 17 });
        place (Control::quantize, { x + halfW + 78, y + hh + 61, 54, 17 });
        place (Control::live, { x + halfW + 78, y + hh + 61, 54, 17 });
        place (Control::quantizeResolution, { x + halfW + 137, y + hh + 61, 42, 17 });

        for (int i = 0; i < 3; ++i)
            place (subdivisions[i], { x + halfW - 39 + 34 * i, y + hh + 107, 30, 17 });

        place (Control::preview, { x + halfW + 10 + previewShift, y + hh + 61, 62, 18 });
        place (Control::alternate, compact ? juce::Rectangle<int>() : juce::Rectangle<int> { x + halfW + 20 + 126, y + hh + 32, 42, 18 });

        const auto displayRoom = juce::jmin (innerHeight - hh, compact ? 158 : 143);
        const auto cogRoom = displayRoom >= 17 ? displayRoom - 16 : 0;
        // On a wide enough panel the cog ends 51 units from the right edge and the copy icon
        // starts 48 from it, leaving 3 between them. Moving either one means checking the other.
        const auto cogX = x + (w >= 72 ? w - 72 : 0) - 7;
        place (Control::settings, { cogX, y + hh + juce::jmin (cogRoom, 24) / 2, 28, 26 });
    }

    placeSettingsControls (in);

    // What is switched on.
    at (Control::tap).on = tapMode;
    at (Control::analyze).on = in.source == TempoSource::analyze;
    at (Control::live).on = in.source == TempoSource::live;
    at (Control::lock).on = in.lockEnabled;
    at (Control::flash).on = in.flashEnabled;
    at (Control::quantize).on = in.quantizeEnabled;
    at (Control::preview).on = in.previewPlaying;
    at (Control::learn).on = in.learningTapKey;
    at (Control::alternate).on = alternateIndex > 0;
    // Lit only when the panel really got some room, not merely because it was asked for.
    at (Control::settings).on = in.settingsExpanded && ! settingsPanel.isEmpty();

    // The subdivision is an index: 0 for quarters, 1 for eighths, 2 for sixteenths. Another value
    // lights none of them.
    for (int i = 0; i < 3; ++i)
        at (subdivisions[i]).on = in.subdivision == i;
}

// The panel's On/Off buttons, sliders and selector, only while it is open on
// a card tall enough for them (the default view's).
void TempoCardModel::placeSettingsControls (const Input& in)
{
    // 178 is the header's 28, the display's 143, the gap of 6 and the first unit of the panel
    // itself.
    const auto open = ! settingsPanel.isEmpty() && panel.getHeight() - 10 >= 178;
    const auto toggleBounds = [] (juce::Rectangle<int> row)
    {
        if (row.isEmpty())
            return juce::Rectangle<int>();

        const auto a = juce::jmin (row.getWidth(), 86);
        // The button stays 22 high even in a shorter row and is centred on it: in the 18-high
        // third row it starts 2 units above the row.
        const auto y = row.getHeight() == 22 ? row.getY() : row.getY() - (22 - row.getHeight()) / 2;
        return juce::Rectangle<int> { row.getX() + a - (46 - juce::jmin (row.getWidth() - a, 46)) / 2, y, 46, 22 };
    };
    const auto valueBounds = [] (juce::Rectangle<int> row, int maxWidth)
    {
        // The value column starts at 142, 10 units after the button that runs from 86 to 132.
        // Sliders pass the row's own width as the limit and so take all that is left.
        const auto b = juce::jmin (row.getWidth(), 142);
        return juce::Rectangle<int> { row.getX() + b, row.getY(), juce::jmin (row.getWidth() - b, maxWidth), row.getHeight() };
    };
    // Sets the shown flag outright, where place only narrows it, as these controls do not go
    // through the first pass of placeControls.
    const auto set = [this, open] (Control c, juce::Rectangle<int> bounds, bool on, bool enabled = true)
    {
        auto& state = at (c);
        state.shown = open && ! bounds.isEmpty();
        state.bounds = state.shown ? bounds : juce::Rectangle<int>();
        state.on = on;
        state.enabled = enabled;
    };

    set (Control::lowCut, toggleBounds (settingsRows[0]), in.lowCutOn);
    set (Control::lowCutSlider, valueBounds (settingsRows[0], settingsRows[0].getWidth()), false);
    set (Control::highCut, toggleBounds (settingsRows[1]), in.highCutOn);
    set (Control::highCutSlider, valueBounds (settingsRows[1], settingsRows[1].getWidth()), false);
    set (Control::spectralLift, toggleBounds (settingsRows[2]), in.spectralLiftOn);
    // Stays visible but disabled while the lift is off. The two filter sliders stay enabled
    // whether or not their filter is on.
    set (Control::spectralLiftSelector, valueBounds (settingsRows[2], 132), false, in.spectralLiftOn);

    // The tempo range at the right end of the pitch-shift row, where the row
    // is wide enough to keep clear of the pitch-shift selector.
    const auto& lastRow = settingsRows[2];
    // The sum is 516. In a row exactly that wide the pitch-shift selector ends at 274, the label
    // runs from 298 to 374 and the range selector from 384 to 516.
    const auto fitsRange = lastRow.getWidth() >= 142 + 132 + rangeGap + rangeLabelRoom + rangeSelectorWidth && lastRow.getHeight() > 0;
    const auto rangeBounds = fitsRange ? lastRow.withLeft (lastRow.getRight() - rangeSelectorWidth) : juce::Rectangle<int>();
    set (Control::tempoRange, rangeBounds, false);
    tempoRangeLabel = at (Control::tempoRange).shown ? rangeBounds.withX (rangeBounds.getX() - rangeLabelRoom).withWidth (76) : juce::Rectangle<int>();
}

// Runs a full compute on an altered copy of the input: tap mode with quantize on and the body
// visible, so the result does not change with the current mode. Live needs no entry, as it sits
// where Quantize does. The view still counts: mini has no Lock, Reset or Flash.
std::vector<juce::Rectangle<int>> TempoCardModel::getHeaderButtonRects (const Input& in)
{
    auto everything = in;
    everything.bodyVisible = true;
    everything.source = TempoSource::tap;
    everything.quantizeEnabled = true;
    const auto m = compute (everything);

    std::vector<juce::Rectangle<int>> rects;

    for (auto c : { Control::tap, Control::analyze, Control::lock, Control::reset, Control::flash, Control::quantize, Control::quantizeResolution })
        if (! m.get (c).bounds.isEmpty())
            rects.push_back (m.get (c).bounds);

    return rects;
}

// The tests run from weakest to strongest. One tap without a tempo is already Unstable, and Locked
// needs both high confidence and at least 7 intervals: 0.9 after 5 intervals is still Good.
juce::String TempoCardModel::getTapStatusWord (const tonlark::TempoResult& tap)
{
    if (! tap.hasTempo && tap.tapCount < 1)
        return "Waiting";

    if (! tap.hasTempo || tap.confidence < 0.45f)
        return "Unstable";

    if (tap.confidence >= 0.82f && tap.intervalCount > 6)
        return "Locked";

    return "Good";
}

// Compares what the controls show and the areas around them, not the readout's texts. The two
// lists must keep the same order: swapping two fields of one type, such as panel and display, in
// one list still compiles but compares the wrong pair.
bool TempoCardModel::hasSameControlsAs (const TempoCardModel& o) const noexcept
{
    return std::tie (controls, tapButtonText, learnButtonText, resolutionButtonText, controlAlpha, contentOpacity, panel, display, lowerArea,
                     alternateIndex, alternateLook, settingsPanel, lowCutText, highCutText, spectralLiftText)
           == std::tie (o.controls, o.tapButtonText, o.learnButtonText, o.resolutionButtonText, o.controlAlpha, o.contentOpacity, o.panel, o.display,
                        o.lowerArea, o.alternateIndex, o.alternateLook, o.settingsPanel, o.lowCutText, o.highCutText, o.spectralLiftText);
}

juce::Rectangle<int> TempoCardModel::getBeatMeterArea() const noexcept
{
    if (! showsBeatMeter)
        return {};

    // The band the bars can fill, from the tallest bar's top to the baseline.
    const auto& first = beatBars.front().bounds;
    const auto& last = beatBars.back().bounds;
    // The first bar's bottom may be one unit below the true baseline when that bar is silent.
    // Reaching up 26 instead of the bars' 25 still covers the tallest one then, and the final
    // widening by 1 covers other silent bars.
    const auto baseline = first.getBottom();
    return juce::Rectangle<float>::leftTopRightBottom (first.getX(), baseline - 26.0f, last.getRight(), baseline)
        .getSmallestIntegerContainer()
        .expanded (1);
}

// Returns the smallest region it can account for, or an empty one when nothing it compares has
// changed. Control states, the alternate look and the settings panel are not examined here;
// hasSameControlsAs covers those.
juce::Rectangle<int> TempoCardModel::getChangedReadoutArea (const TempoCardModel& before) const noexcept
{
    const auto everything = getReadoutArea().getUnion (before.getReadoutArea());

    // A change of the flash is not confined to the readout, so both panels are included in full.
    if (flashAlpha != before.flashAlpha)
        return everything.getUnion (panel).getUnion (before.panel);

    const auto placed = [] (const TempoCardModel& m)
    {
        return std::tie (m.mini, m.header, m.hintRow, m.bpmRow, m.badgeRow, m.historyRow, m.choiceRow, m.tapHereBox, m.ringBox, m.bpmTextBox,
                         m.badgeBox, m.countBox, m.secondBox, m.copyIcon, m.copiedLabel, m.showsHint, m.showsBeatMeter);
    };

    // When something moved, both the old and the new places need repainting. Past this point those
    // rectangles are equal in both models, so the current ones can stand for both.
    if (placed (*this) != placed (before) || tapPulseAlpha != before.tapPulseAlpha)
        return everything;

    juce::Rectangle<int> area;
    const auto add = [&area] (bool changed, juce::Rectangle<int> r)
    {
        if (changed)
            area = area.isEmpty() ? r : area.getUnion (r);
    };

    // The tempo may run past its estimated box, so its whole row across the
    // display (and a unit below for the halo).
    add (bpmText != before.bpmText || tempoHeld != before.tempoHeld || ringConfidence != before.ringConfidence || showsTapHere != before.showsTapHere,
         { display.getX(), bpmRow.getY(), display.getWidth(), bpmRow.getHeight() + 1 });
    add (statusText != before.statusText || statusColour != before.statusColour, badgeBox);
    add (beatBars != before.beatBars, getBeatMeterArea());
    add (copyLook != before.copyLook, copyIcon.getUnion (copiedLabel));
    add (std::tie (countLabel, countText, secondLabel, secondText) != std::tie (before.countLabel, before.countText, before.secondLabel, before.secondText),
         countBox.getUnion (secondBox));
    // The cell values all derive from the one displayed tempo and change together, so the area is
    // not split by cell.
    add (noteCells != before.noteCells, lowerArea);
    add (std::tie (halfChoice, doubleChoice) != std::tie (before.halfChoice, before.doubleChoice), choiceRow.getUnion (before.choiceRow));
    add (sparkline != before.sparkline || markerXs != before.markerXs,
         historyRow.getUnion (before.historyRow).expanded (12, 6)); // the sparkline's wide strokes and trail
    add (std::tie (changeMessage, changeMessagePill, showsHint) != std::tie (before.changeMessage, before.changeMessagePill, before.showsHint),
         hintRow.getUnion (before.hintRow));
    return area;
}

// A field added to the model must join one of these groups or hasSameControlsAs, or a change in
// that field alone will count as no change.
bool TempoCardModel::operator== (const TempoCardModel& o) const noexcept
{
    const auto texts = [] (const TempoCardModel& m)
    {
        return std::tie (m.bpmText, m.statusText, m.summaryText, m.countLabel, m.countText, m.secondLabel, m.secondText, m.statusColour, m.copyLook,
                         m.hasDisplayedTempo, m.tempoHeld, m.hasPreviewTempo, m.mini, m.showsHint, m.showsTapHere, m.showsBeatMeter);
    };
    const auto geometry = [] (const TempoCardModel& m)
    {
        return std::tie (m.header, m.hintRow, m.bpmRow, m.badgeRow, m.historyRow, m.choiceRow, m.tapHereBox, m.ringBox, m.bpmTextBox,
                         m.badgeBox, m.countBox, m.secondBox, m.copiedLabel, m.bpmFontHeight, m.badgeFontHeight);
    };
    // The ring and the two fades are compared exactly, which works because compute has already
    // rounded them to steps.
    const auto motion = [] (const TempoCardModel& m)
    { return std::tie (m.ringConfidence, m.tapPulseAlpha, m.flashAlpha, m.beatBars, m.noteCells); };
    const auto extras = [] (const TempoCardModel& m)
    {
        return std::tie (m.alternateIndex, m.alternateLook, m.halfChoice, m.doubleChoice, m.sparkline, m.markerXs, m.changeMessage,
                         m.changeMessagePill, m.settingsPanel, m.settingsRows, m.tempoRangeLabel, m.lowCutText, m.highCutText, m.spectralLiftText);
    };

    return hasSameControlsAs (o) && copyIcon == o.copyIcon && texts (*this) == texts (o) && geometry (*this) == geometry (o)
           && motion (*this) == motion (o) && extras (*this) == extras (o);
}
