// The editor window under a virtual display: restoring preferences, view and
// focus switches, window sizing, section alpha, the tempo buttons and what
// the rendered window looks like.
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/editor/EditorStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cmath>
#include <memory>

// JUCE is built without modal loops, so runDispatchLoopUntil is not there;
// this is the function it is built on.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Editor = TonlarkAudioProcessorEditor;
using View = Editor::EditorView;
using Focus = Editor::EditorDisplayMode;
using SectionId = Editor::SectionId;

// Delivers queued messages (callAsync and friends) for a little while.
void runMessageLoop (int milliseconds = 30)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::Point<int> sizeOf (const juce::Component& c)
{
    return { c.getWidth(), c.getHeight() };
}

class EditorShell : public ::testing::Test
{
protected:
    std::unique_ptr<Editor> makeEditor() { return std::make_unique<Editor> (processor); }

    TonlarkAudioProcessor processor;
};

TEST_F (EditorShell, ConstructionRestoresTheStoredEditorSettings)
{
    processor.setCompactModePreference (true);
    processor.setEditorDisplayModePreference (2);
    processor.setEditorUiScalePreference (false, 150);
    processor.setSectionExpansionPreference (12);
    processor.setAlwaysOnTopPreference (true);
    processor.setCorrelationMeterPreference (false);

    auto editor = makeEditor();

    EXPECT_EQ (editor->getCurrentEditorView(), View::compact);
    EXPECT_EQ (editor->getEditorDisplayMode(), Focus::tempo);
    EXPECT_TRUE (editor->isTempoDisplayMode());
    EXPECT_EQ (editor->getUiScaleForMode (false), 150);
    EXPECT_EQ (editor->getSectionExpansionMask(), 4);
    EXPECT_FALSE (editor->isCorrelationMeterVisible());
    EXPECT_TRUE (editor->isAlwaysOnTopEnabled());
    EXPECT_TRUE (editor->isAlwaysOnTop());

    // Compact tempo focus, tempo card expanded: 228 design units at 150 %;
    // the Compact minimum height gives way to what is shown.
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (900, 342));
    EXPECT_EQ (editor->getRequestedContentSize(), (Editor::ContentSize { 900, 342 }));
}

TEST_F (EditorShell, StoredMiniViewOpensInMini)
{
    processor.setMiniModePreference (true);
    processor.setEditorUiScalePreference (true, 200);

    auto editor = makeEditor();
    EXPECT_EQ (editor->getCurrentEditorView(), View::mini);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (720, 630));
}

TEST_F (EditorShell, AlwaysOnTopReachesTheWindowThatHostsTheEditor)
{
    // The window is created after the editor and takes the stored state when
    // the editor moves into it. (Not put on the desktop: a bare X server has no
    // window manager to keep windows on top.)
    processor.setAlwaysOnTopPreference (true);
    auto editor = makeEditor();

    juce::Component window;
    window.addAndMakeVisible (editor.get());
    EXPECT_TRUE (window.isAlwaysOnTop());

    editor->toggleAlwaysOnTop();
    EXPECT_FALSE (window.isAlwaysOnTop());
    EXPECT_FALSE (processor.getAlwaysOnTopPreference());

    window.removeChildComponent (editor.get());
}

TEST_F (EditorShell, EnteringMiniWaitsForTheMessageLoop)
{
    auto editor = makeEditor();
    ASSERT_EQ (sizeOf (*editor), juce::Point<int> (600, 631));

    editor->setCurrentEditorView (View::mini);
    EXPECT_EQ (editor->getCurrentEditorView(), View::defaultView);
    EXPECT_FALSE (processor.getMiniModePreference());

    runMessageLoop();

    EXPECT_EQ (editor->getCurrentEditorView(), View::mini);
    EXPECT_TRUE (processor.getMiniModePreference());
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (360, 315));
    EXPECT_FALSE (editor->isMiniTransitionPending());
}

TEST_F (EditorShell, ClosingBeforeTheMiniSwitchRunsLeavesNothingBehind)
{
    auto editor = makeEditor();
    editor->setCurrentEditorView (View::mini);
    editor.reset();

    runMessageLoop();

    EXPECT_FALSE (processor.getMiniModePreference());
}

TEST_F (EditorShell, CompactLeavesMiniAtOnce)
{
    processor.setMiniModePreference (true);
    auto editor = makeEditor();

    editor->setCurrentEditorView (View::compact);

    EXPECT_EQ (editor->getCurrentEditorView(), View::compact);
    EXPECT_FALSE (processor.getMiniModePreference());
    EXPECT_TRUE (processor.getCompactModePreference());
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (600, 394));
}

TEST_F (EditorShell, FocusModeResizesToTheNewDesignHeight)
{
    processor.setEditorUiScalePreference (false, 200);
    auto editor = makeEditor();
    ASSERT_EQ (sizeOf (*editor), juce::Point<int> (1200, 1262));

    editor->setEditorDisplayMode (Focus::tuner);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (1200, 516));
    EXPECT_EQ (processor.getEditorDisplayModePreference(), 1);

    editor->setEditorDisplayMode (Focus::tempo);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (1200, 726));
    EXPECT_EQ (processor.getEditorDisplayModePreference(), 2);
}

