// The audio side publishes snapshots while the message side pulls them, under
// ThreadSanitizer: no race, every pull is newer than the one before and whole.
#include "analysis/core/AnalysisEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace tonlark;

TEST (SnapshotQueueStress, ConcurrentPublishAndPull)
{
    constexpr int blockSize = 64;
    constexpr int numBlocks = 20000;

    auto engine = std::make_unique<AnalysisEngine>();
    engine->prepare (48000.0, blockSize, 2);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::atomic<bool> producing { true };

    std::thread audio ([&]
                       {
        for (int block = 0; block < numBlocks; ++block)
        {
            // A level that encodes the block, so a torn copy shows up as a
            // level that does not match its block index.
            const auto value = static_cast<float> ((block % 100) + 1) * 0.005f;
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, blockSize);

            engine->analyzeBlock (buffer, midi, 2, nullptr);

            if (block % 256 == 0)
                std::this_thread::yield();
        }

        producing.store (false); });

    long long lastIndex = -1;
    int pulls = 0;
    AnalysisState out;

    while (producing.load())
    {
        if (engine->pullLatestState (out))
        {
            ++pulls;
            const auto index = static_cast<long long> (out.inputLevel.blockIndex);
            EXPECT_GT (index, lastIndex);
            lastIndex = index;

            const auto expectedValue = static_cast<float> ((index % 100) + 1) * 0.005f;
            EXPECT_NEAR (out.inputLevel.rmsDb, 20.0f * std::log10 (expectedValue), 0.01f);
            EXPECT_EQ (out.hostTransport.blockIndex, out.inputLevel.blockIndex);
        }

        // Stall now and then, so the queue overflows and the audio side discards.
        if (pulls % 50 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    audio.join();

    // Once the audio side stops, one more block is the newest there is.
    engine->analyzeBlock (buffer, midi, 2, nullptr);
    ASSERT_TRUE (engine->pullLatestState (out));
    EXPECT_EQ (out.inputLevel.blockIndex, static_cast<uint64_t> (numBlocks));
    EXPECT_FALSE (engine->pullLatestState (out));
    EXPECT_GT (pulls, 0);
}
