// The tuner card's window-free model: its texts, which controls it shows and
// where, its reading area and the needle and strobe displays. No display.
#include "CardModelTestSupport.h"
#include "analysis/pitch/NoteNames.h"
#include "plugin/editor/tuner/TunerDisplays.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace CardModelTestSupport;

namespace
{

struct TunerTextCase
{
    const char* what;
    tonlark::PitchResult pitch;
    const char* note;
    const char* frequency;
    const char* cents;
    const char* summary;
};

TEST (TunerCardModel, TextsFollowThePitch)
{
    // Cents are measured at the reference pitch from the frequency, no sign at zero.
    const TunerTextCase cases[] {
        { "A4 in tune", makePitch (69, 440.0f, 0.0f), "A", "440.00 Hz", "0.0 cents", "A  0.0 cents" },
        { "sharp", makePitch (64, 331.3f, 0.0f), "E", "331.30 Hz", "+8.8 cents", "E  +8.8 cents" },
        { "flat low string", makePitch (28, 41.0f, 0.0f), "E", "41.00 Hz", "-8.6 cents", "E  -8.6 cents" },
        { "no pitch", {}, "--", "-- Hz", "Waiting for pitch", "Waiting for pitch" },
        { "a pitch flag without a note", makePitch (-1, 440.0f, 0.0f), "--", "-- Hz", "Waiting for pitch", "Waiting for pitch" },
    };

    // 331.3 Hz lies 8.8 cents above E4 (329.628 Hz) and 41 Hz lies 8.6 cents under E1 (41.203 Hz),
    // although makePitch gets 0.0 as its last argument in each case. The flagged pitch with note
    // -1 must read like no pitch at all.
    for (const auto& c : cases)
    {
        auto in = tunerInput (View::defaultView);
        in.pitch = c.pitch;
        // The model is given both the pitch and the tuner, so one reading goes into both before
        // compute. Each case starts from a fresh input; nothing carries over from the case before.
        in.tuner.update (c.pitch, 0.0, 1.0 / 30.0);
        const auto m = TunerCardModel::compute (in);
        EXPECT_EQ (m.noteText, c.note) << c.what;
        EXPECT_EQ (m.frequencyText, c.frequency) << c.what;
        EXPECT_EQ (m.centsText, c.cents) << c.what;
        EXPECT_EQ (m.summaryText, c.summary) << c.what;
    }
}

// The view and the body flag are inputs; the other flags are what must be shown. One reference
// flag stands for the editor, its reset button and the label, which come and go together.
struct TunerControlsCase
{
    View view;
    bool bodyVisible;
    bool displayMode, instrument, secondaryView, mute, reference;
};

TEST (TunerCardModel, ControlsShownPerView)
{
    // clang-format off
    const TunerControlsCase cases[] {
        //  view               body   display instrument 2nd    mute   reference
        { View::defaultView, true,  true,   true,      true,  true,  true },
        { View::compact,     true,  false,  false,     false, true,  false },
        { View::mini,        true,  false,  false,     false, true,  false }, // no room for the display selector
        { View::defaultView, false, false,  false,     false, false, false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        auto in = tunerInput (c.view);
        in.bodyVisible = c.bodyVisible;
        const auto m = TunerCardModel::compute (in);
        const auto trace = juce::String (nameOf (c.view)) + (c.bodyVisible ? "" : " collapsed");

        EXPECT_EQ (m.displayModeSelector.shown, c.displayMode) << trace;
        EXPECT_EQ (m.instrumentSelector.shown, c.instrument) << trace;
        EXPECT_EQ (m.secondaryViewButton.shown, c.secondaryView) << trace;
        EXPECT_EQ (m.muteButton.shown, c.mute) << trace;
        EXPECT_EQ (m.referenceEditor.shown, c.reference) << trace;
        EXPECT_EQ (m.referenceResetButton.shown, c.reference) << trace;
        EXPECT_EQ (m.showsReferenceLabel, c.reference) << trace;
        EXPECT_FALSE (m.tuningSelector.shown) << trace << ": chromatic has no tunings to choose";

        for (const auto* control : { &m.displayModeSelector, &m.instrumentSelector, &m.secondaryViewButton, &m.muteButton, &m.referenceEditor })
            if (control->shown)
                EXPECT_TRUE (in.panel.contains (control->bounds)) << trace;
    }
}

// Three levels of opacity: the content drops to 0.38, the dimmed controls to 0.42, and the mute
// stays at 1.0. Alpha and the enabled flag are separate, so a dimmed selector can still be
// operated.
TEST (TunerCardModel, SwitchedOffTunerDimsEverythingButTheMute)
{
    auto in = tunerInput (View::defaultView);
    in.analysisEnabled = false;
    const auto m = TunerCardModel::compute (in);

    EXPECT_FLOAT_EQ (m.contentOpacity, 0.38f);
    EXPECT_FLOAT_EQ (m.displayModeSelector.alpha, 0.42f);
    EXPECT_FLOAT_EQ (m.referenceEditor.alpha, 0.42f);
    EXPECT_FLOAT_EQ (m.muteButton.alpha, 1.0f);
    EXPECT_TRUE (m.displayModeSelector.enabled) << "dimmed controls still work";
}

// Display mode 0 has the needle as the primary display and 1 the strobe, so the button names the
// other of the two.
TEST (TunerCardModel, SecondaryViewNamesTheOtherDisplay)
{
    auto in = tunerInput (View::defaultView);
    in.displayMode = 0;
    EXPECT_EQ (TunerCardModel::compute (in).secondaryViewText, "Mini Strobe");
    in.displayMode = 1;
    EXPECT_EQ (TunerCardModel::compute (in).secondaryViewText, "Mini Needle");
}

} // namespace

//==============================================================================
// The tuner's reading area and displays.
namespace
{
// Computes the model twice. The first pass measures the column, the second has the panel grown or
// shrunk by the difference: a column of 140 wanted at 100 takes 40 off the panel. This works while
// the column's height follows the panel's one for one. The options are set before the probe so
// that both passes see the same ones.
TunerCardModel tunerWithColumn (View view, int columnHeight, bool secondary, int displayMode = 0)
{
    // A panel whose reading area leaves the display column this high.
    auto in = tunerInput (view);
    in.secondaryViewEnabled = secondary;
    in.displayMode = displayMode;
    const auto probe = TunerCardModel::compute (in);
    in.panel.setHeight (in.panel.getHeight() + columnHeight - probe.displayColumn.getHeight());
    return TunerCardModel::compute (in);
}
} // namespace

TEST (TunerCardModel, TheDisplayColumnSplitsIntoPrimaryAndSecondary)
{
    const auto split = tunerWithColumn (View::defaultView, 100, true);
    // Confirms that the helper reached its height before the sizes below rely on it. Of 100 pixels
    // the secondary takes the lowest 28 and the primary the top 66, which leaves a gap of 6.
    ASSERT_EQ (split.displayColumn.getHeight(), 100);
    EXPECT_EQ (split.secondaryDisplay.getHeight(), 28);
    EXPECT_EQ (split.secondaryDisplay.getBottom(), split.displayColumn.getBottom());
    EXPECT_EQ (split.primaryDisplay.getHeight(), 66);
    EXPECT_EQ (split.primaryDisplay.getY(), split.displayColumn.getY());
    EXPECT_TRUE (split.needle.drawn);
    EXPECT_TRUE (split.smallStrobe.drawn);

    // With those sizes the strip and gap alone would use up 34 pixels, so the secondary goes
    // although it is switched on, and the primary gets the whole column.
    const auto single = tunerWithColumn (View::defaultView, 34, true);
    EXPECT_TRUE (single.secondaryDisplay.isEmpty());
    EXPECT_EQ (single.primaryDisplay, single.displayColumn);

    const auto off = tunerWithColumn (View::defaultView, 100, false);
    EXPECT_TRUE (off.secondaryDisplay.isEmpty());
    EXPECT_FALSE (off.smallStrobe.drawn);

    const auto strobeFirst = tunerWithColumn (View::defaultView, 100, true, 1);
    EXPECT_TRUE (strobeFirst.strobe.drawn);
    EXPECT_TRUE (strobeFirst.smallNeedle.drawn);
    EXPECT_FALSE (strobeFirst.needle.drawn);
}

TEST (TunerDisplays, NeedleSegmentsMarkerAndLabels)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 400.0f, 80.0f);

    const auto full = NeedleDisplay::compute (area, 0.0f, true, false);
    ASSERT_TRUE (full.drawn);
    EXPECT_EQ (full.segments.size(), 23u);
    EXPECT_TRUE (full.hasLabels);
    // 23 segments is an odd number, so 0 cents has a middle one: index 11, with 11 on each side.
    EXPECT_FLOAT_EQ (full.marker.getCentreX(), full.segments[11].getCentreX());

    struct Case
    {
        float cents;
        size_t segment;
    };

    // 50 cents lands on the last segment and -50 on the first. Values beyond, here 80 and -500,
    // stay on the end segments, so the marker does not leave the scale.
    for (const auto& c : { Case { 50.0f, 22 }, Case { 80.0f, 22 }, Case { -50.0f, 0 }, Case { -500.0f, 0 } })
        EXPECT_FLOAT_EQ (NeedleDisplay::compute (area, c.cents, true, false).marker.getCentreX(), full.segments[c.segment].getCentreX()) << c.cents;

    const auto small = NeedleDisplay::compute (area.withHeight (28.0f), 0.0f, true, true);
    EXPECT_EQ (small.segments.size(), 17u);
    EXPECT_FALSE (small.hasLabels);

    EXPECT_FALSE (NeedleDisplay::compute (area, 0.0f, false, false).hasMarker) << "no marker without a reading";
    EXPECT_FALSE (NeedleDisplay::compute (area.withWidth (24.0f), 0.0f, true, false).drawn);
    EXPECT_FALSE (NeedleDisplay::compute (area.withHeight (10.0f), 0.0f, true, false).drawn);
}

