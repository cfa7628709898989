// The editor window under a virtual display, as its tests set it up: a
// processor and an editor on it, silent blocks run through the processor,
// and the message loop turned for what the editor posts.
#pragma once

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// JUCE is built without modal loops, so runDispatchLoopUntil is not there;
// this is the function it is built on.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace EditorTestSupport
{
using Editor = TonlarkAudioProcessorEditor;
using View = Editor::EditorView;
using Focus = Editor::EditorDisplayMode;
using SectionId = Editor::SectionId;

// Delivers queued messages (callAsync and friends) for a little while.
inline void runMessageLoop (int milliseconds = 30)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

inline juce::Point<int> sizeOf (const juce::Component& c)
{
    return { c.getWidth(), c.getHeight() };
}

class EditorShell : public ::testing::Test
{
protected:
    std::unique_ptr<Editor> makeEditor() { return std::make_unique<Editor> (processor); }

    TonlarkAudioProcessor processor;
};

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
} // namespace EditorTestSupport
