// The tempo card's moving parts, driven with scripted snapshots and times:
// the beat-strength bars, the beat flash's grid, the note lengths and the
// switch to Analyze when the host starts.
#include "CardModelTestSupport.h"
#include "plugin/editor/tempo/readout/NoteLengths.h"
#include "plugin/editor/tempo/readout/TempoBeatMeter.h"
#include "plugin/editor/tempo/readout/TempoFlashGrid.h"
#include "plugin/editor/tempo/TransportStartWatch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Sets just the two fields the meter tests vary. The count is a running total, so the meter has to
// derive new beats from the difference to the snapshot before.
tonlark::AudioTempoDetectResult beats (int accepted, float strength)
{
    tonlark::AudioTempoDetectResult audio;
    audio.acceptedBeatCount = accepted;
    audio.lastBeatStrength = strength;
    return audio;
}

// Compares with a small tolerance because a decayed level is the result of float subtraction and
// may miss the expected value by a rounding error.
int countBarsAt (const TempoBeatMeter& meter, float level)
{
    int n = 0;

    for (auto v : meter.getLevels())
        n += std::abs (v - level) < 1.0e-5f ? 1 : 0;

    return n;
}

// One meter runs through all the steps, so each expectation depends on the counts and levels left
// by the updates before it.
TEST (TempoBeatMeter, BeatsAddBarsOfOneHeightPerSnapshot)
{
    TempoBeatMeter meter;
    meter.update (beats (2, 0.5f));
    EXPECT_EQ (countBarsAt (meter, 0.5f), 2) << "two beats, two bars";

    // The count goes from 2 to 5, so three bars are new. A snapshot carries one strength, which
    // all three share. Decay is applied once per update, not once per added beat.
    meter.update (beats (5, 0.9f));
    EXPECT_EQ (countBarsAt (meter, 0.9f), 3) << "a jump of three adds three bars of the last beat's height";
    EXPECT_EQ (countBarsAt (meter, 0.5f - TempoBeatMeter::decayPerRefresh), 2) << "the older bars sank once";
    EXPECT_FLOAT_EQ (meter.getLevels().back(), 0.9f) << "the newest bar is on the right";

    // The count falls from 5 to 1, and 1 becomes the new base. That is why the following count of
    // 2 adds exactly one bar.
    meter.update (beats (1, 1.0f));
    EXPECT_EQ (countBarsAt (meter, 1.0f), 0) << "a counter that went back adds nothing";
    meter.update (beats (2, 0.02f));
    EXPECT_FLOAT_EQ (meter.getLevels().back(), 0.18f) << "the lower count was adopted; a faint beat still shows";

    meter.update (beats (400, 0.7f));
    EXPECT_EQ (countBarsAt (meter, 0.7f), TempoBeatMeter::numBars) << "a long gap fills the meter, no more";

    // The count stays at 400, so the strength of 0.7 is ignored and the bars just decay. They must
    // reach zero within 30 updates and stop there, not go negative.
    for (int i = 0; i < 30; ++i)
        meter.update (beats (400, 0.7f));

    EXPECT_EQ (countBarsAt (meter, 0.0f), TempoBeatMeter::numBars) << "without beats the bars sink to nothing";
}

TEST (TempoFlashGrid, SmallDriftKeepsTheGridARealChangeRestartsIt)
{
    struct Case
    {
        const char* what;
        float newTempo;
        bool restarts;
    };

    // The cases bracket the tolerance: a change of 1.7 of 120 (1.42 %) is tolerated in either
    // direction, while 2 of 120 (1.67 %) is not.
    const Case cases[] {
        { "120 to 121.7 (1.4 %) keeps the grid", 121.7f, false },
        { "120 to 118.3 keeps the grid", 118.3f, false },
        { "120 to 122 (1.7 %) restarts it", 122.0f, true },
        { "120 to 60 restarts it", 60.0f, true },
    };

    for (const auto& c : cases)
    {
        TempoFlashGrid grid;
        grid.update (10.0, 120.0f, true);
        EXPECT_DOUBLE_EQ (grid.getLastBeatSeconds(), 10.0) << "a new grid flashes at once";
        EXPECT_FLOAT_EQ (grid.getAlpha (10.0, 120.0f, true), 1.0f);

        // At 120 BPM a beat lasts 0.5 s, so the next one is due at 10.5 and this update must leave
        // the grid alone.
        grid.update (10.3, 120.0f, true);
        EXPECT_DOUBLE_EQ (grid.getLastBeatSeconds(), 10.0) << "no beat between beats";
        EXPECT_FLOAT_EQ (grid.getAlpha (10.3, 120.0f, true), 0.0f) << "the flash has faded";

        // A restart takes the passed time itself as its first beat, so the exact comparison with
        // 10.31 is valid. A kept grid still has its beat at 10.0, whose flash is long over.
        grid.update (10.31, c.newTempo, true);
        EXPECT_EQ (grid.getLastBeatSeconds() == 10.31, c.restarts) << c.what;
        EXPECT_EQ (grid.getAlpha (10.31, c.newTempo, true) > 0.9f, c.restarts) << c.what;

        if (! c.restarts)
        {
            // The beat is recorded at its place on the grid, 10.5, not at the refresh time 10.52.
            // A period taken from 121.7 BPM would have put it near 10.493.
            grid.update (10.52, c.newTempo, true);
            EXPECT_DOUBLE_EQ (grid.getLastBeatSeconds(), 10.5) << c.what << ": the next beat on the old grid";
        }
    }
}

