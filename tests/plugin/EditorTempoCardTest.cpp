// The tempo card's buttons under a virtual display: they reach the analysis
// (silent blocks run through the processor and the status read back), the
// workflow's corners, the flash, the alternates and the settings panel.
#include "EditorTestFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EditorTestSupport;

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

// Live's music stops: the card keeps its tempo, dimmed, with the beat count,
// the Live Tempo and the note lengths, and says so; Reset lets go of it.
TEST_F (EditorTempoButtons, TheLastTempoStaysWhenTheMusicStops)
{
    auto editor = makeEditor();
    auto& card = editor->getTempoCard();
    processSilence();
    click (*editor, "Live");

    tonlark::AnalysisState playing;
    auto& detect = playing.audioTempoDetect;
    detect.status = tonlark::AudioTempoDetectStatus::Tracking;
    detect.audioActive = true;
    detect.result.hasTempo = true;
    detect.result.bpm = 120.0f;
    detect.result.confidence = 0.95f;
    detect.liveBpm = 120.02f;
    detect.acceptedBeatCount = 16;
    editor->showAnalysisState (playing);
    ASSERT_EQ (card.getModel().countText, "16");

    auto stopped = playing;
    stopped.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::MusicStopped;
    stopped.audioTempoDetect.audioActive = false;
    stopped.audioTempoDetect.tempoHeld = true;

    for (int tick = 0; tick < 5; ++tick)
        editor->showAnalysisState (stopped);

    const auto& m = card.getModel();
    EXPECT_EQ (m.bpmText, "120.0 BPM");
    EXPECT_TRUE (m.tempoHeld);
    EXPECT_EQ (m.statusText, "Music Stopped");
    EXPECT_EQ (m.countText, "16");
    EXPECT_EQ (m.secondText, "120.02 BPM");
    EXPECT_NE (m.noteCells[0].value, "--");

    click (*editor, "Reset");
    EXPECT_EQ (card.getModel().bpmText, "-- BPM");
    EXPECT_FALSE (card.getModel().tempoHeld);
    EXPECT_EQ (card.getModel().statusText, "Waiting for Audio");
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