TEST_F (EditorShell, UiScaleChangesOnlyForPresets)
{
    auto editor = makeEditor();

    editor->setUiScaleForCurrentMode (110);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (600, 631));
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 100);

    editor->setUiScaleForCurrentMode (125);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (750, 789));
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 125);
    EXPECT_EQ (processor.getEditorUiScalePreference (true), 100);
}

TEST_F (EditorShell, CollapsingASectionStoresTheMaskAndShrinksTheWindow)
{
    processor.setEditorUiScalePreference (false, 200);
    auto editor = makeEditor();

    editor->setSectionExpanded (SectionId::tempo, false);

    EXPECT_EQ (processor.getSectionExpansionPreference(), 3);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (1200, (631 - 293 + 34) * 2));
}

TEST_F (EditorShell, CorrelationToggleKeepsTheWindowSize)
{
    auto editor = makeEditor();
    const auto before = sizeOf (*editor);

    editor->toggleCorrelationMeter();

    EXPECT_FALSE (processor.getCorrelationMeterPreference());
    EXPECT_EQ (editor->getCurrentDesignHeight(), 610);
    EXPECT_EQ (sizeOf (*editor), before);
    // The shorter design sits centred in the unchanged window: 10.5 pixels above and below.
    EXPECT_EQ (editor->scaleBoundsToLocal ({ 0, 0, 600, 610 }), juce::Rectangle<int> (0, 11, 600, 610));
}

TEST_F (EditorShell, DisabledSectionControlsAreDimmedButStillWork)
{
    processor.setTunerAnalysisEnabledPreference (false);
    auto editor = makeEditor();

    for (auto* c : editor->getTunerControls())
    {
        EXPECT_NEAR (c->getAlpha(), 0.42f, 1.0f / 255.0f);
        EXPECT_TRUE (c->isEnabled());
    }

    for (auto* c : editor->getTempoControls())
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);

    editor->toggleTempoAnalysisEnabled();
    EXPECT_FALSE (processor.getTempoAnalysisEnabledPreference());

    for (auto* c : editor->getTempoControls())
        EXPECT_NEAR (c->getAlpha(), 0.42f, 1.0f / 255.0f);

    ASSERT_NE (editor->findChildControl ("Options"), nullptr);
    EXPECT_FLOAT_EQ (editor->findChildControl ("Options")->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (editor->findChildControl ("Mute")->getAlpha(), 1.0f);
}

TEST_F (EditorShell, ChildControlsCarryTheirNamesAndTooltips)
{
    auto editor = makeEditor();

    auto* cog = dynamic_cast<juce::TextButton*> (editor->findChildControl ("tempo-settings-cog"));
    ASSERT_NE (cog, nullptr);
    EXPECT_EQ (cog->getTooltip(), "Tempo analysis settings");
    EXPECT_TRUE (cog->getWantsKeyboardFocus()) << "Tab reaches it";
    EXPECT_FALSE (cog->getMouseClickGrabsKeyboardFocus()) << "a click leaves the focus (and the tap key) where it was";

    auto* flash = dynamic_cast<juce::TextButton*> (editor->findChildControl ("Flash"));
    ASSERT_NE (flash, nullptr);
    EXPECT_TRUE (flash->getClickingTogglesState());

    auto* analyze = dynamic_cast<juce::TextButton*> (editor->findChildControl ("Analyze"));
    ASSERT_NE (analyze, nullptr);
    EXPECT_TRUE (analyze->getToggleState());
    EXPECT_FALSE (analyze->getClickingTogglesState());
    EXPECT_TRUE (analyze->isVisible());

    // The Options button sits at (516, 20, 70, 22) in the design.
    EXPECT_EQ (editor->findChildControl ("Options")->getBounds(), juce::Rectangle<int> (516, 20, 70, 22));
}

// Every shown control sits inside its card on screen, from the first paint
// on (no snapshot needed) and after every change of view, scale and size.
TEST_F (EditorShell, ControlsSitInsideTheirCardsInEveryView)
{
    auto editor = makeEditor();

    const auto expectInside = [&editor] (const char* when)
    {
        const std::pair<SectionId, std::vector<juce::Component*>> cards[] {
            { SectionId::pitch, editor->getTunerControls() },
            { SectionId::tempo, editor->getTempoControls() },
        };

        auto shown = 0;

        for (const auto& [id, controls] : cards)
        {
            const auto card = editor->scaleBoundsToLocal (editor->getSectionPanelBounds (id));

            for (auto* c : controls)
            {
                if (! c->isVisible())
                    continue;

                ++shown;
                const auto onScreen = editor->getLocalArea (c, c->getLocalBounds());
                EXPECT_TRUE (card.contains (onScreen)) << when << ": " << c->getName() << " at " << onScreen.toString()
                                                       << " outside " << card.toString();
            }
        }

        EXPECT_GT (shown, 0) << when;
    };

    expectInside ("on opening");
    editor->setCurrentEditorView (View::compact);
    expectInside ("in Compact");
    editor->setCurrentEditorView (View::defaultView);
    editor->setUiScaleForCurrentMode (150);
    expectInside ("at 150 %");
    editor->setSize (editor->getWidth() + 200, editor->getHeight());
    expectInside ("letter-boxed");
    editor->setCurrentEditorView (View::mini);
    runMessageLoop();
    expectInside ("in Mini");
}

