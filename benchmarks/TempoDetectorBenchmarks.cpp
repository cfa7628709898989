#include "analysis/tempo/HeuristicTempoDetector.h"
#include "analysis/tempo/TempoBeatTracker.h"
#include "analysis/tempo/TempoOnsetFunction.h"

#include "RhythmSignals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// A stereo drum loop fed to a detector block after block on a running clock.
class DrumLoopFeeder
{
public:
    DrumLoopFeeder()
    {
        // 8 s at 120 BPM is a whole number of beats, so the loop stays in time.
        const auto drums = tonlark::testsignals::makeDrumPattern (sampleRate, 120.0, 8.0, 0.02f);
        left = drums.samples;
        right = drums.samples;

        for (auto& x : right)
            x *= 0.7f;

        detector->prepare (sampleRate, blockSize, 2);
    }

    tonlark::TempoDetectorOutput processNextBlock()
    {
        if (position + blockSize > left.size())
            position = 0;

        tonlark::AudioFrame frame;
        frame.sampleRate = sampleRate;
        frame.numChannels = 2;
        frame.numSamples = blockSize;
        frame.channels[0] = { left.data() + position, blockSize };
        frame.channels[1] = { right.data() + position, blockSize };

        const auto output = detector->process (frame, state, elapsedSamples / sampleRate, elapsedSamples);
        position += blockSize;
        elapsedSamples += blockSize;
        return output;
    }

    // Long enough for a full onset history and a settled tempo.
    void warmUp()
    {
        for (int i = 0; i < 800; ++i)
            processNextBlock();
    }

    std::unique_ptr<tonlark::HeuristicTempoDetector> detector = std::make_unique<tonlark::HeuristicTempoDetector>();

private:
    std::vector<float> left, right;
    size_t position = 0;
    double elapsedSamples = 0.0;
    tonlark::AnalysisState state;
};

// One 512-sample stereo block at 44.1 kHz, in steady state. Every fourth
// block also re-estimates the tempo, so the average covers both kinds.
void processStereoBlock (benchmark::State& state)
{
    DrumLoopFeeder feeder;
    feeder.warmUp();

    for (auto _ : state)
        benchmark::DoNotOptimize (feeder.processNextBlock());

    state.counters["blocks"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK (processStereoBlock)->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);

// The most expensive single step of a block: one tempo estimation over a
// full onset history.
void estimateTempoOnFullHistory (benchmark::State& state)
{
    DrumLoopFeeder feeder;
    feeder.warmUp();

    auto& estimator = feeder.detector->getPeriodicityEstimator();
    const auto& onsets = feeder.detector->getOnsetFunction();

    for (auto _ : state)
        benchmark::DoNotOptimize (estimator.estimateTempo (onsets.getOdfHistory(), onsets.getOdfFill(), onsets.getOdfWriteIndex()));
}

BENCHMARK (estimateTempoOnFullHistory)->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);

// The onset function's share of one hop: its 512 conditioned samples into
// the ring and one frame (the windowed spectrum and the flux of its levels),
// on the drum loop, as the detector feeds it.
void onsetFunctionHop (benchmark::State& state)
{
    const auto drums = tonlark::testsignals::makeDrumPattern (sampleRate, 120.0, 8.0, 0.02f);
    const auto hop = tonlark::HeuristicTempoDetector::referenceHopSamples;
    const auto hops = drums.samples.size() / static_cast<size_t> (hop);
    tonlark::TempoOnsetFunction onsets;
    size_t next = 0;

    for (auto _ : state)
    {
        onsets.pushMonoSamples (drums.samples.data() + next * static_cast<size_t> (hop), hop);
        benchmark::DoNotOptimize (onsets.processAnalysisFrame());
        next = (next + 1) % hops;
    }
}

BENCHMARK (onsetFunctionHop)->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);

// The beat tracker's envelope follower over one hop of the drum loop, with a
// tempo and a grid as in steady state (the near-beat thresholds apply part of
// the time).
void beatTrackerEnvelopeHop (benchmark::State& state)
{
    const auto drums = tonlark::testsignals::makeDrumPattern (sampleRate, 120.0, 8.0, 0.02f);
    const auto hop = tonlark::HeuristicTempoDetector::referenceHopSamples;
    const auto hops = drums.samples.size() / static_cast<size_t> (hop);
    tonlark::TempoBeatTracker tracker;
    tracker.prepare (sampleRate, hop);
    tracker.setTempo (120.0f, 0.9f);
    size_t next = 0;
    double elapsed = 0.0;

    for (auto _ : state)
    {
        const tonlark::TempoBeatTracker::SampleClock clock { elapsed / sampleRate, 1.0 / sampleRate, elapsed };
        tracker.processSamples (drums.samples.data() + next * static_cast<size_t> (hop), hop, 0, clock);
        benchmark::DoNotOptimize (tracker.decideBeatOfHop (0.1f, clock.blockStartSeconds));
        elapsed += hop;
        next = (next + 1) % hops;
    }
}

BENCHMARK (beatTrackerEnvelopeHop)->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);

} // namespace
