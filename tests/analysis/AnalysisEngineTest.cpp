/*
 * Runs one silent stereo block of 512 samples through a freshly prepared engine and expects a
 * state to pull afterwards.
 */
#include "analysis/AnalysisEngine.h"

#include <gtest/gtest.h>

TEST (AnalysisEngine, Builds)
{
    auto engine = std::make_unique<tonlark::AnalysisEngine>();
    engine->prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    engine->analyzeBlock (buffer, midi, 2, nullptr);
    tonlark::AnalysisState out;
    EXPECT_TRUE (engine->pullLatestState (out));
}
