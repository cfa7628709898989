// The tempo card's window-free model: which controls it shows per view and
// source, the readout as a musician sees it, the displayed tempo, the status,
// the Half and Double choices, the settings panel, the history row and what
// needs repainting. No display.
#include "CardModelTestSupport.h"
#include "plugin/editor/tempo/DisplayedTempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace CardModelTestSupport;

namespace
{
using Control = TempoCardModel::Control;

// Checks the tempo card without a window: a test fills an input, hands it to
// TempoCardModel::compute and reads texts, colours and rectangles from the model that comes back.
// The displayed tempo is not worked out by compute but comes in with the input, so the tests
// either set it directly or take it from DisplayedTempo, which has its own table here. Repainting
// is tested by comparing two models, the newer one asked what differs from the older. Most tests
// are tables whose rows each start from a fresh input.
struct TempoControlsCase
{
    const char* what;
    View view;
    TempoSource source;
    bool quantize, tapKey, audioTempo;
    // The complete list for the row: a control that is not named here must be hidden, not merely
    // left out of the check.
    std::vector<Control> shown;
};

TEST (TempoCardModel, ControlsShownPerViewAndSource)
{
    // clang-format off
    const TempoControlsCase cases[] {
        { "Default, Analyze", View::defaultView, TempoSource::analyze, false, false, false,
          { Control::tap, Control::analyze, Control::reset, Control::flash, Control::learn, Control::lock, Control::live,
            Control::alternate, Control::settings } },
        { "Default, Analyze with a tempo and a tap key", View::defaultView, TempoSource::analyze, false, true, true,
          { Control::tap, Control::analyze, Control::reset, Control::flash, Control::learn, Control::clearKey, Control::lock,
            Control::live, Control::preview, Control::alternate, Control::settings } },
        { "Default, tapping with quantise", View::defaultView, TempoSource::tap, true, false, false,
          { Control::tap, Control::analyze, Control::reset, Control::flash, Control::learn, Control::lock, Control::quantize,
            Control::quantizeResolution, Control::quarterNotes, Control::eighthNotes, Control::sixteenthNotes, Control::settings } },
        { "Compact, Live", View::compact, TempoSource::live, false, true, false,
          { Control::tap, Control::analyze, Control::reset, Control::flash, Control::lock, Control::live } },
        { "Mini, Analyze", View::mini, TempoSource::analyze, false, false, false,
          { Control::tap, Control::analyze, Control::learn, Control::live } },
        { "Mini, Live with a tempo", View::mini, TempoSource::live, false, false, true,
          { Control::tap, Control::analyze, Control::learn, Control::live, Control::preview } },
        { "Mini, tapping", View::mini, TempoSource::tap, false, true, false,
          { Control::tap, Control::analyze, Control::learn, Control::clearKey, Control::quantize, Control::quarterNotes,
            Control::eighthNotes, Control::sixteenthNotes } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        auto in = tempoInput (c.view);
        in.source = c.source;
        in.quantizeEnabled = c.quantize;
        in.tapKeyText = c.tapKey ? "T" : "";

        // The detector's result and the tempo on show are separate inputs, so both are set. In
        // these rows the preview control appears, and in the rows without a tempo it does not.
        if (c.audioTempo)
        {
            in.audio.result = makeTempo (120.0f);
            in.displayedBpm = 120.0f;
        }

        const auto m = TempoCardModel::compute (in);

        // Walks through every control by number, so one added to the enum is checked in all rows
        // without changing this loop.
        for (int i = 0; i < TempoCardModel::numControls; ++i)
        {
            const auto control = static_cast<Control> (i);
            const auto expected = std::find (c.shown.begin(), c.shown.end(), control) != c.shown.end();
            const auto& state = m.get (control);
            EXPECT_EQ (state.shown, expected) << c.what << ", control " << i;

            if (state.shown)
                EXPECT_TRUE (in.panel.contains (state.bounds)) << c.what << ", control " << i << " lies outside the card";

            // Starting at i + 1 compares each pair once. The test of state.shown in the loop's
            // condition skips the whole inner loop for a hidden control, whose bounds do not
            // matter.
            for (int j = i + 1; j < TempoCardModel::numControls && state.shown; ++j)
                if (const auto& other = m.get (static_cast<Control> (j)); other.shown)
                    EXPECT_FALSE (state.bounds.intersects (other.bounds)) << c.what << ": controls " << i << " and " << j << " overlap";
        }
    }
}

TEST (TempoCardModel, CollapsedCardShowsNoControls)
{
    auto in = tempoInput (View::defaultView);
    in.bodyVisible = false;
    const auto m = TempoCardModel::compute (in);

    for (const auto& state : m.controls)
        EXPECT_FALSE (state.shown);
}

// The readout as a musician sees it: the big tempo, the badge, the two
// statistics and the collapsed card's line, from taps and from the audio.
struct TempoReadoutCase
{
    const char* what;
    TempoSource source;
    tonlark::TempoResult tap;
    tonlark::TempoResult audio;
    // A plain number and not the enum, so that rows can hold 7 and -1, which name no status and
    // must read as "Idle".
    int status;
    DisplayedTempo::Settings presentation;
    // When set, the test also gives the audio 12 analysed beats and a live tempo of 119.87; the
    // other audio rows have neither and expect "--" for both statistics.
    bool hostPlaying;
    const char* bpm;
    // The big text and the collapsed card's line can differ. After one tap the first asks for
    // another tap while the summary keeps "-- BPM".
    const char* badge;
    // Not always the word in the summary: with Analyze chosen and the host stopped, the badge says
    // "Waiting" while the summary still gives the detector's "Tracking".
    const char* count;
    const char* second;
    const char* summary;
};

tonlark::TempoResult makeTaps (int taps, float bpm, float rollingAverage, float confidence)
{
    tonlark::TempoResult tap;
    tap.tapCount = taps;
    // Taps have one interval fewer than their number; the lower limit keeps zero taps from giving
    // -1.
    tap.intervalCount = juce::jmax (taps - 1, 0);
    tap.hasTempo = bpm > 0.0f;
    tap.bpm = bpm;
    tap.rollingAverageBpm = rollingAverage;
    tap.confidence = confidence;
    return tap;
}

TEST (TempoCardModel, TheReadoutAsAMusicianSeesIt)
{
    using S = DisplayedTempo::Settings;
    const auto tap = TempoSource::tap, analyze = TempoSource::analyze, live = TempoSource::live;
    // The values are, in order: tempo from the audio, subdivision, quantise, its resolution,
    // locked, locked tempo. In the eighthsWhole row, taps at 241.2 are halved to 120.6 and then
    // rounded to 121.
    const S asIs { true, 0, false, 0, false, 0.0f };
    const S quarters { false, 0, false, 0, false, 0.0f };
    const S eighths { false, 1, false, 0, false, 0.0f };
    const S eighthsWhole { false, 1, true, 0, false, 0.0f };
    const S halves { false, 0, true, 1, false, 0.0f };
    // Locked, but with no locked tempo. The measured 97.6 has to stay on show instead of a 0.
    const S lockedAtZero { true, 0, false, 0, true, 0.0f };
    const S locked { true, 0, false, 0, true, 133.5f };

    // clang-format off
    const TempoReadoutCase cases[] {
        { "nothing yet",                      analyze, {}, {}, 1, asIs, false,                                  "-- BPM",    "Waiting",   "--", "--",         "-- BPM  Waiting" },
        { "one tap asks for another",         tap, makeTaps (1, 0.0f, 0.0f, 0.0f), {}, 0, quarters, false,      "Tap again", "Unstable",  "1",  "--",         "-- BPM  Unstable" },
        { "taps at 250 ms on eighths",        tap, makeTaps (8, 240.0f, 240.0f, 0.9f), {}, 0, eighths, false,   "120.0 BPM", "Locked",    "8",  "120.00 BPM", "120.0 BPM  Locked" },
        { "whole BPM: 120.6 is 121",          tap, makeTaps (5, 241.2f, 241.2f, 0.6f), {}, 0, eighthsWhole, false, "121.0 BPM", "Good",    "5",  "121.00 BPM", "121.0 BPM  Good" },
        { "half BPM: 120.25 is 120.5",        tap, makeTaps (5, 120.25f, 120.25f, 0.6f), {}, 0, halves, false,  "120.5 BPM", "Good",      "5",  "120.50 BPM", "120.5 BPM  Good" },
        { "half BPM: 120.24 is 120.0",        tap, makeTaps (5, 120.24f, 120.24f, 0.6f), {}, 0, halves, false,  "120.0 BPM", "Good",      "5",  "120.00 BPM", "120.0 BPM  Good" },
        { "a lock at 0 overrides nothing",    live, {}, makeTempo (97.6f), 5, lockedAtZero, false,              "97.6 BPM",  "Tracking",  "--", "--",         "97.6 BPM  Tracking" },
        { "a lock shows the locked tempo",    live, {}, makeTempo (97.6f), 5, locked, false,                    "133.5 BPM", "Tracking",  "--", "--",         "133.5 BPM  Tracking" },
        { "the music stopped",                live, {}, makeTempo (97.6f), 6, asIs, false,                      "97.6 BPM",  "Music Stopped", "--", "--",     "97.6 BPM  Music Stopped" },
        { "status 7 is no status",            live, {}, {}, 7, asIs, false,                                     "-- BPM",    "Idle",      "--", "--",         "-- BPM  Idle" },
        { "status -1 is no status",           live, {}, {}, -1, asIs, false,                                    "-- BPM",    "Idle",      "--", "--",         "-- BPM  Idle" },
        { "Analyze waits while the host stops", analyze, {}, makeTempo (120.04f), 5, asIs, false,               "120.0 BPM", "Waiting",   "--", "--",         "120.0 BPM  Tracking" },
        { "Analyze while the host plays",     analyze, {}, makeTempo (120.04f), 5, asIs, true,                  "120.0 BPM", "Tracking",  "12", "119.87 BPM", "120.0 BPM  Tracking" },
        { "a zero tempo is no tempo",         live, {}, makeTempo (0.0f), 4, asIs, false,                       "-- BPM",    "Listening", "--", "--",         "-- BPM  Listening" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        auto in = tempoInput (View::defaultView);
        in.source = c.source;
        in.tap = c.tap;
        in.audio.result = c.audio;
        in.audio.status = static_cast<tonlark::AudioTempoDetectStatus> (c.status);
        in.hostPlaying = c.hostPlaying;

        if (c.hostPlaying)
        {
            in.audio.analyzedBeatCount = 12;
            in.audio.liveBpm = 119.87f;
        }

        in.presentation = c.presentation;
        // The result must come from the chosen source, because the card holds taps and audio side
        // by side and only one of them is on show.
        in.displayedBpm = DisplayedTempo::getDisplayedTempoBpm (c.source == tap ? c.tap : c.audio, c.presentation);
        const auto m = TempoCardModel::compute (in);

        EXPECT_EQ (m.bpmText, c.bpm) << c.what;
        EXPECT_EQ (m.statusText, c.badge) << c.what;
        EXPECT_EQ (m.countText, c.count) << c.what;
        EXPECT_EQ (m.secondText, c.second) << c.what;
        EXPECT_EQ (m.summaryText, c.summary) << c.what;
        EXPECT_EQ (m.countLabel, c.source == tap ? "Tap Count" : "Beats Analyzed") << c.what;
        EXPECT_EQ (m.secondLabel, c.source == tap ? "8-Tap Average" : "Live Tempo") << c.what;
        EXPECT_EQ (m.showsTapHere, c.source == tap) << c.what;

        // Each cell has a value exactly when a tempo is on show, so neither a stale length nor a
        // missing one passes.
        for (const auto& cell : m.noteCells)
            EXPECT_EQ (cell.value == "--", ! m.hasDisplayedTempo) << c.what << ": " << cell.name;
    }
}

// The last tempo of music that stopped stays, dimmed, with its count, Live
// Tempo and note lengths; a lock is the user's own tempo and is never dimmed.
TEST (TempoCardModel, AHeldTempoStaysDimmedWithItsCountAndNoteLengths)
{
    using Status = tonlark::AudioTempoDetectStatus;

    struct Case
    {
        const char* what;
        Status status;
        bool held, locked;
        // What the card must do, as against what the detector reports: held and not locked. Only
        // the last row tells the two apart, being held but bright.
        bool dimmed;
    };

    // clang-format off
    const Case cases[] {
        { "tracking",                          Status::Tracking,     false, false, false },
        { "the music stopped",                 Status::MusicStopped, true,  false, true  },
        { "new music, no tempo of its own yet", Status::Listening,   true,  false, true  },
        { "the music stopped, tempo locked",   Status::MusicStopped, true,  true,  false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        auto in = tempoInput (View::defaultView);
        in.source = TempoSource::live;
        in.audio.status = c.status;
        in.audio.result = makeTempo (120.0f);
        in.audio.liveBpm = 120.1f;
        in.audio.analyzedBeatCount = 48;
        in.audio.tempoHeld = c.held;
        // The lock enters twice, once for its button and once for the displayed tempo. Setting
        // only one of them would describe a card that contradicts itself.
        in.lockEnabled = c.locked;
        in.presentation.locked = c.locked;
        in.presentation.lockedBpm = c.locked ? 121.0f : 0.0f;
        in.displayedBpm = DisplayedTempo::getDisplayedTempoBpm (in.audio.result, in.presentation);
        const auto m = TempoCardModel::compute (in);

        EXPECT_EQ (m.tempoHeld, c.dimmed) << c.what;
        EXPECT_EQ (m.bpmText, c.locked ? "121.0 BPM" : "120.0 BPM") << c.what;
        EXPECT_EQ (m.countText, "48") << c.what;
        // Live Tempo reports the detector, so it stays at 120.10 even in the row where the big
        // tempo shows the locked 121.
        EXPECT_EQ (m.secondText, "120.10 BPM") << c.what;
        EXPECT_EQ (m.statusText, tonlark::getAudioTempoDetectStatusText (c.status)) << c.what;

        for (const auto& cell : m.noteCells)
            EXPECT_NE (cell.value, "--") << c.what << ": " << cell.name;

        // A copy that differs in the held flag alone, so whatever area comes back is due to the
        // dimming. In the locked row the flag changes but nothing drawn does, and the area must be
        // empty.
        auto playing = in;
        playing.audio.tempoHeld = false;
        const auto changed = TempoCardModel::compute (playing).getChangedReadoutArea (m);
        EXPECT_EQ (changed.isEmpty(), ! c.dimmed) << c.what << ": dimming or brightening repaints the tempo " << changed.toString();
    }
}

TEST (TempoCardModel, ToggledButtonsFollowTheWorkflowAndPreferences)
{
    auto in = tempoInput (View::defaultView);
    in.source = TempoSource::tap;
    // Counted from 0 for quarters, so 2 lights the sixteenths button.
    in.subdivision = 2;
    in.flashEnabled = true;
    in.lockEnabled = true;
    const auto m = TempoCardModel::compute (in);

    EXPECT_TRUE (m.get (Control::tap).on);
    EXPECT_FALSE (m.get (Control::analyze).on);
    EXPECT_FALSE (m.get (Control::live).on);
    EXPECT_FALSE (m.get (Control::quarterNotes).on);
    EXPECT_TRUE (m.get (Control::sixteenthNotes).on);
    EXPECT_TRUE (m.get (Control::flash).on);
    EXPECT_TRUE (m.get (Control::lock).on);

    // Only the source changes. Exactly one of Tap, Analyze and Live may be lit, so the button lit
    // before has to go out.
    in.source = TempoSource::live;
    const auto live = TempoCardModel::compute (in);
    EXPECT_TRUE (live.get (Control::live).on);
    EXPECT_FALSE (live.get (Control::analyze).on);
    EXPECT_FALSE (live.get (Control::tap).on);
}

// The display card, its rows and the area below it, in every view: every
// row inside the display, the tempo block centred with its ring to the left,
// the badge under it, and nothing the user can click on top of the readout.
TEST (TempoCardModel, DisplayGeometryPerView)
{
    struct Case
    {
        View view;
        int displayHeight, bpmRowHeight;
        juce::Point<int> badgeSize;
        // Which parts the view has at all. Only the default view has the area below the display;
        // Mini also drops the beat meter and the hint.
        bool lowerArea, beatMeter, hint;
    };

    // clang-format off
    const Case cases[] {
        { View::defaultView, 143, 37, { 118, 17 }, true,  true,  true },
        { View::compact,     120, 37, { 118, 17 }, false, true,  true },
        { View::mini,        66,  25, { 84, 13 },  false, false, false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        auto in = tempoInput (c.view);
        in.source = TempoSource::live;
        in.displayedBpm = 120.0f;
        in.audio.result = makeTempo (120.0f);
        // Full levels give the bars their greatest height, which the 25 pixels checked below
        // depend on.
        in.beatLevels.fill (1.0f);
        const auto m = TempoCardModel::compute (in);
        const auto& d = m.display;
        const auto what = nameOf (c.view);

        // The display is inset by 10 pixels on either side and starts 33 below the card's top;
        // only its height differs between the views.
        EXPECT_EQ (d, juce::Rectangle<int> (in.panel.getX() + 10, in.panel.getY() + 33, in.panel.getWidth() - 20, c.displayHeight)) << what;
        EXPECT_EQ (m.bpmRow.getHeight(), c.bpmRowHeight) << what;
        EXPECT_EQ (m.badgeBox.getWidth(), c.badgeSize.x) << what;
        EXPECT_EQ (m.badgeBox.getHeight(), c.badgeSize.y) << what;
        EXPECT_EQ (m.badgeBox.getCentreX(), m.badgeRow.getCentreX()) << what;
        EXPECT_EQ (! m.lowerArea.isEmpty(), c.lowerArea) << what;
        EXPECT_EQ (m.showsBeatMeter, c.beatMeter) << what;
        EXPECT_EQ (m.showsHint, c.hint) << what;

        // An empty row is one the view does not have, so it is let through here; whether it may be
        // missing is checked by the flags above.
        for (const auto& row : { m.hintRow, m.bpmRow, m.badgeRow, m.historyRow, m.choiceRow, m.ringBox, m.bpmTextBox, m.badgeBox })
            EXPECT_TRUE (row.isEmpty() || d.contains (row)) << what << ": " << row.toString() << " outside " << d.toString();

        EXPECT_LE (m.ringBox.getRight(), m.bpmTextBox.getX()) << what << ": the ring sits left of the tempo";
        // The ring and the text are centred as one block, so the space left of the ring must equal
        // the space right of the text. One pixel is allowed for whole-number rounding.
        EXPECT_NEAR (m.ringBox.getX() - m.bpmRow.getX(), m.bpmRow.getRight() - m.bpmTextBox.getRight(), 1) << what << ": the block is centred";
        EXPECT_LE (m.bpmRow.getBottom(), m.badgeRow.getY()) << what;

        // Hidden controls are skipped, since their bounds cannot take a click.
        for (const auto& control : m.controls)
            if (control.shown)
                for (const auto& readout : { m.bpmTextBox, m.ringBox, m.badgeBox })
                    EXPECT_FALSE (control.bounds.intersects (readout)) << what << ": a control covers " << readout.toString();

        if (m.showsBeatMeter)
        {
            EXPECT_NEAR (m.beatBars.front().bounds.getHeight(), 25.0f, 1.0e-4f) << what << ": a full bar";
            EXPECT_LT (m.beatBars.front().bounds.getX(), m.beatBars.back().bounds.getX()) << what;
            EXPECT_LE (m.beatBars.back().bounds.getRight(), static_cast<float> (d.getCentreX())) << what << ": the bars stay at the left";
            EXPECT_LE (m.beatBars.front().bounds.getBottom(), static_cast<float> (d.getBottom())) << what;
        }

        if (! c.lowerArea)
        {
            // Without a lower area there is nowhere to draw the statistics and the notes, so their
            // bounds must be empty before the remaining checks are skipped.
            EXPECT_TRUE (m.countBox.isEmpty() && m.noteCells.front().bounds.isEmpty()) << what;
            continue;
        }

        // Below the display: the two statistics, then eleven note cells in
        // rows of six and five, none overlapping, all inside the area.
        EXPECT_EQ (m.lowerArea.getHeight(), 107);
        EXPECT_EQ (m.countBox.getHeight(), 34);
        EXPECT_EQ (m.countBox.getY(), m.secondBox.getY());
        EXPECT_EQ (m.secondBox.getRight(), m.lowerArea.getRight());
        // Cells 0 to 5 form the first row and cells 6 to 10 the second, so the first and last of
        // the six must share a top edge.
        EXPECT_EQ (m.noteCells[0].bounds.getY(), m.noteCells[5].bounds.getY());
        EXPECT_GT (m.noteCells[6].bounds.getY(), m.noteCells[0].bounds.getBottom());

        // The first row of cells has to clear the statistics above it as well as the other cells,
        // hence the check against the bottom of the count box.
        for (size_t i = 0; i < m.noteCells.size(); ++i)
        {
            EXPECT_TRUE (m.lowerArea.contains (m.noteCells[i].bounds)) << m.noteCells[i].name;
            EXPECT_GE (m.noteCells[i].bounds.getY(), m.countBox.getBottom()) << m.noteCells[i].name;

            for (size_t j = i + 1; j < m.noteCells.size(); ++j)
                EXPECT_FALSE (m.noteCells[i].bounds.intersects (m.noteCells[j].bounds)) << m.noteCells[i].name << " and " << m.noteCells[j].name;
        }
    }
}
} // namespace

//==============================================================================
// The displayed tempo: a lock wins; taps are presented as the notes they
// stand for and quantised; audio tempi are shown as they are.
TEST (DisplayedTempo, TheOneTempoTheCardShows)
{
    struct Case
    {
        const char* what;
        // A rolling average of 0 means there is none, and bpm is used; otherwise the average is
        // shown in its place, as in the second row.
        float bpm, rollingAverage;
        // Two more values may follow the locked tempo: the selected alternate and the adopted half
        // or double. Read together, the rows give the order for audio: lock, alternate, adopted
        // choice, measured tempo. The alternate and the adopted choice need a measured tempo
        // beneath them, the lock does not.
        DisplayedTempo::Settings settings;
        // For taps the subdivision comes first: 240 on eighths is 120, 480 on sixteenths is also
        // 120. With audio the subdivision and the quantising are ignored, so 121.37 passes
        // unchanged although both are set.
        float expected;
    };

    using S = DisplayedTempo::Settings;

    // clang-format off
    const Case cases[] {
        { "audio: as it is",                        121.37f, 0.0f,    S { true,  2, true,  0, false, 0.0f },    121.37f },
        { "audio: the rolling average first",       121.37f, 120.2f,  S { true,  0, false, 0, false, 0.0f },    120.2f },
        { "taps on eighths at 240 show 120",        240.0f,  0.0f,    S { false, 1, false, 0, false, 0.0f },    120.0f },
        { "taps on sixteenths",                     480.0f,  0.0f,    S { false, 2, false, 0, false, 0.0f },    120.0f },
        { "quantised to 0.5: 120.25 is 120.5",      120.25f, 0.0f,    S { false, 0, true,  1, false, 0.0f },    120.5f },
        { "quantised to 0.5: 120.24 is 120.0",      120.24f, 0.0f,    S { false, 0, true,  1, false, 0.0f },    120.0f },
        { "quantised to whole BPM",                 97.6f,   0.0f,    S { false, 0, true,  0, false, 0.0f },    98.0f },
        { "quantised to 0.1",                       97.64f,  0.0f,    S { false, 0, true,  2, false, 0.0f },    97.6f },
        { "an unknown subdivision is quarters",     120.0f,  0.0f,    S { false, 7, false, 0, false, 0.0f },    120.0f },
        { "a lock wins",                            97.6f,   0.0f,    S { false, 1, true,  0, true,  133.5f },  133.5f },
        { "a lock at 0 is no lock",                 97.6f,   0.0f,    S { true,  0, false, 0, true,  0.0f },    97.6f },
        { "no tempo",                               0.0f,    0.0f,    S { false, 0, true,  0, false, 0.0f },    0.0f },
        { "a selected alternate",                   120.0f,  0.0f,    S { true,  0, false, 0, false, 0.0f, 60.0f },        60.0f },
        { "an adopted half",                        120.0f,  0.0f,    S { true,  0, false, 0, false, 0.0f, 0.0f, 60.0f },  60.0f },
        { "the alternate before the adoption",      120.0f,  0.0f,    S { true,  0, false, 0, false, 0.0f, 240.0f, 60.0f }, 240.0f },
        { "a lock before the alternate",            120.0f,  0.0f,    S { true,  0, false, 0, true,  100.0f, 240.0f, 60.0f }, 100.0f },
        { "taps know no alternates",                120.0f,  0.0f,    S { false, 0, false, 0, false, 0.0f, 240.0f, 60.0f }, 120.0f },
        { "an alternate without a tempo: none",     0.0f,    0.0f,    S { true,  0, false, 0, false, 0.0f, 240.0f, 0.0f },  0.0f },
        { "an adopted half without a tempo: none",  0.0f,    0.0f,    S { true,  0, false, 0, false, 0.0f, 0.0f, 60.0f },   0.0f },
        { "a lock without a tempo stays",           0.0f,    0.0f,    S { true,  0, false, 0, true,  100.0f, 0.0f, 60.0f }, 100.0f },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        auto result = makeTempo (c.bpm);
        // Set again from the row's tempo, so that the rows with 0 BPM really stand for a result
        // without a tempo.
        result.hasTempo = c.bpm > 0.0f;
        result.rollingAverageBpm = c.rollingAverage;
        EXPECT_NEAR (DisplayedTempo::getDisplayedTempoBpm (result, c.settings), c.expected, 1.0e-3f) << c.what;
    }

    // These indices are the resolution values used in the table above, so the text offered and the
    // rounding applied have to keep the same order.
    EXPECT_EQ (DisplayedTempo::getQuantizeResolutionText (0), "1");
    EXPECT_EQ (DisplayedTempo::getQuantizeResolutionText (1), "0.5");
    EXPECT_EQ (DisplayedTempo::getQuantizeResolutionText (2), "0.1");
}

TEST (TempoCardModel, TheCopyIconSitsAtTheDisplaysTopRight)
{
    for (auto view : { View::defaultView, View::compact, View::mini })
    {
        auto in = tempoInput (view);
        const auto m = TempoCardModel::compute (in);

        // Compact has no icon to measure, so the checks of place and look below apply to the other
        // two views only.
        if (view == View::compact)
        {
            EXPECT_TRUE (m.copyIcon.isEmpty()) << "no copy icon in Compact";
            continue;
        }

        // Mini has tighter spacing than the default view, in both the distance from the right edge
        // and that from the top.
        const auto margin = view == View::mini ? 10 : 14;
        const auto pad = view == View::mini ? 6 : 8;
        EXPECT_EQ (m.copyIcon.getRight(), m.display.getRight() - margin) << nameOf (view);
        EXPECT_EQ (m.copyIcon.getY(), m.display.getY() + pad) << nameOf (view);
        EXPECT_EQ (m.copyIcon.getWidth(), view == View::mini ? 18 : 24) << nameOf (view);
        EXPECT_EQ (m.copyLook, TempoCardModel::CopyLook::idle);

        for (const auto& control : m.controls)
            if (control.shown)
                EXPECT_FALSE (control.bounds.intersects (m.copyIcon)) << nameOf (view);

        in.copyHovered = true;
        EXPECT_EQ (TempoCardModel::compute (in).copyLook, TempoCardModel::CopyLook::hovered);
        // The pointer is still marked as over the icon, so this also shows that the copied look
        // wins over the hovered one.
        in.copiedRecently = true;
        EXPECT_EQ (TempoCardModel::compute (in).copyLook, TempoCardModel::CopyLook::copied);
    }
}

TEST (TempoCardModel, StatusWordAndColour)
{
    using Status = tonlark::AudioTempoDetectStatus;
    using Colour = TempoCardModel::StatusColour;

    struct TapCase
    {
        const char* what;
        bool hasTempo;
        // Held apart from each other because the word depends on the intervals: at the same 0.90
        // confidence, six intervals read "Good" and seven read "Locked".
        int taps, intervals;
        // Decides between the words once there is a tempo: 0.40 is still "Unstable" and 0.60 is
        // "Good", while "Locked" also needs enough intervals.
        float confidence;
        const char* word;
    };

    // clang-format off
    const TapCase tapCases[] {
        { "before any tap",              false, 0, 0, 0.0f,  "Waiting" },
        { "one tap",                     false, 1, 0, 0.0f,  "Unstable" },
        { "taps that disagree",          true,  4, 3, 0.40f, "Unstable" },
        { "steady enough",               true,  4, 3, 0.60f, "Good" },
        { "steady but only six intervals", true, 7, 6, 0.90f, "Good" },
        { "steady for seven intervals",  true,  8, 7, 0.90f, "Locked" },
    };
    // clang-format on

    for (const auto& c : tapCases)
    {
        tonlark::TempoResult tap;
        tap.hasTempo = c.hasTempo;
        tap.tapCount = c.taps;
        tap.intervalCount = c.intervals;
        tap.confidence = c.confidence;
        tap.bpm = c.hasTempo ? 120.0f : 0.0f;

        auto in = tempoInput (View::defaultView);
        in.source = TempoSource::tap;
        in.tap = tap;
        const auto m = TempoCardModel::compute (in);
        EXPECT_EQ (m.statusText, c.word) << c.what;
        // The colour does not follow the word while tapping; even "Locked" stays neutral.
        EXPECT_EQ (m.statusColour, Colour::neutral) << c.what;
    }

    // Tracking has a colour of its own and the two states in which the detector is still at work
    // share one. The states with nothing under way are neutral.
    const std::pair<Status, Colour> audioCases[] {
        { Status::Tracking, Colour::tracking },
        { Status::Listening, Colour::busy },
        { Status::Evaluating, Colour::busy },
        { Status::WaitingForAudio, Colour::neutral },
        { Status::MusicStopped, Colour::neutral },
        { Status::Idle, Colour::neutral },
    };

    for (const auto& [status, colour] : audioCases)
    {
        auto in = tempoInput (View::defaultView);
        in.source = TempoSource::live;
        in.audio.status = status;
        EXPECT_EQ (TempoCardModel::compute (in).statusColour, colour) << tonlark::getAudioTempoDetectStatusText (status);
    }

    // One tap and no tempo yet asks for another.
    auto in = tempoInput (View::defaultView);
    in.source = TempoSource::tap;
    in.tap.tapCount = 1;
    EXPECT_EQ (TempoCardModel::compute (in).bpmText, "Tap again");
}

// The Half and Double choices: only in the default view while following the
// audio; values are half and double of the reference.
TEST (TempoCardModel, HalfAndDoubleChoices)
{
    struct Case
    {
        const char* what;
        View view;
        TempoSource source;
        // The tempo that is halved and doubled, which need not be the one measured: with Half
        // adopted from 120 it is 60, and the choices read 30 and 120.
        float reference;
        TempoSuggestion adopted;
        const char* half;
        const char* twice;
        // Has a default so that only the last row needs to name it. There the reference is still
        // 120, but with no tempo on show the choices must go all the same.
        float displayed = 120.0f;
    };

    // clang-format off
    const Case cases[] {
        { "Live at 120",                   View::defaultView, TempoSource::live,    120.0f, TempoSuggestion::none,     "60.0 BPM", "240.0 BPM" },
        { "Half adopted: halves of 60",    View::defaultView, TempoSource::live,    60.0f,  TempoSuggestion::halfTime, "30.0 BPM", "120.0 BPM" },
        { "Analyze",                       View::defaultView, TempoSource::analyze, 90.0f,  TempoSuggestion::none,     "45.0 BPM", "180.0 BPM" },
        { "tapping: none",                 View::defaultView, TempoSource::tap,     120.0f, TempoSuggestion::none,     "",         "" },
        { "no tempo: none",                View::defaultView, TempoSource::live,    0.0f,   TempoSuggestion::none,     "",         "" },
        { "Compact: none",                 View::compact,     TempoSource::live,    120.0f, TempoSuggestion::none,     "",         "" },
        { "Mini: none",                    View::mini,        TempoSource::live,    120.0f, TempoSuggestion::none,     "",         "" },
        { "-- BPM on show: none",          View::defaultView, TempoSource::live,    120.0f, TempoSuggestion::none,     "",         "",  0.0f },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        auto in = tempoInput (c.view);
        in.source = c.source;
        in.suggestionReferenceBpm = c.reference;
        in.adoptedSuggestion = c.adopted;
        in.displayedBpm = c.displayed;
        const auto m = TempoCardModel::compute (in);

        EXPECT_EQ (m.halfChoice.value, c.half) << c.what;
        EXPECT_EQ (m.doubleChoice.value, c.twice) << c.what;
        // Empty bounds and an empty text must go together, otherwise a click could land on a
        // choice nobody sees.
        EXPECT_EQ (m.halfChoice.bounds.isEmpty(), juce::String (c.half).isEmpty()) << c.what << ": only what is drawn can be clicked";
        EXPECT_EQ (m.halfChoice.selected, c.adopted == TempoSuggestion::halfTime) << c.what;

        if (! m.halfChoice.bounds.isEmpty())
        {
            EXPECT_TRUE (m.choiceRow.contains (m.halfChoice.bounds.getUnion (m.doubleChoice.bounds))) << c.what;
            EXPECT_FALSE (m.halfChoice.bounds.intersects (m.doubleChoice.bounds)) << c.what;
            // The two centres lie equally far from the row's centre when their sum is twice that
            // centre, which avoids a division and its rounding.
            EXPECT_EQ (m.halfChoice.bounds.getCentreX() + m.doubleChoice.bounds.getCentreX(), 2 * m.choiceRow.getCentreX()) << c.what << ": centred";
        }
    }
}

// The settings panel takes the statistics' place in the default view; its
// controls show only there and while it is open.
TEST (TempoCardModel, SettingsPanel)
{
    for (auto view : { View::defaultView, View::compact, View::mini })
    {
        auto in = tempoInput (view);
        // Set in every view on purpose: Compact and Mini must ignore a panel that was left open in
        // the default view.
        in.settingsExpanded = true;
        in.lowCutOn = true;
        const auto m = TempoCardModel::compute (in);
        const auto what = nameOf (view);
        const auto open = view == View::defaultView;

        EXPECT_EQ (! m.settingsPanel.isEmpty(), open) << what;
        EXPECT_EQ (m.get (Control::settings).on, open) << what;

        for (auto c : { Control::lowCut, Control::lowCutSlider, Control::highCut, Control::highCutSlider, Control::spectralLift, Control::spectralLiftSelector,
                        Control::tempoRange })
            EXPECT_EQ (m.get (c).shown, open) << what << ", control " << static_cast<int> (c);

        EXPECT_EQ (! m.tempoRangeLabel.isEmpty(), open) << what << ": the range's label only with its selector";

        // The remaining checks measure the open panel, which the other views do not have.
        if (! open)
            continue;

        EXPECT_EQ (m.settingsPanel.getY(), m.display.getBottom() + 6);
        EXPECT_EQ (m.settingsPanel.getHeight(), 88);
        EXPECT_EQ (m.settingsRows[0].getHeight(), 22);
        EXPECT_EQ (m.settingsRows[1].getHeight(), 22);
        EXPECT_EQ (m.settingsRows[2].getHeight(), 18);
        // The panel lies where the statistics and notes would be, so these must give up their
        // bounds while it is open.
        EXPECT_TRUE (m.countBox.isEmpty() && m.noteCells.front().bounds.isEmpty()) << "no statistics under the panel";
        EXPECT_EQ (m.lowCutText, "On");
        EXPECT_EQ (m.highCutText, "Off");
        EXPECT_TRUE (m.get (Control::lowCut).on);
        // Shown but not usable: the selector keeps its place in the row when the pitch shift is
        // off, so nothing moves when it is switched on.
        EXPECT_FALSE (m.get (Control::spectralLiftSelector).enabled) << "pitch shift off: its selector is greyed";
        EXPECT_EQ (m.get (Control::lowCutSlider).bounds.getX(), m.settingsRows[0].getX() + 142);
        EXPECT_EQ (m.get (Control::spectralLiftSelector).bounds.getWidth(), 132);

        for (auto c : { Control::lowCut, Control::highCut, Control::spectralLift, Control::tempoRange })
            EXPECT_TRUE (m.settingsPanel.contains (m.get (c).bounds)) << static_cast<int> (c);

        // The tempo range shares the pitch-shift row, right-aligned, its label
        // between the two selectors, touching neither, and stays usable
        // while the pitch shift is off.
        const auto range = m.get (Control::tempoRange);
        const auto pitchShift = m.get (Control::spectralLiftSelector).bounds;
        EXPECT_EQ (range.bounds.getY(), m.settingsRows[2].getY());
        EXPECT_EQ (range.bounds.getHeight(), m.settingsRows[2].getHeight());
        EXPECT_EQ (range.bounds.getRight(), m.settingsRows[2].getRight());
        EXPECT_EQ (range.bounds.getWidth(), 132);
        EXPECT_TRUE (range.enabled);
        EXPECT_GT (m.tempoRangeLabel.getX(), pitchShift.getRight());
        EXPECT_LE (m.tempoRangeLabel.getRight(), range.bounds.getX());
        EXPECT_EQ (m.tempoRangeLabel.getY(), range.bounds.getY());

        // Changes nothing but the switch, so the selector's state can only have followed from it.
        in.spectralLiftOn = true;
        EXPECT_TRUE (TempoCardModel::compute (in).get (Control::spectralLiftSelector).enabled);
    }
}

// The sparkline and the change markers in the history row.
TEST (TempoCardModel, HistoryRow)
{
    auto in = tempoInput (View::defaultView);
    in.source = TempoSource::live;

    // A line needs two points, so a single value must give an empty sparkline and not a lone dot.
    in.historyValues = { 120.0f };
    EXPECT_TRUE (TempoCardModel::compute (in).sparkline.empty()) << "one value draws nothing";

    in.historyValues = { 120.0f, 124.0f, 128.0f };
    // Ages in seconds, drawn from right to left over one minute: 0 lands on the right edge, 30 in
    // the middle, and 60.5 is past the left edge.
    in.markerAges = { 0.0, 30.0, 60.5 };
    const auto m = TempoCardModel::compute (in);
    const auto row = m.historyRow.toFloat();
    ASSERT_EQ (m.sparkline.size(), 3u);
    EXPECT_FLOAT_EQ (m.sparkline.front().x, row.getX());
    // Three values span the full width of the row, the oldest at the left edge and the newest at
    // the right.
    EXPECT_FLOAT_EQ (m.sparkline.back().x, row.getRight());
    // Screen coordinates grow downwards, so the lower tempo has the larger y.
    EXPECT_GT (m.sparkline.front().y, m.sparkline.back().y) << "a rising tempo rises";
    EXPECT_GE (m.sparkline.front().y, row.getY());
    EXPECT_LE (m.sparkline.front().y, row.getBottom());

    ASSERT_EQ (m.markerXs.size(), 2u) << "a marker older than a minute is not drawn";
    // Markers are put on whole pixels, unlike the points of the sparkline, so the expected
    // positions are rounded too.
    EXPECT_FLOAT_EQ (m.markerXs[0], std::round (row.getRight()));
    EXPECT_FLOAT_EQ (m.markerXs[1], std::round (row.getCentreX()));

    // The ages are still in the input, so it is the source that hides the markers.
    in.source = TempoSource::tap;
    EXPECT_TRUE (TempoCardModel::compute (in).markerXs.empty()) << "taps have no markers";

    in.source = TempoSource::live;
    // The message uses the hint's place, so the two may not be shown together; the pill is centred
    // in the same row.
    in.changeMessage = "Tempo Change: 120.0 -> 128.3 BPM";
    const auto withMessage = TempoCardModel::compute (in);
    EXPECT_FALSE (withMessage.showsHint) << "the message takes the hint's row";
    EXPECT_EQ (withMessage.changeMessagePill.getWidth(), 226);
    EXPECT_EQ (withMessage.changeMessagePill.getCentreX(), withMessage.hintRow.getCentreX());
}

// What a new snapshot repaints of the tempo card: only the part that drew
// something new.
TEST (TempoCardModel, RepaintsOnlyWhatChanged)
{
    auto in = tempoInput (View::defaultView);
    in.source = TempoSource::live;
    in.audio.status = tonlark::AudioTempoDetectStatus::Tracking;
    in.audio.analyzedBeatCount = 12;
    in.displayedBpm = 120.0f;
    in.beatLevels.fill (0.5f);
    // The reference for every row: each changed model is compared with this one, and most of the
    // expected areas are taken from its rectangles.
    const auto before = TempoCardModel::compute (in);
    // The tempo's row is repainted over the full width of the display and one pixel further down
    // than its own bounds; trimming by -1 makes the rectangle taller.
    const auto bpmRow = before.bpmRow.withX (before.display.getX()).withWidth (before.display.getWidth()).withTrimmedBottom (-1);

    struct Case
    {
        const char* what;
        // Changes one thing in a copy of the input, so the area reported can be traced to that
        // alone.
        std::function<void (TempoCardModel::Input&)> change;
        juce::Rectangle<int> expected;
    };

    // The areas follow from what is drawn where. A new tempo also changes the note lengths, so it
    // adds the lower area; a new beat count repaints both statistics as one box; the flash glows
    // beyond the display and needs the whole card.
    const Case cases[] {
        { "nothing", [] (auto&) {}, {} },
        { "a tempo finer than a drawn digit and the notes' six digits", [] (auto& i)
          { i.displayedBpm = 120.000001f; },
          {} },
        { "the bars sink", [] (auto& i)
          { i.beatLevels.fill (0.455f); },
          before.getBeatMeterArea() },
        { "the confidence ring", [] (auto& i)
          { i.confidence = 0.5f; },
          bpmRow },
        { "the status", [] (auto& i)
          { i.audio.status = tonlark::AudioTempoDetectStatus::Listening; },
          before.badgeBox },
        { "the beat count", [] (auto& i)
          { i.audio.analyzedBeatCount = 13; },
          before.countBox.getUnion (before.secondBox) },
        { "the tempo: its row and the note lengths", [] (auto& i)
          { i.displayedBpm = 121.0f; },
          bpmRow.getUnion (before.lowerArea) },
        { "a tap's pulse lights the display", [] (auto& i)
          { i.tapPulseAlpha = 0.5f; },
          before.getReadoutArea() },
        { "the beat flash glows over the card", [] (auto& i)
          { i.flashAlpha = 1.0f; },
          before.panel },
    };

    for (const auto& c : cases)
    {
        auto changed = in;
        c.change (changed);
        const auto after = TempoCardModel::compute (changed);
        // The newer model is asked and the older one passed in. An empty area means that nothing
        // needs painting.
        EXPECT_EQ (after.getChangedReadoutArea (before), c.expected) << c.what;
        // None of these changes may move or switch a control, so the buttons need no update when
        // only the readout is new.
        EXPECT_TRUE (after.hasSameControlsAs (before)) << c.what;
        // Equality and the repaint area must agree. Something drawn that differs between the
        // models but is left out of the area would stay stale on the screen, and this line catches
        // it for the changes in the table.
        EXPECT_EQ (after == before, c.expected.isEmpty()) << c.what;
    }
}