TEST (TunerDisplays, StrobeRowsAndLabels)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 400.0f, 90.0f);

    const auto full = StrobeDisplay::compute (area, 0.0f, 0.0f, true, false);
    ASSERT_TRUE (full.drawn);
    EXPECT_EQ (full.tracks.size(), 4u);
    EXPECT_TRUE (full.hasLabels);

    for (const auto& display : { StrobeDisplay::compute (area.withHeight (59.0f), 0.0f, 0.0f, true, false),
                                 StrobeDisplay::compute (area, 0.0f, 0.0f, true, true) })
    {
        EXPECT_EQ (display.tracks.size(), 2u);
        EXPECT_FALSE (display.hasLabels);
    }

    // The phase is a fraction of one bar spacing: 0.5 moves the bars by half a barPitch. The pitch
    // from the first display can be reused because the area is the same, though the cents differ.
    // Without a reading the same phase is ignored and the bars get an alpha of 0.055.
    EXPECT_FLOAT_EQ (StrobeDisplay::compute (area, 10.0f, 0.5f, true, false).phaseShift, 0.5f * full.barPitch);
    EXPECT_FLOAT_EQ (StrobeDisplay::compute (area, 10.0f, 0.5f, false, false).phaseShift, 0.0f) << "no drift without a reading";
    EXPECT_FLOAT_EQ (StrobeDisplay::compute (area, 10.0f, 0.5f, false, false).barAlpha, 0.055f);
}

