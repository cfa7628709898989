#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

// Taps clocked in real message-thread time travel through the processor's
// tap queue into the snapshot's tap tempo.
TEST (ProcessorTapTempo, TapsSpacedInRealTimeReachTheSnapshot)
{
    constexpr int blockSize = 512;
    auto processor = std::make_unique<TonlarkAudioProcessor>();
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    const auto processSilence = [&]
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    };

    for (int tap = 0; tap < 4; ++tap)
    {
        if (tap > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (500));

        processor->registerTempoTap();
        processSilence();
    }

    processSilence();

    tonlark::AnalysisState state;
    ASSERT_TRUE (processor->pullLatestAnalysisState (state));

    // Sleeps overshoot a little on a busy machine; the tempo is what counts.
    EXPECT_TRUE (state.tempo.hasTempo);
    EXPECT_EQ (state.tempo.tapCount, 4);
    EXPECT_EQ (state.tempo.intervalCount, 3);
    EXPECT_NEAR (state.tempo.bpm, 120.0f, 12.0f);

    processor->releaseResources();
}
