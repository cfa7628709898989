// The 30 Hz refresh: it pulls the newest snapshot, follows preferences and
// processor state that change without one, and repaints only the cards whose
// contents changed.
#include "EditorTestFixtures.h"
#include "TestHostWindow.h"
#include "plugin/editor/shared/look/EditorStyle.h"

#include <gtest/gtest.h>

#include <functional>

using namespace EditorTestSupport;

TEST_F (EditorRefresh, NothingNewRepaintsNothing)
{
    publishSilence();
    editor->refreshFromProcessor();

    const auto idle = editor->refreshFromProcessor();
    EXPECT_FALSE (idle.newSnapshot);
    EXPECT_FALSE (idle.hostChanged || idle.tunerChanged || idle.tempoChanged);

    // A new snapshot that shows the same as before repaints nothing either.
    publishSilence();
    const auto same = editor->refreshFromProcessor();
    EXPECT_TRUE (same.newSnapshot);
    EXPECT_FALSE (same.hostChanged || same.tunerChanged || same.tempoChanged);
}

TEST_F (EditorRefresh, ASnapshotWithAPitchReachesTheTunerCard)
{
    playToneUntilPitched();
    ASSERT_TRUE (editor->getLatestState().pitch.hasPitch);
    EXPECT_TRUE (lastRefresh.tunerChanged);
    EXPECT_EQ (editor->getHostCard().getModel().meter.markerColour, TonlarkPalette::accentColour)
        << "the tone's correlation (+1, the same on both channels) reached the host card too";
    EXPECT_EQ (editor->getTunerCard().getModel().noteText, "A");
    EXPECT_NEAR (editor->getTunerCard().getModel().frequencyText.getFloatValue(), 440.0f, 0.1f);
}

TEST_F (EditorRefresh, FollowsPreferencesAndMuteChangedElsewhere)
{
    publishSilence();
    editor->refreshFromProcessor();

    // As when a host restores a state, or the mute is switched by another
    // editor: no snapshot is needed for the window to follow.
    processor.setTunerMuteEnabled (true);
    auto result = editor->refreshFromProcessor();
    EXPECT_TRUE (result.tunerChanged);
    EXPECT_FALSE (result.tempoChanged);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (editor->findChildControl ("Mute"))->getToggleState());

    processor.setTempoFlashEnabledPreference (true);
    result = editor->refreshFromProcessor();
    EXPECT_TRUE (result.tempoChanged);
    EXPECT_FALSE (result.tunerChanged);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (editor->findChildControl ("Flash"))->getToggleState());

    editor->registerTempoTapFromUi();
    processor.setTempoTapSubdivisionPreference (1);
    editor->refreshFromProcessor();
    EXPECT_TRUE (editor->getTempoCard().getModel().get (TempoCardModel::Control::eighthNotes).on);
    EXPECT_FALSE (editor->getTempoCard().getModel().get (TempoCardModel::Control::quarterNotes).on);
}

//==============================================================================
// A card repaints when what it draws changes, and not for changes finer than
// what it draws.
TEST_F (EditorShell, CardsRepaintOnlyWhenWhatTheyDrawChanges)
{
    auto editor = makeEditor();

    struct Step
    {
        const char* what;
        int hostFrame;
        double hostBpm;
        float frequencyHz, bpm;
        bool host, tuner, tempo;
    };

    // clang-format off
    const Step steps[] {
        { "the first snapshot",                 2, 120.001, 440.001f, 120.01f, true,  true,  true },
        { "finer than a drawn digit",           2, 120.004, 440.002f, 120.01f, false, false, false },
        { "the host's SMPTE frame",             3, 120.004, 440.002f, 120.01f, true,  false, false },
        { "the frequency's digit",              3, 120.004, 440.05f,  120.01f, false, true,  false },
        { "the tempo (the note lengths show six digits)", 3, 120.004, 440.05f, 120.04f, false, false, true },
    };
    // clang-format on

    tonlark::AnalysisState state;
    state.pitch.hasPitch = true;
    state.pitch.midiNote = 69;
    state.pitch.confidence = 0.9f;
    state.audioTempoDetect.result.hasTempo = true;
    state.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::Tracking;
    state.hostTransport.hasPosition = true;
    state.hostTransport.isPlaying = true;
    state.hostTransport.hasSmpte = true;
    state.hostTransport.hasBpm = true;
    auto t = 0.0;

    for (const auto& step : steps)
    {
        state.hostTransport.smpteFrames = step.hostFrame;
        state.hostTransport.bpm = step.hostBpm;
        state.pitch.frequencyHz = step.frequencyHz;
        state.audioTempoDetect.result.bpm = step.bpm;

        // Several ticks, so the smoothed cents have settled before the next step.
        const auto host = editor->getHostCard().refresh (&state);
        const auto tuner = editor->getTunerCard().refresh (&state, t += 1.0 / 30.0);
        const auto tempo = editor->getTempoCard().refresh (&state);

        EXPECT_EQ (host, step.host) << step.what;
        EXPECT_EQ (tuner, step.tuner) << step.what;
        EXPECT_EQ (tempo, step.tempo) << step.what;

        for (int settle = 0; settle < 30; ++settle)
            editor->getTunerCard().refresh (&state, t += 1.0 / 30.0);
    }
}

