#include "plugin/editor/tuner/TunerCardModel.h"

#include "analysis/pitch/NoteNames.h"
#include "plugin/editor/shared/look/EditorStyle.h"

#include <cmath>
#include <tuple>

namespace
{
using EditorView = TonlarkEditorLayout::EditorView;

// A detected pitch without a note number does not count as a reading, so compute then shows its
// placeholder texts. The collapsed summary's note and marker ask for hasPitch alone.
bool hasValidReading (const tonlark::PitchResult& pitch) noexcept
{
    return pitch.hasPitch && pitch.midiNote >= 0;
}

// Green in tune, through amber at 18 cents to red at 50; muted without a reading.
juce::Colour getCentsColour (float cents, bool valid)
{
    using namespace TonlarkPalette;

    if (! valid)
        return mutedTextColour.withAlpha (0.42f);

    // Flat and sharp share a colour, as the sign is dropped. Anything past 50 cents stays at the
    // last colour.
    const auto a = juce::jmin (std::abs (cents), 50.0f);

    if (a <= 18.0f)
        return accentColour.interpolatedWith (warningColour, a / 18.0f);

    // 0.03125 is 1/32, the span from 18 to 50 cents, so the blend starts at 0 where the first one
    // ends. At 34 cents it is (34 - 18) / 32 = 0.5, halfway.
    return warningColour.interpolatedWith (alertColour, (a - 18.0f) * 0.03125f);
}

// The header row: display mode, secondary view, mute and reference pitch from
// the left, the instrument (and tuning) from the right.
struct HeaderGeometry
{
    juce::Rectangle<int> displayMode, instrument, tuning, secondaryView, mute, referenceLabel, referenceEditor, referenceReset;
};

HeaderGeometry computeHeader (const TunerCardModel::Input& in)
{
    const auto& panel = in.panel;
    const auto mini = in.view == EditorView::mini;
    const auto reserveTuningSlot = ! mini && (in.tuningCount >= 2 || in.tuningSlotAlpha > 0.01f);

    const auto hh = juce::jlimit (0, 20, panel.getHeight() - 20);
    const auto controlY = panel.getY() + 11;
    const auto controlHeight = juce::jmax (hh - 2, 0);
    const auto usableWidth = panel.getWidth() > 20 ? panel.getWidth() - 20 : 0;
    const auto x0 = panel.getX() + 10 + 56;
    auto rw = juce::jmax (usableWidth - 56, 0);

    const auto secondaryWidth = reserveTuningSlot ? 68 : 96;
    const auto muteWidth = mini ? 42 : (reserveTuningSlot ? 42 : 48);
    const auto referenceBlockWidth = reserveTuningSlot ? 98 : 110;
    const auto maxDisplayWidth = mini ? 76 : (reserveTuningSlot ? 76 : 92);

    HeaderGeometry result;

    const auto instrumentWidth = juce::jmin (rw, mini ? 108 : (reserveTuningSlot ? 85 : 108));
    result.instrument = { panel.getX() + 10 + usableWidth - instrumentWidth, controlY, instrumentWidth, controlHeight };
    rw -= instrumentWidth;

    if (reserveTuningSlot)
    {
        rw -= juce::jmin (rw, 6);
        // Narrow enough (the tunings' names are short) that the reference
        // block keeps its "A =" label beside it.
        const auto tuningWidth = juce::jmin (rw, 86);
        result.tuning = { x0 + rw - tuningWidth, controlY, tuningWidth, controlHeight };
        rw -= tuningWidth;
    }

    rw -= juce::jmin (rw, referenceBlockWidth);

    const auto unclampedDisplayWidth = rw + (mini ? 0 : -(secondaryWidth + 12)) - muteWidth;
    const auto displayWidth = juce::jmin (juce::jlimit (0, maxDisplayWidth, unclampedDisplayWidth), rw);
    result.displayMode = { x0, controlY, displayWidth, controlHeight };
    rw -= displayWidth;
    auto x = x0 + displayWidth;

    if (unclampedDisplayWidth > 0)
    {
        const auto gap = juce::jmin (rw, 6);
        rw -= gap;
        x += gap;
    }

    if (! mini)
    {
        result.secondaryView = { x, panel.getY() + 10 + (hh - 18) / 2, secondaryWidth, 18 };
        x += secondaryWidth + juce::jmax (0, juce::jmin (rw - secondaryWidth, 6));
    }

    const auto muteHeight = mini ? 16 : 18;
    result.mute = { x, panel.getY() + 10 + (hh - muteHeight) / 2, muteWidth, muteHeight };
    const auto xm = result.mute.getRight();

    result.referenceLabel = { xm + 10, panel.getY() + hh / 2 + 2, 22, 18 };
    result.referenceEditor = { xm + 36, panel.getY() + hh / 2 + 1, 84, 18 };
    result.referenceReset = { xm + 124, panel.getY() + hh / 2 - 2, 24, 24 };

    // The reference block takes 148 units from the mute button on, more than
    // the room the row keeps for it: it keeps clear of the selector to its
    // right (the tuning, else the instrument), the field narrows, and where
    // it would get too narrow for "440.0 Hz" the "A =" label gives way (the
    // tuning selector is narrow enough that it need not beside a tuning).
    const auto rightLimit = (result.tuning.isEmpty() ? result.instrument.getX() : result.tuning.getX()) - 6;

    if (! mini && result.referenceReset.getRight() > rightLimit)
    {
        constexpr int narrowestField = 50; // "440.0 Hz" in the field's 10.4-unit font
        result.referenceReset.setX (rightLimit - result.referenceReset.getWidth());
        result.referenceEditor.setWidth (juce::jmax (0, result.referenceReset.getX() - 4 - result.referenceEditor.getX()));

        if (result.referenceEditor.getWidth() < narrowestField)
        {
            result.referenceLabel = {};
            result.referenceEditor.setX (xm + 10);
            result.referenceEditor.setWidth (juce::jmax (0, result.referenceReset.getX() - 4 - result.referenceEditor.getX()));
        }
    }

    return result;
}

// Hidden controls get empty bounds and are disabled, whatever was asked for. Two models that both
// hide a control therefore do not differ through the place it would have had.
TunerCardModel::Control makeControl (bool shown, juce::Rectangle<int> bounds, float alpha, bool enabled = true)
{
    TunerCardModel::Control c;
    c.shown = shown && ! bounds.isEmpty();
    c.enabled = c.shown && enabled;
    c.bounds = c.shown ? bounds : juce::Rectangle<int>();
    c.alpha = alpha;
    return c;
}
} // namespace

