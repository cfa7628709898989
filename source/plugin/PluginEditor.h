#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A plain readout of the newest analysis snapshot, refreshed 30 times a second.
class TonlarkAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                          private juce::Timer
{
public:
    explicit TonlarkAudioProcessorEditor (TonlarkAudioProcessor&);
    ~TonlarkAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const tonlark::AnalysisState& getDisplayedState() const noexcept { return displayed; }

private:
    void timerCallback() override;

    TonlarkAudioProcessor& processor;
    tonlark::AnalysisState displayed;
    juce::TextButton tapButton { "Tap" }, liveButton { "Live" }, analyzeButton { "Analyze" }, stopButton { "Stop" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonlarkAudioProcessorEditor)
};