TEST (TempoFlashGrid, FlashesOnlyWhileOnPlayingAndWithATempo)
{
    TempoFlashGrid grid;
    // While switched off, the grid holds no upcoming beat, which a negative time signals.
    grid.update (1.0, 120.0f, false);
    EXPECT_FLOAT_EQ (grid.getAlpha (1.0, 120.0f, false), 0.0f);
    EXPECT_LT (grid.getNextBeatSeconds(), 0.0);

    grid.update (1.0, 0.0f, true);
    EXPECT_FLOAT_EQ (grid.getAlpha (1.0, 0.0f, true), 0.0f) << "no tempo, no flash";

    // Starts a grid at 2.0. The glow 0.06 s later is 0.75 squared, or 0.5625, which fits a fade
    // lasting 0.24 s.
    grid.update (2.0, 120.0f, true);
    EXPECT_NEAR (grid.getAlpha (2.06, 120.0f, true), 0.5625f, 1.0e-4f) << "the glow fades as a square";

    // Beats missed while the window was not refreshed are not flashed late.
    grid.update (5.3, 120.0f, true);
    // From 2.0 the beats fall every 0.5 s, so the update at 5.3 skips ahead to 5.0, the latest one
    // passed, and keeps the phase.
    EXPECT_DOUBLE_EQ (grid.getLastBeatSeconds(), 5.0);
    EXPECT_DOUBLE_EQ (grid.getNextBeatSeconds(), 5.5);

    // Without the stop, the update at 5.31 would still report the beat at 5.0, as 5.5 is not
    // reached yet.
    grid.stop();
    grid.update (5.31, 120.0f, true);
    EXPECT_DOUBLE_EQ (grid.getLastBeatSeconds(), 5.31) << "a stopped grid restarts with a flash";
}

TEST (NoteLengths, AtCommonTempi)
{
    struct Case
    {
        float bpm;
        // Length in quarter notes: 4 is a whole note, 2/3 a quarter triplet, 1/6 a 16th triplet.
        // The time is 60000 / bpm * quarters, so 90 BPM and 0.5 give 333.333 ms. A tempo of zero
        // or below gives dashes.
        double quarters;
        const char* text;
    };

    // clang-format off
    const Case cases[] {
        { 30.0f,  4.0,         "8000 ms" },
        { 30.0f,  1.0 / 6.0,   "333.333 ms" },
        { 30.0f,  1.0,         "2000 ms" },
        { 120.0f, 1.0,         "500 ms" },
        { 120.0f, 0.75,        "375 ms" },
        { 120.0f, 2.0 / 3.0,   "333.333 ms" },
        { 90.0f,  0.5,         "333.333 ms" },
        { 140.0f, 0.25,        "107.143 ms" },
        { 0.0f,   1.0,         "--" },
        { -5.0f,  1.0,         "--" },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (NoteLengths::formatLength (c.bpm, c.quarters), c.text) << c.bpm << " BPM, " << c.quarters << " quarters";

    const auto& notes = NoteLengths::getNotes();
    EXPECT_STREQ (notes.front().name, "Whole");
    EXPECT_STREQ (notes.back().name, "16th Trip.");

    // Each label stays the same whatever the value beside it: it fits the
    // name column of a Default-view cell next to the widest value.
    const juce::Font nameFont (8.0f, juce::Font::plain), valueFont (8.5f, juce::Font::bold);
    const auto cells = TempoCardModel::compute (CardModelTestSupport::tempoInput (TonlarkEditorLayout::EditorView::defaultView)).noteCells;
    ASSERT_FALSE (cells.empty());
    const auto cellWidth = cells.front().bounds.getWidth();
    const auto inner = cellWidth - 10;
    // The sample is a whole note at 37 BPM, 240000 / 37. The value column takes its rounded-up
    // text width plus 2, but at most half the inner width or 30, whichever is larger. With an
    // inner width of 100 and a text of 44.2, the value gets 47 and the name 100 - 47 - 3 = 50.
    const auto widestValue = juce::jmin (static_cast<int> (std::ceil (valueFont.getStringWidthFloat ("6486.49 ms"))) + 2, juce::jmax (inner / 2, 30));
    const auto nameWidth = static_cast<float> (inner - widestValue - 3);

    for (const auto& note : notes)
    {
        EXPECT_STREQ (note.name, note.shortName);
        EXPECT_LE (nameFont.getStringWidthFloat (note.name), nameWidth) << note.name;
    }
}

TEST (TransportStartWatch, AHostStartSwitchesToAnalyzeUnlessLive)
{
    // One call to the watch: the host's play state, the source selected at that moment, and
    // whether the call should ask for Analyze.
    struct Step
    {
        bool plays;
        TempoSource source;
        bool switches;
    };

    // clang-format off
    const Step steps[] {
        { false, TempoSource::tap,     false },
        { true,  TempoSource::tap,     true },  // start while tapping: Analyze
        { true,  TempoSource::analyze, false }, // still playing: nothing new
        { false, TempoSource::analyze, false },
        { true,  TempoSource::live,    false }, // start while Live: stays Live
        { false, TempoSource::live,    false },
        { true,  TempoSource::analyze, true },  // Analyze is entered again
    };
    // clang-format on

    TransportStartWatch watch;

    // The steps share one watch and must run in order, since a start is recognised by the change
    // from stopped to playing. The last step expects true although Analyze is already selected.
    for (size_t i = 0; i < std::size (steps); ++i)
        EXPECT_EQ (watch.update (steps[i].plays, steps[i].source), steps[i].switches) << "step " << i;
}
} // namespace
