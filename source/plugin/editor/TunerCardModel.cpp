/*
 * Turns a tuner input into texts, font heights, rectangles and control states without touching a
 * component. compute() formats the reading, carves the body out of the panel and asks
 * computeHeader() for the raw header rectangles. It then passes those through makeControl(), which
 * settles what shows in the current view. The equality operator lets a caller tell whether a newly
 * computed model differs from the last one.
 */
#include "plugin/editor/TunerCardModel.h"

#include "analysis/NoteNames.h"
#include "plugin/editor/EditorStyle.h"

#include <tuple>

namespace
{
using EditorView = TonlarkEditorLayout::EditorView;

// The formatters below and compute() share this test, so note, frequency and cents switch to their
// placeholders together. A pitch flagged as present but with a negative note number counts as no
// reading.
bool hasValidReading (const tonlark::PitchResult& pitch) noexcept
{
    return pitch.hasPitch && pitch.midiNote >= 0;
}

juce::String formatNoteWithOctave (const tonlark::PitchResult& pitch)
{
    if (! hasValidReading (pitch))
        return "--";

    return juce::String (tonlark::getPitchClassName (pitch.midiNote)) + juce::String (tonlark::getOctaveNumber (pitch.midiNote));
}

juce::String formatFrequencyText (const tonlark::PitchResult& pitch)
{
    return hasValidReading (pitch) ? juce::String (pitch.frequencyHz, 1) + " Hz" : juce::String ("-- Hz");
}

juce::String formatCentsText (const tonlark::PitchResult& pitch)
{
    if (! hasValidReading (pitch))
        return "Waiting for pitch";

    // Number formatting supplies only the minus sign, so the plus is added by hand: 3.2 gives
    // "+3.2 cents", -3.2 gives "-3.2 cents" and exact zero has no sign.
    return (pitch.cents > 0.0f ? "+" : "") + juce::String (pitch.cents, 1) + " cents";
}

// The header row: display mode, secondary view, mute and reference pitch from
// the left, the instrument (and tuning) from the right.
struct HeaderGeometry
{
    juce::Rectangle<int> displayMode, instrument, tuning, secondaryView, mute, referenceLabel, referenceEditor, referenceReset;
};

// Works on a shrinking budget: rw is the width still free, and each block takes its share, the
// instrument first and the display mode last. A panel 600 wide and 200 high at the origin, in the
// default view without a tuning slot, puts the instrument at 482, the display mode at 66 to 158,
// the secondary view at 164 to 260, mute at 266 to 314 and the reference reset at 438 to 462.
HeaderGeometry computeHeader (const TunerCardModel::Input& in)
{
    const auto& panel = in.panel;
    const auto mini = in.view == EditorView::mini;
    // Uses the same 0.01 threshold as the tuning selector in compute(). If this one were stricter,
    // the tuning rectangle would stay empty and makeControl() would hide the selector.
    const auto reserveTuningSlot = ! mini && in.tuningSlotAlpha > 0.01f;

    // The header is at most 20 high and shrinks with a low panel: a height of 30 leaves 10, and 20
    // or less leaves 0.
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
        const auto tuningWidth = juce::jmin (rw, 116);
        // Once the instrument is taken off, x0 + rw is the right end of the free span. In the
        // 600-wide panel with the slot reserved, the instrument starts at 505 and the tuning
        // selector covers 383 to 499, leaving the gap of 6.
        result.tuning = { x0 + rw - tuningWidth, controlY, tuningWidth, controlHeight };
        rw -= tuningWidth;
    }

    rw -= juce::jmin (rw, referenceBlockWidth);

    // The display mode gets what is left after the secondary view, its two gaps of 6 and mute,
    // which is 306 - 108 - 48 = 150 in the example, capped at 92. Mini has no secondary view to
    // deduct. A negative remainder becomes width 0, which hides the selector.
    const auto unclampedDisplayWidth = rw + (mini ? 0 : -(secondaryWidth + 12)) - muteWidth;
    const auto displayWidth = juce::jmin (juce::jlimit (0, maxDisplayWidth, unclampedDisplayWidth), rw);
    result.displayMode = { x0, controlY, displayWidth, controlHeight };
    rw -= displayWidth;
    auto x = x0 + displayWidth;

    // Without a display mode selector there is nothing to separate, so the next button starts
    // right at x0.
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

    // The reference group hangs off mute's right edge, with 4 units between label, editor and
    // reset button.
    result.referenceLabel = { xm + 10, panel.getY() + hh / 2 + 2, 22, 18 };
    result.referenceEditor = { xm + 36, panel.getY() + hh / 2 + 1, 84, 18 };
    result.referenceReset = { xm + 124, panel.getY() + hh / 2 - 2, 24, 24 };
    return result;
}