//==============================================================================
// The tempo buttons reach the analysis: run a few silent blocks and read the
// status the engine publishes.
class EditorTempoButtons : public EditorShell
{
protected:
    void SetUp() override { processor.prepareToPlay (48000.0, 512); }
    void TearDown() override { processor.releaseResources(); }

    tonlark::AnalysisState processSilence (int blocks = 4)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        tonlark::AnalysisState state;
        processor.pullLatestAnalysisState (state);
        return state;
    }

    void click (Editor& editor, const juce::String& text)
    {
        auto* button = dynamic_cast<juce::Button*> (editor.findChildControl (text));
        ASSERT_NE (button, nullptr) << text;
        ASSERT_TRUE (button->isVisible()) << text;
        button->onClick();
    }
};

TEST_F (EditorTempoButtons, LiveAndAnalyzeSwitchTheDetector)
{
    auto editor = makeEditor();
    processSilence();

    click (*editor, "Live");
    EXPECT_EQ (processSilence().audioTempoDetect.status, tonlark::AudioTempoDetectStatus::WaitingForAudio);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (editor->findChildControl ("Live"))->getToggleState());
    EXPECT_FALSE (dynamic_cast<juce::Button*> (editor->findChildControl ("Analyze"))->getToggleState());

    click (*editor, "Analyze");
    EXPECT_EQ (processSilence().audioTempoDetect.status, tonlark::AudioTempoDetectStatus::WaitingForPlayback);
}

TEST_F (EditorTempoButtons, TapRegistersTaps)
{
    auto editor = makeEditor();
    processSilence(); // the editor's own start of Analyze

    click (*editor, "Tap");
    juce::Thread::sleep (300);
    click (*editor, "Tap");

    // Tapping stops the audio detector and hands both taps to the engine:
    // two taps, one interval of about 300 ms.
    const auto state = processSilence();
    EXPECT_TRUE (dynamic_cast<juce::Button*> (editor->findChildControl ("Tap"))->getToggleState());
    EXPECT_EQ (state.audioTempoDetect.status, tonlark::AudioTempoDetectStatus::Idle);
    EXPECT_EQ (state.tempo.tapCount, 2);
    ASSERT_EQ (state.tempo.intervalCount, 1);
    EXPECT_NEAR (state.tempo.intervalsMs[0], 300.0f, 150.0f);
}

//==============================================================================
// The 30 Hz refresh: it pulls the newest snapshot, follows preferences and
// processor state that change without one, and repaints only the cards whose
// contents changed.
class EditorRefresh : public EditorTempoButtons
{
protected:
    // Plays a 440 Hz tone until a snapshot with a pitch has been published
    // (the pitch worker runs on its own thread).
    void playToneUntilPitched()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        for (int block = 0; block < 400; ++block)
        {
            for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * static_cast<float> (std::sin (phase)));

            processor.processBlock (buffer, midi);
            juce::Thread::sleep (2);

            if (editor->getLatestState().pitch.hasPitch)
                return;

            if (block % 8 == 7)
                lastRefresh = editor->refreshFromProcessor();
        }
    }

    // Silent blocks whose snapshots are left for the editor to pull.
    void publishSilence (int blocks = 4)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    }

    std::unique_ptr<Editor> editor = makeEditor();
    Editor::RefreshResult lastRefresh;
};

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
// The tuner card's reference pitch field and instrument choice.
TEST_F (EditorShell, ReferencePitchFieldClampsRoundsAndStores)
{
    auto editor = makeEditor();
    auto& tuner = editor->getTunerCard();

    struct Case
    {
        const char* typed;
        int tenths;
    };

    // An empty or unreadable entry keeps the pitch there was (it once became
    // 430 Hz, 40 cents flat of a 440 Hz band).
    const Case cases[] { { "445", 4450 }, { "", 4450 }, { "460", 4500 }, { "junk", 4500 }, { "Hz", 4500 }, { "429.95", 4300 }, { ".", 4300 }, { "1000", 4500 }, { " 441.26 Hz ", 4413 }, { "4.4.1", 4413 }, { "432Hz", 4320 } };

    for (const auto& c : cases)
    {
        tuner.commitReferencePitch (c.typed);
        EXPECT_EQ (processor.getReferencePitchTenths(), c.tenths) << "typed \"" << c.typed << "\"";

        auto* field = dynamic_cast<juce::TextEditor*> (editor->getTunerControls()[2]);
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), juce::String (c.tenths / 10.0f, 1) + " Hz");
        EXPECT_FLOAT_EQ (tuner.getGuidedTuner().getReferencePitchHz(), c.tenths / 10.0f);
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TonlarkAudioProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (restored.getReferencePitchTenths(), 4320) << "the last value reaches the saved state";
}