TEST (TunerCardModel, GuidedTuningShowsItsStringsInTheDefaultViewOnly)
{
    auto in = tunerInput (View::defaultView);
    in.tuner.setInstrument (tonlark::TunerMode::Guitar, 1);
    in.pitch = makePitch (40, 82.41f, 0.0f);
    // The update picks the string; setInstrument alone leaves none chosen. 82.41 Hz is the low E,
    // so slot 0 becomes current.
    in.tuner.update (in.pitch, 0.0, 1.0 / 30.0);

    const auto m = TunerCardModel::compute (in);
    ASSERT_EQ (m.stringSlots.size(), 6u);
    EXPECT_EQ (m.stringSlots[0].label, "E");
    EXPECT_TRUE (m.stringSlots[0].current);
    EXPECT_FALSE (m.stringSlots[1].current);
    EXPECT_EQ (m.noteText, "E");

    for (size_t i = 1; i < m.stringSlots.size(); ++i)
        EXPECT_EQ (m.stringSlots[i].bounds.getX(), m.stringSlots[i - 1].bounds.getRight() + 5);

    in.view = View::compact;
    // The panel belongs to the view, so both change together. The tuner still has its guitar and
    // string: it is the view that leaves the slots out.
    in.panel = makeLayout (View::compact).getSectionPanelBounds (SectionId::pitch);
    EXPECT_TRUE (TunerCardModel::compute (in).stringSlots.empty());

    // Without a pitch the note is "--", also while guiding.
    in.pitch = {};
    // The tuner was not updated and still holds the low E, so the model must go by the empty pitch
    // here.
    EXPECT_EQ (TunerCardModel::compute (in).noteText, "--");
}