TunerCardModel::Control makeControl (bool shown, juce::Rectangle<int> bounds, float alpha, bool enabled = true)
{
    TunerCardModel::Control c;
    // An empty rectangle overrides a request to show. A hidden control is also disabled and loses
    // its bounds, so no leftover header geometry stays in the model.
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
    const auto view = in.view;
    const auto mini = view == EditorView::mini;
    const auto compact = view == EditorView::compact;
    const auto regular = view == EditorView::defaultView;

    m.hasReading = hasValidReading (pitch);
    m.noteText = formatNoteWithOctave (pitch);
    m.frequencyText = formatFrequencyText (pitch);
    m.centsText = formatCentsText (pitch);
    m.summaryText = m.hasReading ? m.noteText + "  " + m.frequencyText + "  " + m.centsText : juce::String ("Waiting for pitch");
    // Folds every mode other than 1 into 0, so the texts and the selector have just two cases to
    // handle.
    m.displayMode = in.displayMode == 1 ? 1 : 0;
    // The secondary view is named after the display that is not the primary one.
    m.secondaryViewText = m.displayMode == 1 ? "Mini Needle" : "Mini Strobe";
    m.secondaryViewOn = in.secondaryViewEnabled;
    m.muteOn = in.muteEnabled;

    // The body: note at the left, frequency in the middle, cents below.
    const auto inset = mini ? 7 : (compact ? 8 : 10);
    const auto headerRoom = mini ? 11 : (compact ? 14 : 16);
    auto area = in.panel.reduced (inset);
    area.removeFromTop (juce::jmin (headerRoom + 8, area.getHeight()));

    m.contentOpacity = in.analysisEnabled ? 1.0f : TonlarkAlpha::disabledContent;
    m.noteHeight = mini ? 29.0f : (compact ? 38.0f : 54.0f);
    m.frequencyHeight = mini ? 16.0f : (compact ? 26.0f : 40.0f);
    m.centsHeight = mini ? 9.0f : (compact ? 12.0f : 16.0f);
    // The order of the cuts matters: the note takes the full height first, so the cents strip lies
    // only under the frequency. For the 600 by 200 panel the note is 180 wide, the cents strip 26
    // high and the frequency box 400 by 130.
    m.noteBox = area.removeFromLeft (juce::jmin (area.getWidth() / 3, 180));
    m.centsBox = area.removeFromBottom (juce::roundToInt (m.centsHeight * 1.6f));
    m.frequencyBox = area;

    // The header controls.
    const auto header = computeHeader (in);
    const auto shown = in.bodyVisible && ! in.panel.isEmpty();
    const auto alpha = in.analysisEnabled ? 1.0f : TonlarkAlpha::disabledControl;

    m.showsReferenceLabel = shown && regular;
    m.referenceLabelBox = header.referenceLabel;

    // Mini keeps the display mode and mute, compact keeps mute alone, and the other header
    // controls need the default view.
    m.displayModeSelector = makeControl (shown && ! compact, header.displayMode, alpha);
    m.instrumentSelector = makeControl (shown && regular, header.instrument, alpha);
    m.secondaryViewButton = makeControl (shown && regular, header.secondaryView, alpha);
    m.referenceEditor = makeControl (shown && regular, header.referenceEditor, alpha);
    m.referenceResetButton = makeControl (shown && regular, header.referenceReset, alpha);

    // The mute works whether or not the tuner analyses.
    m.muteButton = makeControl (shown, header.mute, 1.0f);

    // The tuning selector slides up into its slot as it appears.
    const auto tuningShown = shown && regular && in.tuningSlotAlpha > 0.01f;
    // At a slot alpha of 0.5 the selector sits 6 units low at half its usual opacity, and it
    // reaches its place at 1. It accepts input only above 0.85 and with at least two tunings to
    // choose from.
    m.tuningSelector = makeControl (tuningShown, header.tuning.translated (0, juce::roundToInt ((1.0f - in.tuningSlotAlpha) * 12.0f)),
                                    alpha * in.tuningSlotAlpha, in.tuningSlotAlpha > 0.85f && in.tuningCount >= 2);
    return m;
}

bool TunerCardModel::operator== (const TunerCardModel& o) const noexcept
{
    // Ties references instead of copying strings. A new field that affects drawing must be added
    // to this list, or a change in it alone will compare equal and go unpainted.
    const auto tie = [] (const TunerCardModel& m)
    {
        return std::tie (m.hasReading, m.noteText, m.frequencyText, m.centsText, m.summaryText, m.secondaryViewText,
                         m.contentOpacity, m.showsReferenceLabel, m.referenceLabelBox, m.noteBox, m.frequencyBox, m.centsBox,
                         m.displayModeSelector, m.instrumentSelector, m.tuningSelector, m.secondaryViewButton, m.muteButton,
                         m.referenceEditor, m.referenceResetButton, m.secondaryViewOn, m.muteOn, m.displayMode);
    };

    return tie (*this) == tie (o);
}
