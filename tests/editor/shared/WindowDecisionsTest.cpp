// The window as a musician uses it: the reference field, the screen, the
// keyboard and readings that must not go stale. Each decision is a small
// window-free piece; these tables drive it without a display.
#include "plugin/editor/shared/layout/EditorLayout.h"
#include "plugin/editor/tuner/GuidedTuner.h"
#include "plugin/editor/shared/KeyboardNavigation.h"
#include "plugin/editor/tempo/readout/TempoBeatCount.h"
#include "plugin/editor/tempo/TempoCardModel.h"
#include "plugin/editor/tuner/TunerCardModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Layout = TonlarkEditorLayout;
using View = Layout::EditorView;
using SectionId = Layout::SectionId;
using Status = tonlark::AudioTempoDetectStatus;

Layout makeLayout (View view)
{
    Layout layout;
    layout.miniLayout = view == View::mini ? 1 : 0;
    layout.compactModeEnabled = view == View::compact;
    return layout;
}

tonlark::AudioTempoDetectResult detected (Status status, float bpm, int accepted)
{
    tonlark::AudioTempoDetectResult audio;
    audio.status = status;
    audio.result.hasTempo = bpm > 0.0f;
    audio.result.bpm = bpm;
    audio.acceptedBeatCount = accepted;
    return audio;
}

tonlark::PitchResult reading (float hz)
{
    tonlark::PitchResult pitch;
    pitch.hasPitch = true;
    pitch.frequencyHz = hz;
    pitch.confidence = 0.6f;
    pitch.midiNote = static_cast<int> (std::lround (69.0 + 12.0 * std::log2 (hz / 440.0)));
    return pitch;
}
} // namespace

