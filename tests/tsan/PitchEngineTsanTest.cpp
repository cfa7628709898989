#include "analysis/pitch/PitchDetector.h"
#include "analysis/pitch/PitchEngine.h"
#include "PitchTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace tonlark;
using tonlark::testing::makeMonoFrame;
using tonlark::testing::makeSine;

namespace
{
// A result whose every field is derived from one counter, so a copy mixing
// two results shows at once.
PitchResult makePatternResult (uint64_t counter)
{
    PitchResult r;
    r.hasPitch = true;
    r.blockIndex = counter;
    r.midiNote = static_cast<int32_t> (counter % 1000);
    r.confidence = static_cast<float> (counter % 1000) * 0.001f;
    r.rawFrequencyHz = static_cast<float> (counter % 100000);
    r.smoothedFrequencyHz = r.rawFrequencyHz + 1.0f;
    r.frequencyHz = r.rawFrequencyHz + 2.0f;
    r.cents = -r.confidence;
    return r;
}

bool isConsistentPattern (const PitchResult& r)
{
    if (! r.hasPitch)
        return r.blockIndex == 0 && r.midiNote == -1;

    return r.midiNote == static_cast<int32_t> (r.blockIndex % 1000)
           && r.confidence == static_cast<float> (r.blockIndex % 1000) * 0.001f
           && r.rawFrequencyHz == static_cast<float> (r.blockIndex % 100000)
           && r.smoothedFrequencyHz == r.rawFrequencyHz + 1.0f
           && r.frequencyHz == r.rawFrequencyHz + 2.0f
           && r.cents == -r.confidence;
}
} // namespace

// The consumer publishes as fast as it can while the audio side reads: every
// copy must be one whole result, and never older than one read before.
TEST (PitchEngineTsan, ResultHandOverGivesWholeResultsInOrder)
{
    auto engine = std::make_unique<PitchEngine>();
    engine->setWorkerMode (PitchWorkerMode::manual);
    engine->prepare (44100.0, 512, 1);

    constexpr uint64_t publications = 20000;
    std::atomic<bool> writerDone { false };

    std::thread consumer ([&]
                          {
        for (uint64_t i = 1; i <= publications; ++i)
            engine->publishResult (makePatternResult (i));

        writerDone.store (true); });

    uint64_t newestSeen = 0;
    int reads = 0;

    while (! writerDone.load() || reads == 0)
    {
        const auto r = engine->getLatestResult();
        ASSERT_TRUE (isConsistentPattern (r)) << "torn copy at " << r.blockIndex;
        ASSERT_GE (r.blockIndex, newestSeen);
        newestSeen = r.blockIndex;
        ++reads;
    }

    consumer.join();
    EXPECT_EQ (engine->getLatestResult().blockIndex, publications);
    EXPECT_GT (reads, 0);
}

// The real thing: the worker thread analyses while the audio side queues
// blocks, reads results and gates them, as the block path does.
TEST (PitchEngineTsan, WorkerAndAudioThreadRunTogether)
{
    auto detector = std::make_unique<PitchDetector>();
    detector->prepare (44100.0, 512, 1);
    ASSERT_TRUE (detector->getEngine().isWorkerRunning());

    const auto lowTone = makeSine (220.0, 44100.0, 512 * 64);
    const auto highTone = makeSine (330.0, 44100.0, 512 * 64);
    std::atomic<bool> sawPitch { false };

    std::thread audio ([&]
                       {
        AnalysisState state;
        uint64_t block = 0;

        for (int round = 0; round < 6; ++round)
        {
            const auto& tone = (round % 2 == 0) ? lowTone : highTone;

            for (int i = 0; i < 64; ++i)
            {
                detector->analyze (makeMonoFrame (tone.data() + i * 512, 512, 44100.0, block++), state);

                if (state.getPitchResult().hasPitch)
                    sawPitch.store (true);

                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        } });

    audio.join();
    detector->getEngine().stopWorkerThread();
    EXPECT_GT (detector->getEngine().getAnalysisCount(), 0u);
    EXPECT_TRUE (sawPitch.load());

    detector->reset();
    EXPECT_FALSE (detector->getEngine().isWorkerRunning());
}

// Starting and stopping the worker repeatedly, with samples in flight.
TEST (PitchEngineTsan, RepeatedPrepareAndResetJoinTheWorker)
{
    auto engine = std::make_unique<PitchEngine>();
    const auto tone = makeSine (440.0, 44100.0, 1024);

    for (int i = 0; i < 20; ++i)
    {
        engine->prepare (44100.0, 512, 1);
        engine->pushFrame (makeMonoFrame (tone.data(), 1024, 44100.0, static_cast<uint64_t> (i)));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        engine->getLatestResult();
        engine->reset();
        ASSERT_FALSE (engine->isWorkerRunning());
    }
}