TEST (TunerCardModel, GuidedKeepsTheReferenceLabelAndAReadableNeedle)
{
    auto chromatic = tunerInput (View::defaultView);
    const auto plain = TunerCardModel::compute (chromatic);
    ASSERT_TRUE (plain.showsReferenceLabel);

    // Instruments with one tuning and with several (the tuning selector then
    // takes its slot in the header).
    for (const auto mode : { tonlark::TunerMode::Guitar, tonlark::TunerMode::Bass, tonlark::TunerMode::Violin, tonlark::TunerMode::Ukulele })
    {
        auto in = tunerInput (View::defaultView);
        in.tuner.setInstrument (mode, 1);
        in.tuningCount = tonlark::getTuningOptionsForMode (mode).size;
        // Two or more tunings bring the selector in, fully slid in at 1.0; with one tuning its
        // slot stays closed.
        in.tuningSlotAlpha = in.tuningCount >= 2 ? 1.0f : 0.0f;
        const auto m = TunerCardModel::compute (in);
        SCOPED_TRACE (static_cast<int> (mode));

        EXPECT_TRUE (m.showsReferenceLabel) << "the \"A =\" label stays";
        EXPECT_GE (m.referenceEditor.bounds.getWidth(), 50);
        EXPECT_FALSE (m.stringSlots.empty());
        // Multiplied before dividing, as these are whole pixels: a chromatic height of 95 would
        // allow 85. Guiding may cost the needle a tenth of its height but none of its width.
        EXPECT_GE (m.primaryDisplay.getHeight(), plain.primaryDisplay.getHeight() * 9 / 10) << "the needle as tall as in Chromatic";
        EXPECT_EQ (m.primaryDisplay.getWidth(), plain.primaryDisplay.getWidth());
        EXPECT_FALSE (m.centsBox.intersects (m.noteBox) || m.centsBox.intersects (m.frequencyBox) || m.centsBox.intersects (m.displayColumn));
    }
}

TEST (TunerCardModel, TheTuningSelectorTakesItsSlotForInstrumentsWithAChoice)
{
    auto in = tunerInput (View::defaultView);
    in.tuningCount = 3;

    in.tuningSlotAlpha = 0.5f;
    auto m = TunerCardModel::compute (in);
    EXPECT_TRUE (m.tuningSelector.shown);
    EXPECT_FALSE (m.tuningSelector.enabled) << "not before it has nearly slid in";
    EXPECT_FLOAT_EQ (m.tuningSelector.alpha, 0.5f);

    in.tuningSlotAlpha = 1.0f;
    // Fully in place the selector is enabled; the switched-off analysis then dims it to 0.42
    // without disabling it.
    in.analysisEnabled = false;
    m = TunerCardModel::compute (in);
    EXPECT_TRUE (m.tuningSelector.enabled);
    EXPECT_FLOAT_EQ (m.tuningSelector.alpha, 0.42f);
    EXPECT_LT (m.tuningSelector.bounds.getRight(), m.instrumentSelector.bounds.getX());

    in.tuningCount = 1;
    in.tuningSlotAlpha = 0.0f;
    EXPECT_FALSE (TunerCardModel::compute (in).tuningSelector.shown) << "one tuning: no choice to offer";
}

TEST (TunerCardModel, HeaderControlsNeverOverlap)
{
    for (const auto tunings : { 0, 3 })
    {
        auto in = tunerInput (View::defaultView);
        in.tuningCount = tunings;
        in.tuningSlotAlpha = tunings > 1 ? 1.0f : 0.0f;
        const auto m = TunerCardModel::compute (in);

        std::vector<juce::Rectangle<int>> shown;

        for (const auto* c : { &m.displayModeSelector, &m.instrumentSelector, &m.tuningSelector, &m.secondaryViewButton,
                               &m.muteButton, &m.referenceEditor, &m.referenceResetButton })
            if (c->shown)
                shown.push_back (c->bounds);

        if (m.showsReferenceLabel)
            shown.push_back (m.referenceLabelBox);

        // j starts after i, so each pair is tested once and no box against itself. Boxes that
        // merely share an edge do not intersect.
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE (shown[i].intersects (shown[j])) << tunings << " tunings: " << shown[i].toString() << " and " << shown[j].toString();

        EXPECT_GE (m.referenceEditor.bounds.getWidth(), 50) << "room for \"440.0 Hz\"";
    }
}