//==============================================================================
// A cleared or mistyped reference field keeps the pitch there was; a number
// out of range is clamped.
TEST (ReferencePitchEntry, UnreadableEntriesKeepTheLastGoodPitch)
{
    struct Case
    {
        const char* typed;
        float lastGood, expected;
    };

    const Case cases[] {
        { "445", 440.0f, 445.0f },
        { "445 Hz", 440.0f, 445.0f },
        { " 441.26Hz ", 440.0f, 441.26f },
        { "1000", 440.0f, 450.0f },
        { "0", 440.0f, 430.0f },
        { "429.95", 440.0f, 430.0f },
        { "", 440.0f, 440.0f },
        { "   ", 442.0f, 442.0f },
        { "Hz", 440.0f, 440.0f },
        { ".", 440.0f, 440.0f },
        { "abc", 441.0f, 441.0f },
        { "4.4.0", 440.0f, 440.0f },
        { "44a0", 440.0f, 440.0f },
        { ".5", 440.0f, 430.0f },
        { "440.", 432.0f, 440.0f },
        { "441,5", 440.0f, 441.5f },
        { "441,5 Hz", 440.0f, 441.5f },
        { "4,4,1", 440.0f, 440.0f },
        { "441,5.2", 440.0f, 440.0f },
        { ",", 443.0f, 443.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (TunerCardModel::readReferencePitchEntry (c.typed, c.lastGood), c.expected, 1.0e-3f) << "\"" << c.typed << "\"";
}

//==============================================================================
// "Beats Analyzed" counts on steadily: by the beats of the tempo on show,
// never jumping with the detector's own figure, from zero in each listening
// period.
TEST (TempoBeatCount, CountsTheBeatsOfTheCurrentTempoSteadily)
{
    TempoBeatCount count;
    auto t = 0.0;
    auto previous = 0;
    auto step = [&] (const tonlark::AudioTempoDetectResult& audio, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            t += 1.0 / 30.0;
            count.update (audio, t);
            EXPECT_GE (count.getCount(), previous) << "at " << t << " s the count went back";
            EXPECT_LE (count.getCount(), previous + 1) << "at " << t << " s the count jumped";
            previous = count.getCount();
        }
    };

    step (detected (Status::Listening, 0.0f, 0), 30);
    EXPECT_EQ (count.getCount(), 0) << "no tempo, no beats heard";

    for (int heard = 1; heard <= 3; ++heard)
        step (detected (Status::Listening, 0.0f, heard), 5);

    EXPECT_EQ (count.getCount(), 3) << "the beats heard count before a tempo is found";

    // The detector's result switches between its measured pulses (few) and
    // its periodicity tempo; the accepted count lags. The count runs on at
    // 120 BPM: two beats a second.
    for (int second = 0; second < 10; ++second)
    {
        step (detected (Status::Tracking, 120.0f, 3 + second), 15);
        step (detected (Status::Listening, 121.0f, 3 + second), 15);
    }

    EXPECT_NEAR (count.getCount(), 23, 1) << "3 heard, then ten seconds at about 120 BPM";

    // A new tempo is found: the count goes on at the new rate, no jump.
    step (detected (Status::Tracking, 180.0f, 14), 60);
    EXPECT_NEAR (count.getCount(), 29, 1);

    // The host stops (Analyze): the count stays.
    const auto atStop = count.getCount();
    step (detected (Status::WaitingForPlayback, 180.0f, 14), 30);
    EXPECT_EQ (count.getCount(), atStop);

    // A new listening period starts from zero.
    count.update (detected (Status::Listening, 0.0f, 0), t += 1.0 / 30.0);
    EXPECT_EQ (count.getCount(), 0);

    count.update (detected (Status::Tracking, 120.0f, 5), t += 1.0 / 30.0);
    count.reset();
    EXPECT_EQ (count.getCount(), 0) << "Reset";
}

TEST (TempoBeatCount, AStalledWindowAddsAtMostASecond)
{
    TempoBeatCount count;
    count.update (detected (Status::Tracking, 120.0f, 0), 0.0);
    count.update (detected (Status::Tracking, 120.0f, 0), 30.0);
    EXPECT_EQ (count.getCount(), 2);
}

// The music stops and its tempo is held: the count stays with it, also while
// new music has no tempo of its own yet (the engine's own count restarted);
// the new music's tempo counts from zero.
TEST (TempoBeatCount, AHeldTempoKeepsItsCount)
{
    TempoBeatCount count;
    auto t = 0.0;
    const auto run = [&] (tonlark::AudioTempoDetectResult audio, bool held, double seconds)
    {
        audio.tempoHeld = held;

        for (const auto end = t + seconds; t < end; t += 1.0 / 30.0)
            count.update (audio, t);
    };

    run (detected (Status::Tracking, 120.0f, 0), false, 10.0);
    const auto played = count.getCount();
    EXPECT_NEAR (played, 20, 1);

    run (detected (Status::MusicStopped, 120.0f, 18), true, 5.0);
    EXPECT_EQ (count.getCount(), played) << "stopped";
    run (detected (Status::Listening, 120.0f, 0), true, 1.0);
    EXPECT_EQ (count.getCount(), played) << "new music, no tempo of its own yet";
    run (detected (Status::Tracking, 100.0f, 2), false, 3.0);
    EXPECT_NEAR (count.getCount(), 5, 1) << "the new music's tempo counts from zero";
}

//==============================================================================
// Where no host transport can play (the standalone application), Analyze
// listens as Live does, and the badge says what it waits for.
TEST (TempoCardModel, AnalyzeSaysWhatItWaitsFor)
{
    struct Case
    {
        const char* what;
        bool transportCanPlay, hostPlaying;
        Status status;
        const char* badge;
    };

    const Case cases[] {
        { "in a host, stopped", true, false, Status::WaitingForPlayback, "Waiting" },
        { "in a host, stopped, old status", true, false, Status::Tracking, "Waiting" },
        { "in a host, playing", true, true, Status::Tracking, "Tracking" },
        { "standalone, silence", false, false, Status::WaitingForAudio, "Waiting for Audio" },
        { "standalone, playing drums", false, false, Status::Listening, "Listening" },
        { "standalone, tracking", false, false, Status::Tracking, "Tracking" },
    };

    for (const auto& c : cases)
    {
        const auto layout = makeLayout (View::defaultView);
        TempoCardModel::Input in;
        in.panel = layout.getSectionPanelBounds (SectionId::tempo);
        in.source = TempoSource::analyze;
        in.hostTransportCanPlay = c.transportCanPlay;
        in.hostPlaying = c.hostPlaying;
        in.audio.status = c.status;
        EXPECT_EQ (TempoCardModel::compute (in).statusText, c.badge) << c.what;
    }
}

//==============================================================================
// The window on the screen: a UI scale that does not fit is not offered and,
// stored, is shrunk; collapsing any card shrinks the window.
TEST (EditorLayout, ScalesThatDoNotFitTheScreenAreShrunkAndNotOffered)
{
    struct Case
    {
        const char* what;
        View view;
        int percent;
        Layout::ContentSize room;
        bool fits;
    };

    // 1280 x 1024 less the application's frame (2 x 28).
    const Layout::ContentSize screen { 1278, 996 };

    const Case cases[] {
        { "Default 150 %", View::defaultView, 150, screen, true },
        { "Default 175 %", View::defaultView, 175, screen, false },
        { "Default 200 %", View::defaultView, 200, screen, false },
        { "Compact 200 %", View::compact, 200, screen, true },
        { "Mini 200 %", View::mini, 200, screen, true },
        { "Default 100 % on a small screen", View::defaultView, 100, { 1000, 600 }, false },
        { "screen unknown", View::defaultView, 200, {}, true },
    };

    for (const auto& c : cases)
    {
        auto layout = makeLayout (c.view);
        layout.uiScalePercent[c.view == View::mini ? 1 : 0] = c.percent;
        layout.screenRoom = c.room;

        EXPECT_EQ (layout.doesUiScaleFitScreen (c.percent), c.fits) << c.what;

        const auto size = layout.getCurrentContentSize();
        const auto unfitted = layout.getUnfittedContentSize (c.view == View::mini, c.percent);

        if (c.room.width > 0)
        {
            EXPECT_LE (size.width, c.room.width) << c.what << ": the whole window is on the screen";
            EXPECT_LE (size.height, c.room.height) << c.what;
        }

        if (c.fits)
        {
            EXPECT_EQ (size, unfitted) << c.what << ": a scale that fits is kept";
        }
        else
        {
            // Shrunk whole: the design keeps its shape, so nothing is cut off
            // and no band is left over.
            EXPECT_NEAR (static_cast<double> (size.width) / size.height, static_cast<double> (unfitted.width) / unfitted.height, 0.01) << c.what;
            EXPECT_TRUE (size.width == c.room.width || size.height == c.room.height) << c.what << ": as large as the screen allows";
        }
    }
}

TEST (EditorLayout, AWindowIsKeptOnTheScreenItIsOn)
{
    const juce::Rectangle<int> screen { 0, 0, 1280, 1024 };
    const juce::Rectangle<int> secondScreen { 1280, 0, 1920, 1080 };

    struct Case
    {
        const char* what;
        juce::Rectangle<int> window, area, expected;
    };

    const Case cases[] {
        { "inside stays", { 100, 100, 602, 659 }, screen, { 100, 100, 602, 659 } },
        { "grown past the bottom moves up", { 100, 500, 949, 1024 }, screen, { 100, 0, 949, 1024 } },
        { "grown past the right moves left", { 900, 10, 602, 659 }, screen, { 678, 10, 602, 659 } },
        { "above the top comes down", { 100, -40, 602, 659 }, screen, { 100, 0, 602, 659 } },
        { "taller than the screen keeps its top on it", { 100, 300, 602, 1300 }, screen, { 100, 0, 602, 1300 } },
        { "on the second screen stays there", { 2900, 600, 602, 659 }, secondScreen, { 2598, 421, 602, 659 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Layout::keepOnScreen (c.window, c.area), c.expected) << c.what;
}

TEST (EditorLayout, CollapsingAnyCardShrinksTheWindow)
{
    for (auto view : { View::defaultView, View::compact, View::mini })
    {
        for (auto percent : { 75, 100, 200 })
        {
            auto layout = makeLayout (view);
            layout.uiScalePercent[view == View::mini ? 1 : 0] = percent;
            auto previous = layout.getCurrentContentSize();

            // Collapse the cards one by one, in every order's first step too.
            for (auto id : { SectionId::tempo, SectionId::pitch, SectionId::inputHost })
            {
                layout.setSectionExpandedBit (id, false);
                const auto size = layout.getCurrentContentSize();
                const auto minimum = layout.getCurrentMinimumContentSize();
                EXPECT_LT (size.height, previous.height) << "view " << static_cast<int> (view) << " at " << percent << " %: collapsing card " << static_cast<int> (id);
                EXPECT_LE (minimum.height, size.height);

                // No empty bands: the design fills the window's height.
                const auto mapping = layout.getDesignMapping (size.width, size.height);
                EXPECT_NEAR (mapping.offsetY, 0.0f, 1.0f);
                previous = size;
            }
        }
    }
}

//==============================================================================
// Tab and Shift+Tab go in reading order; a control a few units higher than
// its neighbours stays in their row.
TEST (KeyboardNavigation, ReadingOrder)
{
    struct Case
    {
        const char* what;
        std::vector<juce::Rectangle<int>> bounds;
        std::vector<int> expected;
    };

    const Case cases[] {
        { "one row, shuffled", { { 200, 10, 60, 20 }, { 10, 10, 60, 20 }, { 100, 10, 60, 20 } }, { 1, 2, 0 } },
        { "a taller reset button stays in the field's row", { { 124, 8, 24, 24 }, { 36, 11, 84, 18 }, { 0, 11, 48, 18 } }, { 2, 1, 0 } },
        { "rows top down", { { 300, 100, 50, 17 }, { 10, 60, 64, 22 }, { 100, 60, 64, 22 }, { 10, 100, 50, 17 } }, { 1, 2, 3, 0 } },
        { "the header above the card", { { 516, 20, 70, 22 }, { 30, 80, 90, 18 } }, { 0, 1 } },
        { "nothing", {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KeyboardNavigation::getReadingOrder (c.bounds), c.expected) << c.what;
}

TEST (KeyboardNavigation, WhatAKeyDoesToTheFocusedControl)
{
    using Kind = KeyboardNavigation::ControlKind;
    using Action = KeyboardNavigation::KeyAction;

    struct Case
    {
        int key;
        Kind kind;
        Action expected;
    };

    const Case cases[] {
        { ' ', Kind::button, Action::press },
        { 13, Kind::button, Action::press },
        { 't', Kind::button, Action::none },
        { 9, Kind::button, Action::none },
        { ' ', Kind::comboBox, Action::openList },
        { 13, Kind::comboBox, Action::openList },
        { ' ', Kind::textField, Action::none },
        { 13, Kind::textField, Action::none },
        { ' ', Kind::slider, Action::none },
        { 13, Kind::other, Action::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KeyboardNavigation::getKeyAction (c.key, c.kind), c.expected) << "key " << c.key << ", kind " << static_cast<int> (c.kind);
}

//==============================================================================
// The note name shown belongs to the frequency shown: right after the tuner
// moved on from a tuned string to the next, the string still sounding keeps
// its own name.
TEST (GuidedTuner, TheNoteShownBelongsToTheFrequencyShown)
{
    constexpr float lowE = 41.2034f; // E1, a bass's lowest string
    constexpr float stringA = 55.0f; // A1

    GuidedTuner bass;
    bass.setInstrument (tonlark::TunerMode::Bass, 1);
    ASSERT_TRUE (bass.isGuided());

    for (int tick = 0; tick <= 40; ++tick)
        bass.update (reading (lowE), tick / 30.0, 1.0 / 30.0);

    ASSERT_TRUE (bass.isStringTuned (0)) << "E held in tune for a second";
    ASSERT_EQ (bass.getGuidedStringIndex(), 1) << "the tuner moved on to A";

    // Every frame while E still sounds (the hold after a move keeps A
    // current) names E, with E's cents.
    for (int tick = 41; tick <= 55; ++tick)
    {
        bass.update (reading (lowE), tick / 30.0, 1.0 / 30.0);
        EXPECT_EQ (bass.getDisplayedNoteText (reading (lowE)), "E") << "tick " << tick;
        EXPECT_NEAR (bass.getDisplayedCents (reading (lowE)), 0.0f, 0.5f) << "tick " << tick;
        EXPECT_NEAR (bass.getDisplayedTunerCents(), 0.0f, 0.5f) << "tick " << tick << ": no -50 under the E";
    }

    // The A string played: A, with the A string's cents.
    const auto flatA = stringA * std::pow (2.0f, -10.0f / 1200.0f);

    for (int tick = 56; tick <= 70; ++tick)
        bass.update (reading (flatA), tick / 30.0, 1.0 / 30.0);

    EXPECT_EQ (bass.getGuidedStringIndex(), 1);
    EXPECT_EQ (bass.getDisplayedNoteText (reading (flatA)), "A");
    EXPECT_NEAR (bass.getDisplayedCents (reading (flatA)), -10.0f, 0.5f);
}