//==============================================================================

// A window that cannot be seen costs nothing: hosts hide a closed plug-in
// window and keep its editor (Ardour does, without JUCE hearing of it). The
// refresh stops while hidden and starts again as soon as the window shows.
TEST_F (EditorRefresh, AHiddenWindowDoesNoRefreshWork)
{
    struct Case
    {
        const char* what;
        std::function<void (Editor&)> hide, show;
    };

    // clang-format off
    const Case cases[] {
        { "the editor hidden", [] (Editor& e) { e.setVisible (false); }, [] (Editor& e) { e.setVisible (true); } },
        { "its window hidden by the host, the editor unaware",
          [] (Editor& e) { e.getPeer()->setVisible (false); }, [] (Editor& e) { e.getPeer()->setVisible (true); } },
    };
    // clang-format on

    const auto refreshesDuring = [this] (int milliseconds)
    {
        const auto before = editor->getTimerRefreshCount();
        runMessageLoop (milliseconds);
        return editor->getTimerRefreshCount() - before;
    };

    // A 440 Hz tone whose snapshots wait in the processor for the editor.
    const auto playToneLeftForTheEditor = [this]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        for (int block = 0; block < 150; ++block)
        {
            for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * static_cast<float> (std::sin (phase)));

            processor.processBlock (buffer, midi);
            juce::Thread::sleep (2);
        }
    };

    const auto waitUntilRunning = [this]
    {
        for (int i = 0; i < 100 && ! editor->isRefreshRunning(); ++i)
            runMessageLoop (10);

        return editor->isRefreshRunning();
    };

    carryOnAfterXErrors();
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    ASSERT_TRUE (waitUntilRunning()) << "a window on the screen refreshes";

    for (const auto& c : cases)
    {
        EXPECT_GE (refreshesDuring (500), 5) << c.what << ": shown, it refreshes";

        c.hide (*editor);
        runMessageLoop (Editor::hiddenCheckIntervalMs * 2); // the hidden window noticed
        EXPECT_FALSE (editor->isRefreshRunning()) << c.what;
        EXPECT_EQ (refreshesDuring (1000), 0) << c.what << ": hidden, no refresh at all";

        // What the processor published while hidden shows as soon as the
        // window is back.
        playToneLeftForTheEditor();
        c.show (*editor);
        EXPECT_TRUE (waitUntilRunning()) << c.what << ": shown again, it refreshes again";
        EXPECT_TRUE (editor->getLatestState().pitch.hasPitch) << c.what;
        publishSilence (40);
        runMessageLoop (100);
    }

    editor->removeFromDesktop();
}

// As a host closes its plug-in window: the host's window around the editor
// is hidden, and JUCE is not told.
TEST_F (EditorRefresh, EmbeddedInAHostWindowThatIsHiddenItDoesNoRefreshWork)
{
    TestHostWindow host;
    ASSERT_TRUE (host.isOpen());
    editor->addToDesktop (0, host.getNativeHandle());
    editor->setVisible (true);

    const auto refreshesDuring = [this] (int milliseconds)
    {
        const auto before = editor->getTimerRefreshCount();
        runMessageLoop (milliseconds);
        return editor->getTimerRefreshCount() - before;
    };

    for (int round = 0; round < 2; ++round)
    {
        runMessageLoop (Editor::hiddenCheckIntervalMs * 2);
        EXPECT_TRUE (editor->isRefreshRunning()) << "round " << round;
        EXPECT_GE (refreshesDuring (500), 5) << "round " << round << ": shown, it refreshes";

        host.hide();
        runMessageLoop (Editor::hiddenCheckIntervalMs * 2);
        EXPECT_FALSE (editor->isRefreshRunning()) << "round " << round;
        EXPECT_EQ (refreshesDuring (1000), 0) << "round " << round << ": the host's window hidden, no refresh at all";
        host.show();
    }

    editor->removeFromDesktop();
}