TEST (TunerCardModel, OneFrameShowsOneReading)
{
    // Readings of a guitar's low E as its attack gives them, after a moment
    // read as the high E string: every frame's note, frequency, cents and
    // highlighted string must tell of the same reading.
    const struct
    {
        const char* name;
        int instrumentMode; // 0 chromatic, else guitar
        std::vector<float> readingsHz;
    } cases[] {
        { "guided: a low E's attack after the high E", 1, { 329.63f, 82.38f, 82.66f, 78.99f, 82.41f, 82.45f } },
        { "guided: from the low E to the A string", 1, { 82.41f, 110.5f, 109.2f, 110.0f } },
        { "chromatic: a glide across a note boundary", 0, { 82.38f, 80.2f, 79.9f, 82.66f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One input lasts for the whole case, so the tuner carries its string and history from
        // reading to reading; that is where an old reading could show through.
        auto in = tunerInput (View::defaultView);
        in.tuner.setInstrument (c.instrumentMode == 0 ? tonlark::TunerMode::Chromatic : tonlark::TunerMode::Guitar, 1);
        auto now = 0.0;

        for (const auto hz : c.readingsHz)
        {
            SCOPED_TRACE (juce::String (hz, 2).toStdString());
            // The note is rounded at A = 440 Hz. In the glide 80.2 Hz is still E2, 47 cents flat,
            // while 79.9 Hz is already D#2, 46.5 cents sharp, so the name changes between two
            // close readings.
            in.pitch = makePitch (static_cast<int> (std::lround (69.0 + 12.0 * std::log2 (hz / 440.0))), hz, 0.0f);
            in.tuner.update (in.pitch, now, 1.0 / 30.0);
            // At 30 frames a second the longest case ends after 5/30 s, well short of the second
            // in tune that would make the tuner advance by itself.
            now += 1.0 / 30.0;
            const auto m = TunerCardModel::compute (in);
            // Guided, an overtone may be folded down, so the expected texts start from the
            // filtered frequency and not from the reading.
            const auto shownHz = in.tuner.getHarmonicFilteredFrequencyHz (in.pitch);
            EXPECT_EQ (m.frequencyText, juce::String (shownHz, 2) + " Hz");

            // The cents are those of the shown frequency against the note
            // or string named.
            auto targetHz = 0.0f;

            if (c.instrumentMode == 0)
            {
                const auto note = in.tuner.getReferenceAdjustedMidiNote (shownHz);
                EXPECT_EQ (m.noteText, juce::String (tonlark::getPitchClassName (note)));
                targetHz = in.tuner.getReferenceAdjustedFrequencyForMidiNote (note);
            }
            else
            {
                const auto current = std::find_if (m.stringSlots.begin(), m.stringSlots.end(), [] (const auto& s)
                                                   { return s.current; });
                ASSERT_NE (current, m.stringSlots.end());
                EXPECT_EQ (current->label, m.noteText) << "the highlighted string is the one named";
                const auto index = static_cast<int> (current - m.stringSlots.begin());
                targetHz = in.tuner.getReferenceAdjustedFrequencyForMidiNote (in.tuner.getTuning()->strings[index].targetNote);
            }

            // 12000 * log2 is the distance in tenths of a cent; rounded and divided by 10 it has
            // one decimal, as 87.6 becomes 88 and then 8.8. The sign is chosen after rounding, so
            // +0.04 is shown as 0.0 without a plus.
            const auto cents = std::round (12000.0f * std::log2 (shownHz / targetHz)) / 10.0f;
            EXPECT_EQ (m.centsText, (cents > 0.0f ? "+" : "") + juce::String (cents, 1) + " cents");
            // The text keeps the full distance while the needle stops at 50: 78.99 Hz against the
            // low E reads -73.3 cents with the needle at -50. Rounding to a tenth can differ by
            // 0.05, and the 0.001 on top covers float error.
            EXPECT_NEAR (m.cents, juce::jlimit (-50.0f, 50.0f, cents), 0.051f) << "the needle shows the same cents";
        }
    }
}