TEST_F (EditorShell, ChoosingAnInstrumentWithTuningsSlidesTheTuningSelectorIn)
{
    auto editor = makeEditor();
    auto& tuner = editor->getTunerCard();

    tuner.setInstrument (tonlark::TunerMode::Guitar);
    EXPECT_TRUE (tuner.getGuidedTuner().isGuided());

    // Refreshes between ticks (a click, a key) do not move it on.
    for (int i = 0; i < 30; ++i)
        tuner.refresh (nullptr);

    EXPECT_FALSE (tuner.getModel().tuningSelector.enabled);

    auto ticks = 0;

    for (double t = 0.0; ! tuner.getModel().tuningSelector.enabled && ticks < 60; t += 1.0 / 30.0, ++ticks)
        tuner.refresh (nullptr, t);

    EXPECT_GE (ticks, 6);
    EXPECT_LE (ticks, 15) << "about a dozen ticks";

    // Violin has one tuning: the slot slides out again.
    tuner.setInstrument (tonlark::TunerMode::Violin);

    for (int i = 0; i < 40; ++i)
        tuner.refresh (nullptr, 3.0 + i / 30.0);

    EXPECT_FALSE (tuner.getModel().tuningSelector.shown);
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

TEST_F (EditorShell, TheStrobeKeepsMovingOnADetunedTone)
{
    processor.setTunerDisplayModePreference (1);
    auto editor = makeEditor();

    tonlark::AnalysisState state;
    state.pitch.hasPitch = true;
    state.pitch.midiNote = 69;
    state.pitch.confidence = 0.9f;
    state.pitch.frequencyHz = 440.0f * std::pow (2.0f, 10.0f / 1200.0f);

    auto moved = 0;

    for (int tick = 0; tick < 30; ++tick)
        moved += editor->getTunerCard().refresh (&state, tick / 30.0) ? 1 : 0;

    EXPECT_GE (moved, 25) << "ten cents sharp: the strobe drifts on every tick";
}

//==============================================================================
// The Options menu's results, and the tap key from learning to tapping.
TEST_F (EditorShell, OptionsMenuResultsChangeViewFocusScaleAndTop)
{
    auto editor = makeEditor();

    editor->handleOptionsMenuResult (3);
    EXPECT_EQ (editor->getCurrentEditorView(), View::compact);
    editor->handleOptionsMenuResult (250);
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 150);
    editor->handleOptionsMenuResult (1001);
    EXPECT_EQ (editor->getEditorDisplayMode(), Focus::tuner);
    editor->handleOptionsMenuResult (1);
    EXPECT_TRUE (processor.getAlwaysOnTopPreference());

    editor->handleOptionsMenuResult (4);
    EXPECT_NE (editor->getCurrentEditorView(), View::mini) << "Mini waits for the message loop";
    runMessageLoop();
    EXPECT_EQ (editor->getCurrentEditorView(), View::mini);
    editor->handleOptionsMenuResult (200);
    EXPECT_EQ (processor.getEditorUiScalePreference (true), 100);
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 150) << "the regular views keep theirs";

    editor->handleOptionsMenuResult (0);
    editor->handleOptionsMenuResult (160);
    EXPECT_EQ (editor->getCurrentEditorView(), View::mini) << "dismissed or unknown: nothing";
}

TEST_F (EditorTempoButtons, LockQuantAndPreviewActOnTheDisplayedTempo)
{
    auto editor = makeEditor();
    processSilence();

    tonlark::AnalysisState state;
    state.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::Tracking;
    state.audioTempoDetect.result.hasTempo = true;
    state.audioTempoDetect.result.bpm = 121.37f;
    editor->showAnalysisState (state);
    EXPECT_EQ (editor->getTempoCard().getModel().bpmText, "121.4 BPM");

    click (*editor, "Lock");
    EXPECT_TRUE (processor.getTempoLockPreference());
    EXPECT_EQ (processor.getTempoLockedBpmHundredths(), 12137);

    state.audioTempoDetect.result.bpm = 90.0f;
    editor->showAnalysisState (state);
    EXPECT_EQ (editor->getTempoCard().getModel().bpmText, "121.4 BPM") << "the lock holds the tempo on show";

    click (*editor, "Preview");
    processSilence (2);
    EXPECT_TRUE (processor.isTempoPreviewPlaying());

    click (*editor, "Lock");
    EXPECT_FALSE (processor.getTempoLockPreference());
    EXPECT_EQ (editor->getTempoCard().getModel().bpmText, "90.0 BPM");

    // Quantising is for taps.
    editor->registerTempoTapFromUi();
    click (*editor, "Quant");
    EXPECT_TRUE (processor.getTempoTapQuantizePreference());
    EXPECT_TRUE (editor->findChildControl ("1")->isVisible()) << "the resolution button shows the step";
}

TEST_F (EditorTempoButtons, TheCopyIconCopiesTheDisplayedTempo)
{
    auto editor = makeEditor();
    processSilence();
    juce::SystemClipboard::copyTextToClipboard ("before");

    editor->getTempoCard().copyDisplayedTempoToClipboard();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before") << "no tempo, no copy";
    EXPECT_NE (editor->getTempoCard().getModel().copyLook, TempoCardModel::CopyLook::copied);

    tonlark::AnalysisState state;
    state.audioTempoDetect.result.hasTempo = true;
    state.audioTempoDetect.result.bpm = 120.0f;
    editor->showAnalysisState (state);

    // A click on the icon goes through the editor's hot zones.
    const auto icon = editor->getTempoCard().getModel().copyIcon;
    ASSERT_FALSE (icon.isEmpty());
    editor->performHotZoneAction (editor->getHotZones().hitTest (icon.getCentre()));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "120.00");
    EXPECT_EQ (editor->getTempoCard().getModel().copyLook, TempoCardModel::CopyLook::copied);
}

