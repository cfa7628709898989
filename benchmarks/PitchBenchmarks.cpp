/*
 * Times the pitch engine at three depths: one analysis of a prepared window, a second of audio
 * block by block, and the bare difference function beside a plain-loop version. All four
 * benchmarks draw on one shared test tone, fetched before the timed loop so that building it is
 * not measured. The engine runs in manual mode, where the benchmark itself calls for pending
 * samples to be processed after pushing a frame.
 */
#include "analysis/pitch/PitchEngine.h"
#include "PitchTestSignals.h"
#include "ToneSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using tonlark::PitchEngine;
using tonlark::PitchWorkerMode;
using tonlark::testing::makeMonoFrame;
using tonlark::testsignals::makeTone;
using tonlark::testsignals::ToneKind;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// Built once, on the first call; later calls return the same vector, so pointers into it stay
// valid while benchmarks run.
const std::vector<float>& getTestTone()
{
    // A band-limited sawtooth: a realistic, harmonically rich test tone.
    static const auto tone = []
    {
        std::mt19937 random; // a sawtooth's partials all start at phase 0
        return makeTone (ToneKind::sawtooth, 196.0, sampleRate, static_cast<int> (sampleRate), random);
    }();
    return tone;
}

std::unique_ptr<PitchEngine> makeManualEngine()
{
    auto engine = std::make_unique<PitchEngine>();
    engine->setWorkerMode (PitchWorkerMode::manual);
    engine->prepare (sampleRate, blockSize, 1);
    return engine;
}

// One YIN analysis of a 4096-sample window at 44.1 kHz.
void runYinAnalysisOnOneWindow (benchmark::State& state)
{
    auto engine = makeManualEngine();
    const auto& tone = getTestTone();
    // Filling the engine happens once, outside the timing; 8192 samples is twice the window
    // analysed below.
    engine->pushFrame (makeMonoFrame (tone.data(), 8192, sampleRate, 0));
    engine->processPendingSamples();

    for (auto _ : state)
    {
        auto frequency = 0.0f, confidence = 0.0f, levelDb = 0.0f;
        // The copy sits inside the loop, so its cost counts towards each analysis.
        engine->copyLatestAnalysisWindow (4096, 4096);
        benchmark::DoNotOptimize (engine->runYinAnalysis (4096, frequency, confidence, levelDb));
        benchmark::DoNotOptimize (frequency);
    }

    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()));
}
BENCHMARK (runYinAnalysisOnOneWindow)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);

// A whole second of audio through the deterministic drive, in 512-sample
// blocks: queueing, history, every analysis and the hand-over.
void oneSecondThroughTheManualDrive (benchmark::State& state)
{
    auto engine = makeManualEngine();
    const auto& tone = getTestTone();
    int64_t analyses = 0;

    for (auto _ : state)
    {
        // Every iteration starts over from here with block index 0, so the time includes prepare.
        engine->prepare (sampleRate, blockSize, 1);
        uint64_t blockIndex = 0;

        // Only whole blocks are pushed: 44100 samples give 86 blocks (44032 samples), and the last
        // 68 are left out.
        for (size_t start = 0; start + blockSize <= tone.size(); start += blockSize)
        {
            engine->pushFrame (makeMonoFrame (tone.data() + start, blockSize, sampleRate, blockIndex++));
            analyses += engine->processPendingSamples();
            benchmark::DoNotOptimize (engine->getLatestResult());
        }
    }

    // The total spans all iterations, so kAvgIterations divides it by their number: 240 analyses
    // over 3 iterations would show as 80.
    state.counters["analysesPerSecondOfAudio"] = benchmark::Counter (static_cast<double> (analyses),
                                                                     benchmark::Counter::kAvgIterations);
}
BENCHMARK (oneSecondThroughTheManualDrive)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// The difference function as a plain loop with one accumulator, for
// comparison with the engine's own inner loop below.
void differenceFunctionPlainLoop (benchmark::State& state)
{
    const auto& tone = getTestTone();
    std::vector<double> x (tone.begin(), tone.begin() + 4096);
    std::vector<float> d (4096);

    for (auto _ : state)
    {
        for (int lag = 1; lag <= 1103; ++lag)
        {
            auto sum = 0.0;
            // Stopping at 4096 - lag keeps j + lag inside x; lag 1103 therefore sums 2993 terms,
            // lag 1 sums 4095.
            for (int j = 0; j < 4096 - lag; ++j)
            {
                const auto diff = x[static_cast<size_t> (j)] - x[static_cast<size_t> (j + lag)];
                sum += diff * diff;
            }
            d[static_cast<size_t> (lag)] = static_cast<float> (sum);
        }
        benchmark::DoNotOptimize (d.data());
        // Makes the compiler treat d as read, otherwise it could drop the stores and the work
        // behind them.
        benchmark::ClobberMemory();
    }
}
BENCHMARK (differenceFunctionPlainLoop)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);

// Uses the same samples, length and largest lag as the plain loop; changing one without the other
// makes the two times incomparable.
void differenceFunctionEngineLoop (benchmark::State& state)
{
    const auto& tone = getTestTone();
    std::vector<double> x (tone.begin(), tone.begin() + 4096);
    std::vector<float> d (4096);

    for (auto _ : state)
    {
        PitchEngine::computeDifferenceFunction (x.data(), 4096, 1103, d.data());
        benchmark::DoNotOptimize (d.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (differenceFunctionEngineLoop)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);

} // namespace