TunerCardModel TunerCardModel::compute (const Input& in)
{
    TunerCardModel m;
    const auto& pitch = in.pitch;
    const auto& tuner = in.tuner;
    const auto view = in.view;
    const auto mini = view == EditorView::mini;
    const auto compact = view == EditorView::compact;
    const auto regular = view == EditorView::defaultView;

    // The reading.
    m.hasReading = hasValidReading (pitch);
    const auto displayed = tuner.getDisplayedTunerCents();
    m.cents = m.hasReading ? juce::jlimit (-50.0f, 50.0f, displayed) : 0.0f;
    m.centsColour = getCentsColour (m.cents, m.hasReading);
    m.inTuneWeight = GuidedTuner::getInTuneWeight (m.cents, m.hasReading);

    const auto note = tuner.getDisplayedNoteText (pitch);
    m.noteText = m.hasReading ? note : juce::String ("--");
    const auto filtered = tuner.getHarmonicFilteredFrequencyHz (pitch);
    m.frequencyText = m.hasReading ? juce::String (filtered, 2) + " Hz" : juce::String ("-- Hz");
    // The text gives the reading's own cents, also beyond the scale's ends
    // (78.99 Hz is 73 cents below the low E string, not 50).
    const auto readingCents = tuner.getDisplayedCents (pitch);
    const auto centsRounded = std::round (readingCents * 10.0f) / 10.0f;
    m.centsText = m.hasReading ? (centsRounded > 0.0f ? "+" : "") + juce::String (centsRounded, 1) + " cents" : juce::String ("Waiting for pitch");
    m.centsBold = m.hasReading;
    m.summaryText = m.hasReading ? m.noteText + "  " + m.centsText : juce::String ("Waiting for pitch");
    m.summaryNoteText = pitch.hasPitch ? note : juce::String ("--");
    m.summaryMarkerPosition = pitch.hasPitch ? juce::jlimit (-1.0f, 1.0f, displayed / 50.0f) : 0.0f;

    m.displayMode = in.displayMode == 1 ? 1 : 0;
    m.primaryIsStrobe = m.displayMode == 1;
    m.secondaryViewText = m.displayMode == 1 ? "Mini Needle" : "Mini Strobe";
    m.secondaryViewTooltip = m.secondaryViewText + (in.secondaryViewEnabled ? " On" : " Off");
    m.secondaryViewOn = in.secondaryViewEnabled;
    m.muteOn = in.muteEnabled;
    m.muteTooltip = in.muteEnabled ? "Tuner Mute On" : "Tuner Mute Off";
    m.contentOpacity = in.analysisEnabled ? 1.0f : TonlarkAlpha::disabledContent;

    // The reading area: the panel less its inset and the header row.
    const auto inset = mini ? 7 : (compact ? 8 : 10);
    auto area = in.panel.reduced (inset);
    area.removeFromTop (juce::jmin (mini ? 11 : (compact ? 14 : 16), area.getHeight()));

    // The strings of a guided tuning, one slot each (Default view only).
    const auto stringCount = tuner.getCurrentTuningStringCount();

    // The highlighted string is the one the shown note names while there is
    // a reading (the same reading as the note, the frequency and the
    // cents), else the string to tune next.
    const auto highlighted = m.hasReading ? tuner.getShownStringIndex (filtered) : tuner.getGuidedStringIndex();

    const auto guidedRow = regular && stringCount > 0;

    if (guidedRow)
    {
        area.removeFromTop (juce::jmin (6, area.getHeight()));
        const auto row = area.removeFromTop (juce::jmin (22, area.getHeight()));
        area.removeFromTop (juce::jmin (3, area.getHeight()));
        const auto slotWidth = (row.getWidth() - 5 * (stringCount - 1)) / stringCount;

        for (int i = 0; i < stringCount; ++i)
        {
            StringSlot slot;
            slot.bounds = { row.getX() + i * (slotWidth + 5), row.getY(), slotWidth, row.getHeight() };
            slot.label = tuner.getTuning()->strings[i].label;
            slot.current = i == highlighted;
            slot.tuned = tuner.isStringTuned (i);
            m.stringSlots.push_back (slot);
        }
    }

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    int displayHeight = 0;

    if (mini)
    {
        auto spare = (h - 61) / 2;

        if (spare < 4)
            spare = 3;

        const auto ny = juce::jmin (y + spare + 9, y + h - 31);
        const auto frequencyWidth = juce::jmin (72, w);
        m.noteBox = { x, ny, w, 19 };
        m.frequencyBox = { x + w - frequencyWidth, ny + 19, frequencyWidth, 12 };
        m.centsBox = { x + (w - 112) / 2, ny + 20, 112, 10 };
        displayHeight = h - (ny - y + 34);
        m.displayColumn = { x, ny + 34, w, juce::jmax (displayHeight, 0) };
    }
    else
    {
        const auto noteWidth = juce::jmin (compact ? 86 : 108, w);
        const auto gap = juce::jmin (compact ? 8 : 12, w - noteWidth);
        const auto columnX = x + noteWidth + gap;
        const auto columnWidth = w - noteWidth - gap;
        const auto noteHeight = juce::jmin (compact ? 42 : 64, h);
        const auto centsHeight = juce::jmin (compact ? 18 : 26, h);

        m.noteBox = { x, y, noteWidth, noteHeight };
        m.frequencyBox = { x, y + noteHeight, noteWidth, juce::jmin (compact ? 16 : 22, h - noteHeight) };

        // With the strings' row above, the cents go under the frequency, so
        // the needle keeps the height it has in Chromatic.
        if (guidedRow && h - m.frequencyBox.getBottom() + y >= centsHeight)
        {
            m.centsBox = { x, m.frequencyBox.getBottom() + 2, noteWidth, centsHeight };
            displayHeight = h;
        }
        else
        {
            m.centsBox = { columnX, y + h - centsHeight, columnWidth, centsHeight };
            displayHeight = h - centsHeight;
        }

        m.displayColumn = { columnX, y, columnWidth, displayHeight };
    }

    m.noteHeight = mini ? 29.0f : (compact ? 38.0f : 54.0f);
    m.frequencyHeight = mini ? 8.8f : (compact ? 10.5f : 12.0f);
    m.centsHeight = m.hasReading ? (mini ? 10.5f : (compact ? 15.5f : 20.0f)) : (mini ? 8.8f : (compact ? 11.5f : 15.0f));

    // The displays: the primary one on top, the small other kind below it.
    const auto column = m.displayColumn;
    const auto secondaryShown = in.secondaryViewEnabled && column.getHeight() > (mini ? 22 : 34);

    if (secondaryShown)
    {
        const auto H = column.getHeight();
        const auto lowest = mini ? 10 : (compact ? 14 : 20);
        const auto highest = mini ? 12 : (compact ? 18 : 28);
        const auto secondaryHeight = juce::jmin (H, juce::jlimit (lowest, highest, static_cast<int> (std::lround (0.28 * H))));
        const auto gap = juce::jmin (mini ? 2 : (compact ? 4 : 6), H - secondaryHeight);
        m.secondaryDisplay = column.withTrimmedTop (H - secondaryHeight);
        m.primaryDisplay = column.withHeight (H - secondaryHeight - gap);
    }
    else
    {
        m.primaryDisplay = column;
    }

    const auto phase = tuner.getStrobePhase();

    if (m.primaryIsStrobe)
    {
        m.strobe = StrobeDisplay::compute (m.primaryDisplay.toFloat(), m.cents, phase, m.hasReading, false);

        if (secondaryShown)
            m.smallNeedle = NeedleDisplay::compute (m.secondaryDisplay.toFloat(), m.cents, m.hasReading, true);
    }
    else
    {
        m.needle = NeedleDisplay::compute (m.primaryDisplay.toFloat(), m.cents, m.hasReading, false);

        if (secondaryShown)
            m.smallStrobe = StrobeDisplay::compute (m.secondaryDisplay.toFloat(), m.cents, phase, m.hasReading, true);
    }

    // The header controls.
    const auto header = computeHeader (in);
    const auto shown = in.bodyVisible && ! in.panel.isEmpty();
    const auto alpha = in.analysisEnabled ? 1.0f : TonlarkAlpha::disabledControl;

    m.showsReferenceLabel = shown && regular && ! header.referenceLabel.isEmpty();
    m.referenceLabelBox = header.referenceLabel;

    m.displayModeSelector = makeControl (shown && ! compact, header.displayMode, alpha);
    m.instrumentSelector = makeControl (shown && regular, header.instrument, alpha);
    m.secondaryViewButton = makeControl (shown && regular, header.secondaryView, alpha);
    m.referenceEditor = makeControl (shown && regular, header.referenceEditor, alpha);
    m.referenceResetButton = makeControl (shown && regular, header.referenceReset, alpha);

    // The mute works whether or not the tuner analyses.
    m.muteButton = makeControl (shown, header.mute, 1.0f);

    // The tuning selector slides up into its slot as it appears.
    const auto tuningShown = shown && regular && (in.tuningSlotAlpha > 0.01f || in.tuningCount >= 2);
    m.tuningSelector = makeControl (tuningShown, header.tuning.translated (0, juce::roundToInt ((1.0f - in.tuningSlotAlpha) * 12.0f)),
                                    alpha * in.tuningSlotAlpha, in.tuningSlotAlpha > 0.85f && in.tuningCount >= 2);
    return m;
}