// The workflow's corners: choices that arrive too late, a lock with nothing
// to lock, the host starting under each mode, Reset from Live.
TEST_F (EditorTempoButtons, WorkflowEdgeCases)
{
    auto editor = makeEditor();
    auto& card = editor->getTempoCard();
    processSilence();

    click (*editor, "Lock");
    EXPECT_FALSE (processor.getTempoLockPreference()) << "no tempo, nothing to lock";
    EXPECT_FALSE (dynamic_cast<juce::Button*> (editor->findChildControl ("Lock"))->getToggleState());

    // A resolution picked from a menu that outlived its reason is ignored.
    editor->registerTempoTapFromUi();
    card.setQuantizeEnabled (true);
    card.setQuantizeEnabled (false);
    card.setQuantizeResolution (2);
    EXPECT_EQ (processor.getTempoTapQuantizeResolutionPreference(), 0) << "quantising was switched off meanwhile";
    card.setQuantizeEnabled (true);
    card.startAnalyze();
    card.setQuantizeResolution (2);
    EXPECT_EQ (processor.getTempoTapQuantizeResolutionPreference(), 0) << "the card went to the audio meanwhile";

    // The host starting: taps give way to Analyze, Live stays Live.
    tonlark::AnalysisState stopped, playing;
    playing.hostTransport.hasPosition = true;
    playing.hostTransport.isPlaying = true;
    editor->registerTempoTapFromUi();
    editor->showAnalysisState (stopped);
    editor->showAnalysisState (playing);
    EXPECT_EQ (card.getSource(), TempoSource::analyze);
    editor->enterLiveListenMode();
    editor->showAnalysisState (stopped);
    editor->showAnalysisState (playing);
    EXPECT_EQ (card.getSource(), TempoSource::live);

    // Reset from Live listens again and says so at once, before any snapshot.
    tonlark::AnalysisState tracking;
    tracking.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::Tracking;
    tracking.audioTempoDetect.result.hasTempo = true;
    tracking.audioTempoDetect.result.bpm = 120.0f;
    editor->showAnalysisState (tracking);
    EXPECT_EQ (card.getModel().bpmText, "120.0 BPM");
    click (*editor, "Reset");
    EXPECT_EQ (card.getSource(), TempoSource::live);
    EXPECT_EQ (card.getModel().statusText, "Waiting for Audio");
    EXPECT_EQ (card.getModel().bpmText, "-- BPM");
    EXPECT_EQ (processSilence().audioTempoDetect.status, tonlark::AudioTempoDetectStatus::WaitingForAudio);
}

// With Flash on and the host playing, a tempo lights the card at once and
// the glow fades before the next beat.
TEST_F (EditorTempoButtons, TheFlashLightsOnTheBeat)
{
    auto editor = makeEditor();
    auto& card = editor->getTempoCard();
    processSilence();

    tonlark::AnalysisState state;
    state.hostTransport.hasPosition = true;
    state.hostTransport.isPlaying = true;
    state.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::Tracking;
    state.audioTempoDetect.result.hasTempo = true;
    state.audioTempoDetect.result.bpm = 60.0f;
    editor->showAnalysisState (state);
    EXPECT_EQ (card.getModel().flashAlpha, 0.0f) << "Flash is off";

    const auto before = card.getModel();

    // Flash toggles itself when clicked; the click's handler reads the toggle.
    auto* flash = dynamic_cast<juce::Button*> (editor->findChildControl ("Flash"));
    ASSERT_NE (flash, nullptr);
    flash->setToggleState (true, juce::dontSendNotification);
    flash->onClick();
    EXPECT_TRUE (processor.getTempoFlashEnabledPreference());
    EXPECT_GT (card.getModel().flashAlpha, 0.5f) << "a new grid flashes at once";
    EXPECT_EQ (card.getModel().getChangedReadoutArea (before), card.getModel().panel) << "the glow covers the whole card";

    juce::Thread::sleep (300);
    card.refresh (nullptr);
    EXPECT_EQ (card.getModel().flashAlpha, 0.0f) << "faded a quarter second after the beat";
}

