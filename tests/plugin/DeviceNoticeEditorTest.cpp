// The window with the notice line: shown in every view and focus mode while
// the standalone application has no running device, gone once audio runs,
// never in a plug-in; and the cards stop showing their last reading while
// nothing is heard.
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Editor = TonlarkAudioProcessorEditor;
using View = Editor::EditorView;
using Focus = Editor::EditorDisplayMode;

// Runs for a fixed time instead of waiting for a condition, so that work the editor has posted to
// the queue gets done. A slow message can overrun the limit, as the clock is read only between
// messages.
void runMessageLoop (int milliseconds = 30)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// A tuner reading A 440 and a host clock at 00:00:03:10.
tonlark::AnalysisState listeningState()
{
    tonlark::AnalysisState state;
    state.pitch.hasPitch = true;
    state.pitch.confidence = 0.95f;
    // All three frequencies agree with MIDI note 69, which is A at 440 Hz, so the reading is the
    // same whichever field a card uses.
    state.pitch.rawFrequencyHz = state.pitch.smoothedFrequencyHz = state.pitch.frequencyHz = 440.0f;
    state.pitch.midiNote = 69;

    tonlark::HostTransportResult host;
    // A position without any play state set is what the host card shows as "Stopped", the text the
    // lost-device test checks first.
    host.hasPosition = true;
    host.hasSmpte = true;
    host.smpteSeconds = 3;
    host.smpteFrames = 10;
    state.setHostTransportResult (host);
    return state;
}

// Whether the notice shows inside the window.
bool noticeShows (const Editor& editor)
{
    const auto& notice = editor.getDeviceNotice();
    // The visible flag alone would also pass for a notice of zero size or one laid out beyond the
    // edge. Converting its bounds to editor coordinates makes the check independent of its parent.
    return notice.isVisible() && ! notice.getBounds().isEmpty()
           && editor.getLocalBounds().contains (editor.getLocalArea (&notice, notice.getLocalBounds()));
}
} // namespace

TEST (DeviceNoticeEditorTest, ShowsInEveryViewAndFocusModeUntilAudioRuns)
{
    TonlarkAudioProcessor processor;
    processor.setAudioDeviceState (AudioDeviceState::noDevice);
    Editor editor (processor);

    for (const auto view : { View::defaultView, View::compact, View::mini })
    {
        editor.setCurrentEditorView (view);
        // Lets messages posted by the view change run before the layout is checked.
        runMessageLoop();

        for (const auto focus : { Focus::full, Focus::tuner, Focus::tempo })
        {
            SCOPED_TRACE ("view " + juce::String (static_cast<int> (view)) + ", focus " + juce::String (static_cast<int> (focus)));
            editor.setEditorDisplayMode (focus);
            // Called directly so that the result does not depend on when the editor would next
            // refresh itself.
            editor.refreshFromProcessor();
            EXPECT_TRUE (noticeShows (editor));
            EXPECT_TRUE (editor.getDeviceNotice().getModel().text.startsWith ("No audio device"));
        }
    }

    processor.setAudioDeviceState (AudioDeviceState::running);
    editor.refreshFromProcessor();
    // Asks for the component to be hidden; the negated helper would also accept one that was
    // merely out of bounds.
    EXPECT_FALSE (editor.getDeviceNotice().isVisible()) << "gone as soon as audio runs";
}

TEST (DeviceNoticeEditorTest, APlugInShowsNothing)
{
    // The device state is left untouched, so this checks that the processor's initial state brings
    // up no notice.
    TonlarkAudioProcessor processor; // a host runs the audio
    Editor editor (processor);
    editor.refreshFromProcessor();
    EXPECT_FALSE (editor.getDeviceNotice().isVisible());
}

TEST (DeviceNoticeEditorTest, TheCardsStopShowingTheirLastReadingWhenTheDeviceIsLost)
{
    TonlarkAudioProcessor processor;
    processor.setAudioDeviceState (AudioDeviceState::running);
    Editor editor (processor);

    editor.showAnalysisState (listeningState());
    editor.refreshFromProcessor();
    // Proves that a reading is on show and survives a refresh while audio runs; without it the
    // checks after the loss could pass on a card that was empty all along.
    ASSERT_TRUE (editor.getTunerCard().getModel().hasReading);
    ASSERT_EQ (editor.getHostCard().getModel().statusText, "Stopped");

    processor.setAudioDeviceState (AudioDeviceState::lost);
    // No new analysis state is supplied after the loss, so this refresh has to drop the old
    // reading by itself.
    editor.refreshFromProcessor();

    EXPECT_TRUE (noticeShows (editor));
    EXPECT_FALSE (editor.getLatestState().pitch.hasPitch);
    EXPECT_FALSE (editor.getTunerCard().getModel().hasReading) << "no note held from before";
    EXPECT_EQ (editor.getHostCard().getModel().statusText, "Unavailable") << "no clock running on";
}
