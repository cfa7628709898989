// Tempo accuracy report: the engine in Live mode over generated rhythm
// excerpts with known tempo. Prints, per kind of excerpt and overall:
//   Accuracy 1  the final shown tempo within 4 % of the truth
//   Accuracy 2  within 4 % of the truth times 1/3, 1/2, 1, 2 or 3
//   the median time until the shown tempo settles within 4 % for good.
// Usage: tonlark_tempo_accuracy_report [BLOCK_SIZE] (default 512 samples per
// block), to see what the audio device's buffer size does to the figures.
#include "LiveTempoRun.h"
#include "RhythmSignals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

using namespace tonlark::testsignals;

namespace
{
// Rate at which the excerpts are generated; the engine run takes its rate from the signal itself,
// so the two stay in step.
constexpr double sampleRate = 44100.0;
constexpr double excerptSeconds = 30.0;

// Scores for one excerpt. A hit on accuracy1 is also a hit on accuracy2, because the factor 1.0 is
// among those tried. A negative settled means the tempo never settled.
struct Outcome
{
    bool accuracy1 = false, accuracy2 = false;
    double settled = -1.0;
};

// Relative error test: for a truth of 120, values from 115.2 to 124.8 pass. A value of zero or
// less, meaning no tempo was shown, fails at once. The truth is a divisor, so it must be positive.
bool within (double value, double truth, double tolerance = 0.04)
{
    return value > 0.0 && std::abs (value - truth) / truth <= tolerance;
}

Outcome measure (const RhythmSignal& signal, double bpm, int blockSize)
{
    const auto trace = runLiveTempo (signal.samples, signal.sampleRate, blockSize);
    Outcome outcome;
    outcome.accuracy1 = within (trace.finalBpm, bpm);

    // The tolerance scales with the related tempo: for 120 BPM the factor 0.5 accepts 57.6 to
    // 62.4.
    for (const auto factor : { 1.0 / 3.0, 0.5, 1.0, 2.0, 3.0 })
        outcome.accuracy2 = outcome.accuracy2 || within (trace.finalBpm, bpm * factor);

    outcome.settled = trace.settledSeconds (bpm);
    // The temporary string behind c_str() lives until the printf call is finished. Cutting to five
    // characters truncates rather than rounds, so 12.345678 prints as 12.34.
    std::printf ("    %-28s %6.1f BPM -> %7.2f BPM  (%s)%s\n", "", bpm, static_cast<double> (trace.finalBpm),
                 outcome.accuracy1 ? "ok" : (outcome.accuracy2 ? "related" : "wrong"),
                 outcome.settled >= 0.0 ? (" settled after " + std::to_string (outcome.settled).substr (0, 5) + " s").c_str() : "");
    return outcome;
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values, so 2, 4,
// 6, 8 yields 6, and an empty list gives -1.
double median (std::vector<double> values)
{
    if (values.empty())
        return -1.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char* argv[])
{
    // Text that is not a number becomes 0 in atoi and is then raised to 16.
    const auto blockSize = argc > 1 ? std::clamp (std::atoi (argv[1]), 16, 8192) : 512;
    const std::vector<double> tempi (std::begin (rhythmExcerptTempi), std::end (rhythmExcerptTempi));
    const auto& kinds = rhythmExcerptKinds;

    int total = 0, hits1 = 0, hits2 = 0;
    std::vector<double> allSettled;
    const auto started = std::chrono::steady_clock::now();

    std::printf ("Tempo accuracy: the engine in Live mode, %d excerpts of %.0f s at %.0f Hz, blocks of %d samples\n\n",
                 static_cast<int> (tempi.size() * std::size (kinds)), excerptSeconds, sampleRate, blockSize);

    for (const auto& kind : kinds)
    {
        std::printf ("  %s\n", kind.name);
        int kindHits1 = 0, kindHits2 = 0;
        std::vector<double> settled;

        for (size_t i = 0; i < tempi.size(); ++i)
        {
            // The last argument depends only on the tempo's index, so repeated runs pass the same
            // values for each excerpt.
            const auto outcome = measure (kind.make (sampleRate, tempi[i], excerptSeconds, static_cast<uint32_t> (i + 1)), tempi[i], blockSize);
            kindHits1 += outcome.accuracy1 ? 1 : 0;
            kindHits2 += outcome.accuracy2 ? 1 : 0;

            // Excerpts that never settled are left out, so they do not lengthen the median; read
            // it together with the accuracy figures.
            if (outcome.settled >= 0.0)
                settled.push_back (outcome.settled);
        }

        const auto n = static_cast<double> (tempi.size());
        std::printf ("    Accuracy 1 %5.1f %%   Accuracy 2 %5.1f %%   median time to settle %.1f s\n\n",
                     100.0 * kindHits1 / n, 100.0 * kindHits2 / n, median (settled));

        total += static_cast<int> (tempi.size());
        hits1 += kindHits1;
        hits2 += kindHits2;
        // Pools the single times, so the closing figure is a median over excerpts and not a median
        // of the kinds' medians.
        allSettled.insert (allSettled.end(), settled.begin(), settled.end());
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("All %d excerpts: Accuracy 1 %.1f %%, Accuracy 2 %.1f %%, median time to settle %.1f s\n",
                 total, 100.0 * hits1 / total, 100.0 * hits2 / total, median (allSettled));
    // The measured time includes generating the excerpts. For example, 100 excerpts of 30 s done
    // in 10 s would print 300.
    std::printf ("Analysis ran %.0f times faster than real time.\n", total * excerptSeconds / seconds);
    return 0;
}