// Correcting what the detector found: Alt through its alternates, Half and
// Double through the choices under the tempo, a lock rescaled.
TEST_F (EditorTempoButtons, AlternatesAndHalfOrDouble)
{
    auto editor = makeEditor();
    auto& card = editor->getTempoCard();
    processSilence();
    editor->enterLiveListenMode();

    tonlark::AnalysisState state;
    state.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::Tracking;
    state.audioTempoDetect.result.hasTempo = true;
    state.audioTempoDetect.result.bpm = 120.0f;
    state.audioTempoDetect.candidateCount = 3;
    state.audioTempoDetect.candidates[0] = { true, 120.0f, 0.9f };
    state.audioTempoDetect.candidates[1] = { true, 60.0f, 0.7f };
    state.audioTempoDetect.candidates[2] = { true, 240.0f, 0.6f };
    state.audioTempoDetect.audioActive = true;
    editor->showAnalysisState (state);
    EXPECT_EQ (card.getHistory().getCount(), 1) << "Live, tracking the audio: the history takes the tempo";

    std::vector<juce::String> shown;

    for (int i = 0; i < 3; ++i)
    {
        click (*editor, "Alt");
        shown.push_back (card.getModel().bpmText);
    }

    EXPECT_EQ (shown, (std::vector<juce::String> { "60.0 BPM", "240.0 BPM", "120.0 BPM" }));

    // Half, clicked where it is drawn.
    const auto half = card.getModel().halfChoice.bounds;
    ASSERT_FALSE (half.isEmpty());
    editor->performHotZoneAction (editor->getHotZones().hitTest (half.getCentre()));
    EXPECT_EQ (card.getModel().bpmText, "60.0 BPM");
    EXPECT_EQ (card.getModel().halfChoice.value, "30.0 BPM");
    EXPECT_EQ (card.getModel().doubleChoice.value, "120.0 BPM");
    EXPECT_TRUE (card.getModel().halfChoice.selected);
    editor->performHotZoneAction (editor->getHotZones().hitTest (half.getCentre()));
    EXPECT_EQ (card.getModel().bpmText, "60.0 BPM") << "Half twice is still half";

    state.audioTempoDetect.result.bpm = 124.3f;
    editor->showAnalysisState (state);
    EXPECT_EQ (card.getModel().bpmText, "124.3 BPM") << "the detector moved 3.6 %: the choice is dropped";

    // A lock at 100 doubled twice.
    processor.setTempoLockPreference (true, 100.0f);
    card.adoptSuggestion (TempoSuggestion::doubleTime);
    card.adoptSuggestion (TempoSuggestion::doubleTime);
    EXPECT_EQ (processor.getTempoLockedBpmHundredths(), 40000);
    EXPECT_EQ (card.getModel().bpmText, "400.0 BPM");
    processor.setTempoLockPreference (false, 0.0f);

    // Reset forgets the alternates, the choice and the history.
    click (*editor, "Reset");
    EXPECT_EQ (card.getAlternates().getCount(), 0);
    EXPECT_EQ (card.getHalfDouble().getAdopted(), TempoSuggestion::none);
    EXPECT_EQ (card.getHistory().getCount(), 0);
    EXPECT_TRUE (card.getModel().sparkline.empty());

    // Following taps there is nothing to correct.
    editor->registerTempoTapFromUi();
    EXPECT_FALSE (editor->findChildControl ("Alt")->isVisible());
    EXPECT_TRUE (card.getModel().halfChoice.bounds.isEmpty());
    EXPECT_EQ (editor->getHotZones().hitTest (half.getCentre()).action, EditorHotZones::Action::tapTempo);
}

