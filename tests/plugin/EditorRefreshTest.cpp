// The 30 Hz refresh: it pulls the newest snapshot, follows preferences and
// processor state that change without one, and repaints only the cards whose
// contents changed.
#include "EditorTestFixtures.h"
#include "plugin/editor/shared/EditorStyle.h"

#include <gtest/gtest.h>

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