// Gives the row as computeHeader lays it out, before compute applies the rules on what a view
// shows. Some of the rectangles can therefore be empty or belong to controls that stay hidden.
std::vector<juce::Rectangle<int>> TunerCardModel::getHeaderControlRects (const Input& in)
{
    const auto h = computeHeader (in);
    return { h.displayMode, h.instrument, h.tuning, h.secondaryView, h.mute, h.referenceEditor, h.referenceReset };
}

// Compares what belongs to the controls, the reference label and the dimming, and leaves the
// reading out: a new pitch alone does not make this false.
bool TunerCardModel::hasSameControlsAs (const TunerCardModel& o) const noexcept
{
    return std::tie (displayModeSelector, instrumentSelector, tuningSelector, secondaryViewButton, muteButton, referenceEditor,
                     referenceResetButton, secondaryViewOn, muteOn, displayMode, secondaryViewText, secondaryViewTooltip,
                     muteTooltip, contentOpacity, showsReferenceLabel, referenceLabelBox)
           == std::tie (o.displayModeSelector, o.instrumentSelector, o.tuningSelector, o.secondaryViewButton, o.muteButton,
                        o.referenceEditor, o.referenceResetButton, o.secondaryViewOn, o.muteOn, o.displayMode,
                        o.secondaryViewText, o.secondaryViewTooltip, o.muteTooltip, o.contentOpacity, o.showsReferenceLabel,
                        o.referenceLabelBox);
}