// The analysis settings: what the panel sends, and when it is there.
TEST_F (EditorTempoButtons, TheSettingsPanelSendsWhatTheDetectorHears)
{
    auto editor = makeEditor();
    auto& card = editor->getTempoCard();
    processSilence();

    card.toggleSettings();
    ASSERT_TRUE (card.isSettingsOpen());
    auto* lowCut = dynamic_cast<juce::Button*> (editor->findChildControl ("Off"));
    ASSERT_NE (lowCut, nullptr);
    ASSERT_TRUE (lowCut->isVisible());
    lowCut->onClick();
    EXPECT_TRUE (processor.getTempoAnalysisLowCutEnabledPreference());
    EXPECT_EQ (lowCut->getButtonText(), "On");

    // Dragging the high cut from 10000 to 12000 Hz sends every step, with the
    // filters' switches as they are.
    juce::Slider* highCut = nullptr;

    for (auto* c : editor->getTempoControls())
        if (auto* slider = dynamic_cast<juce::Slider*> (c); slider != nullptr && slider->getMaximum() > 10000.0)
            highCut = slider;

    ASSERT_NE (highCut, nullptr);
    highCut->setValue (10000.0, juce::dontSendNotification);

    for (auto hz = 10100.0; hz <= 12000.0; hz += 100.0)
    {
        highCut->setValue (hz, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.getTempoAnalysisHighCutHzPreference(), static_cast<float> (hz));
        EXPECT_TRUE (processor.getTempoAnalysisLowCutEnabledPreference());
    }

    // Pitch shift: off greys its selector and keeps the choice.
    auto* selector = dynamic_cast<juce::ComboBox*> (editor->getTempoControls()[static_cast<size_t> (TempoCardModel::Control::spectralLiftSelector)]);
    ASSERT_NE (selector, nullptr);
    EXPECT_FALSE (selector->isEnabled());
    EXPECT_NEAR (selector->getAlpha(), 0.48f, 0.01f);

    // The pitch shift keeps its choice while it is off.
    selector->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getTempoSpectralLiftOctavePreference(), 1);
    auto* pitchShift = dynamic_cast<juce::Button*> (editor->getTempoControls()[static_cast<size_t> (TempoCardModel::Control::spectralLift)]);
    ASSERT_NE (pitchShift, nullptr);
    pitchShift->onClick();
    EXPECT_TRUE (processor.getTempoSpectralLiftPreference());
    EXPECT_TRUE (selector->isEnabled());
    pitchShift->onClick();
    EXPECT_FALSE (processor.getTempoSpectralLiftPreference());
    EXPECT_EQ (selector->getSelectedId(), 1);
    EXPECT_EQ (processor.getTempoSpectralLiftOctavePreference(), 1);

    // The tempo range: Auto at first, a band chosen reaches the detector's
    // engine, and it stays usable while the pitch shift is off.
    auto* range = dynamic_cast<juce::ComboBox*> (editor->getTempoControls()[static_cast<size_t> (TempoCardModel::Control::tempoRange)]);
    ASSERT_NE (range, nullptr);
    EXPECT_TRUE (range->isVisible());
    EXPECT_TRUE (range->isEnabled());
    EXPECT_EQ (range->getText(), "Auto");
    EXPECT_TRUE (range->getWantsKeyboardFocus()) << "reached with Tab like the other controls";

    int fastBandId = 0;

    for (int i = 0; i < range->getNumItems(); ++i)
        if (range->getItemText (i) == "100-200 BPM")
            fastBandId = range->getItemId (i);

    ASSERT_NE (fastBandId, 0);
    range->setSelectedId (fastBandId, juce::sendNotificationSync);
    EXPECT_EQ (processor.getTempoPreferredRangeMinBpmPreference(), 100);
    EXPECT_EQ (processor.getTempoPreferredRangeMaxBpmPreference(), 200);
    EXPECT_EQ (processor.getAnalysisEngine().getPreferredTempoRange(), (tonlark::PreferredTempoRange { 100.0, 200.0 }));

    // What was set comes back in a new window of a restarted processor.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TonlarkAudioProcessor restarted;
    restarted.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_TRUE (restarted.getTempoAnalysisLowCutEnabledPreference());
    EXPECT_FLOAT_EQ (restarted.getTempoAnalysisHighCutHzPreference(), 12000.0f);
    {
        TonlarkAudioProcessorEditor reopened (restarted);
        reopened.getTempoCard().toggleSettings();
        const auto controls = reopened.getTempoControls();
        EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider*> (controls[static_cast<size_t> (TempoCardModel::Control::highCutSlider)])->getValue(), 12000.0);
        EXPECT_EQ (dynamic_cast<juce::ComboBox*> (controls[static_cast<size_t> (TempoCardModel::Control::spectralLiftSelector)])->getSelectedId(), 1);
        EXPECT_EQ (dynamic_cast<juce::ComboBox*> (controls[static_cast<size_t> (TempoCardModel::Control::tempoRange)])->getText(), "100-200 BPM");
    }

    // A band from a state written elsewhere is shown as it is, not as Auto.
    {
        TonlarkAudioProcessor other;
        other.setTempoPreferredRangePreference (87, 174);
        TonlarkAudioProcessorEditor otherEditor (other);
        otherEditor.getTempoCard().toggleSettings();
        EXPECT_EQ (dynamic_cast<juce::ComboBox*> (otherEditor.getTempoControls()[static_cast<size_t> (TempoCardModel::Control::tempoRange)])->getText(),
                   "87-174 BPM");
    }

    // The focus mode closes the panel; in Mini the cog does nothing.
    editor->setEditorDisplayMode (TonlarkEditorLayout::EditorDisplayMode::tuner);
    editor->setEditorDisplayMode (TonlarkEditorLayout::EditorDisplayMode::full);
    EXPECT_FALSE (card.isSettingsOpen());
    EXPECT_FALSE (highCut->isVisible());

    editor->performDeferredMiniModeTransition (true);
    card.toggleSettings();
    EXPECT_FALSE (card.isSettingsOpen());
}

TEST_F (EditorTempoButtons, ALearnedKeyTapsOncePerPress)
{
    auto editor = makeEditor();
    processSilence();

    editor->beginQwertyTempoTapLearn();
    EXPECT_TRUE (editor->isTapKeyLearning());
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('k')));
    EXPECT_EQ (processor.getTempoTapAssignment().keyCode, 'k');
    EXPECT_EQ (dynamic_cast<juce::Button*> (editor->findChildControl ("Tap [K]")) != nullptr, true) << "the Tap button names its key";

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('k'))) << "still held from the learn";
    EXPECT_EQ (processSilence().tempo.tapCount, 0);

    editor->keyStateChanged (false);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('k')));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('k')));
    EXPECT_EQ (processSilence().tempo.tapCount, 1) << "a held key taps once";
}

//==============================================================================
// Rendering: the letter-box bands are the window colour and the logo is drawn
// in the accent colour, in every view.
bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

TEST_F (EditorShell, RenderedViewsShowBackgroundBandsAndTheAccentLogo)
{
    const View views[] { View::defaultView, View::compact, View::mini };

    for (auto view : views)
    {
        TonlarkAudioProcessor viewProcessor;
        viewProcessor.setCompactModePreference (view == View::compact);
        viewProcessor.setMiniModePreference (view == View::mini);
        Editor editor (viewProcessor);

        const auto bandWidth = 120;
        editor.setSize (editor.getWidth() + 2 * bandWidth, editor.getHeight());
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        for (auto y : { 5, image.getHeight() / 2, image.getHeight() - 5 })
        {
            EXPECT_EQ (image.getPixelAt (5, y), TonlarkPalette::backgroundColour) << static_cast<int> (view);
            EXPECT_EQ (image.getPixelAt (image.getWidth() - 5, y), TonlarkPalette::backgroundColour) << static_cast<int> (view);
        }

        // The lens ring and meter bars, drawn at alpha 0.86 over the window colour.
        const auto logoColour = TonlarkPalette::backgroundColour.interpolatedWith (TonlarkPalette::accentColour, 0.86f);
        const auto logoArea = editor.scaleBoundsToLocal ({ 12, 16, 24, 24 });
        auto accentPixels = 0;

        for (int y = logoArea.getY(); y < logoArea.getBottom(); ++y)
            for (int x = logoArea.getX(); x < logoArea.getRight(); ++x)
                if (isNear (image.getPixelAt (x, y), logoColour, 24))
                    ++accentPixels;

        EXPECT_GE (accentPixels, 10) << static_cast<int> (view);
    }
}
} // namespace

//==============================================================================
// The keyboard: every control has a name and a description for screen
// readers; Tab goes through the shown controls in reading order; Space and
// Return press the focused one; the tap key works whichever has the focus.
TEST_F (EditorShell, EveryControlHasANameAndADescription)
{
    auto editor = makeEditor();
    EXPECT_TRUE (editor->getTitle().isNotEmpty());

    for (auto* c : editor->getAllControls())
    {
        EXPECT_TRUE (c->getTitle().isNotEmpty()) << c->getName() << " / " << c->getTitle();
        EXPECT_TRUE (c->getDescription().isNotEmpty()) << c->getTitle();
        EXPECT_TRUE (! c->isEnabled() || c->getWantsKeyboardFocus()) << c->getTitle() << ": Tab reaches it where it is shown";

        if (auto* handler = c->getAccessibilityHandler())
            EXPECT_TRUE (handler->getTitle().isNotEmpty()) << c->getTitle();
    }
}

TEST_F (EditorShell, TabGoesThroughTheShownControlsInReadingOrder)
{
    auto editor = makeEditor();
    const auto order = editor->getKeyboardFocusOrder();
    ASSERT_GE (order.size(), 10u);

    std::vector<juce::String> titles;

    for (auto* c : order)
    {
        EXPECT_TRUE (c->isVisible()) << c->getTitle();
        titles.push_back (c->getTitle());
    }

    const auto indexOf = [&titles] (const char* title)
    { return static_cast<int> (std::find (titles.begin(), titles.end(), juce::String (title)) - titles.begin()); };

    EXPECT_EQ (titles.front(), "Options") << "the window's header first";
    EXPECT_LT (indexOf ("Tuner display"), indexOf ("Mute")) << "the tuner's header left to right";
    EXPECT_LT (indexOf ("Mute"), indexOf ("Reference pitch for A"));
    EXPECT_LT (indexOf ("Reference pitch for A"), indexOf ("Reset reference pitch"));
    EXPECT_LT (indexOf ("Reset reference pitch"), indexOf ("Tap")) << "the tuner card before the tempo card";
    EXPECT_LT (indexOf ("Tap"), indexOf ("Analyze"));
    EXPECT_LT (indexOf ("Analyze"), indexOf ("Live"));
    EXPECT_LT (indexOf ("Live"), static_cast<int> (titles.size()));

    // Tab from the window itself starts at the first control and wraps round.
    auto traverser = editor->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getNextComponent (editor.get()), order.front());
    EXPECT_EQ (traverser->getPreviousComponent (editor.get()), order.back());
    EXPECT_EQ (traverser->getNextComponent (order.back()), order.front());
    EXPECT_EQ (traverser->getPreviousComponent (order[1]), order.front());
}

TEST_F (EditorShell, SpaceAndReturnPressTheFocusedButtonAndTheTapKeyStillTaps)
{
    auto editor = makeEditor();
    auto* live = editor->findChildControl ("Live");
    auto* tap = editor->findChildControl ("Tap");
    ASSERT_NE (live, nullptr);
    ASSERT_NE (tap, nullptr);

    // The editor listens to its controls' keys (a private base; the cast
    // reaches it as JUCE's key dispatch does).
    auto& listener = (juce::KeyListener&) *editor;
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), live));
    runMessageLoop();
    EXPECT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::live) << "Return pressed Live";

    EXPECT_FALSE (listener.keyPressed (juce::KeyPress ('x'), live)) << "other keys are not taken";

    EXPECT_TRUE (listener.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), tap));
    runMessageLoop();
    EXPECT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::none) << "Space pressed Tap";

    // A learned key taps while a button has the focus.
    processor.setTempoTapQwertyAssignment ('t');
    editor->enterLiveListenMode();
    ASSERT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::live);
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress ('t'), live));
    EXPECT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::none) << "the tap key tapped";
}