// Covers what a new reading can redraw, including the whole display column, so the primary and the
// secondary display are both inside.
juce::Rectangle<int> TunerCardModel::getReadoutArea() const noexcept
{
    auto area = noteBox.getUnion (frequencyBox).getUnion (centsBox).getUnion (displayColumn);

    for (const auto& slot : stringSlots)
        area = area.getUnion (slot.bounds);

    // The note's glow reaches a few units past its box.
    return area.expanded (4);
}

bool TunerCardModel::operator== (const TunerCardModel& o) const noexcept
{
    // What the card draws follows from these, each at the precision it is
    // drawn with: cents to a tenth (the text; the needle moves 0.55 units
    // per tenth), the glow and the summary marker to a hundredth, the
    // strobe's drift to half a unit. Anything finer would repaint the same
    // pixels.
    const auto tie = [] (const TunerCardModel& m)
    {
        // Rounding makes close values equal: 3.21 and 3.24 cents both become 32, while 3.26
        // becomes 33 and counts as a change.
        const auto tenths = [] (float x)
        { return static_cast<long> (std::lround (x * 10.0f)); };
        const auto hundredths = [] (float x)
        { return static_cast<long> (std::lround (x * 100.0f)); };
        const auto halves = [] (float x)
        { return static_cast<long> (std::lround (x * 2.0f)); };

        // The rounded values are temporaries, so the tuple has to hold copies and std::tie would
        // not do. A new field that is drawn must be added here unless it follows from a listed
        // one, as the needle follows from the cents and its box; otherwise a change in it goes
        // unnoticed.
        return std::make_tuple (m.hasReading, m.noteText, m.frequencyText, m.centsText, m.summaryText, m.secondaryViewText,
                                m.secondaryViewTooltip, m.muteTooltip, tenths (m.cents), hundredths (m.inTuneWeight), m.contentOpacity,
                                m.showsReferenceLabel, m.referenceLabelBox, m.noteBox, m.frequencyBox, m.centsBox, m.stringSlots,
                                m.primaryIsStrobe, m.displayColumn, m.primaryDisplay, m.secondaryDisplay, halves (m.strobe.phaseShift),
                                halves (m.smallStrobe.phaseShift), hundredths (m.summaryMarkerPosition), m.summaryNoteText,
                                m.displayModeSelector, m.instrumentSelector, m.tuningSelector, m.secondaryViewButton, m.muteButton,
                                m.referenceEditor, m.referenceResetButton, m.secondaryViewOn, m.muteOn, m.displayMode);
    };

    return tie (*this) == tie (o);
}

float TunerCardModel::readReferencePitchEntry (const juce::String& typed, float lastGoodHz)
{
    // A decimal comma is a decimal point ("441,5" as the locale writes it).
    const auto number = typed.trim().upToFirstOccurrenceOf ("Hz", false, true).trim().replaceCharacter (',', '.');
    const auto digits = number.removeCharacters (".");
    const auto readable = digits.isNotEmpty() && digits.containsOnly ("0123456789") && number.indexOfChar ('.') == number.lastIndexOfChar ('.');

    if (! readable)
        return lastGoodHz;

    const auto hz = number.getFloatValue();
    return std::isfinite (hz) ? juce::jlimit (430.0f, 450.0f, hz) : lastGoodHz;
}
