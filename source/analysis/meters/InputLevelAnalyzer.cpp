/*
 * Measures each audio block on its own and hands the figures to the shared analysis state. Each
 * call of analyze reads the correlation switch once and passes it to measure, a static function
 * that keeps nothing between blocks. There the channels' squared samples are pooled into one RMS
 * level in decibels, and channels 0 and 1 are then compared for stereo correlation. Where nothing
 * can be measured, the result's flags keep their defaults.
 */
#include "analysis/meters/InputLevelAnalyzer.h"
#include "analysis/core/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonlark
{

namespace
{
    // A faulty device or plug-in upstream can deliver NaN or infinite samples.
    // For measuring they count as silence, so one bad sample cannot poison a block.
    inline double finiteOrZero (float x) noexcept
    {
        // A comparison with NaN is false, so this one test turns both NaN and infinities into 0.0.
        return std::abs (x) <= std::numeric_limits<float>::max() ? static_cast<double> (x) : 0.0;
    }
} // namespace

void InputLevelAnalyzer::prepare (double sampleRate, int blockSize, int numChannels)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = blockSize;
    preparedNumChannels = numChannels;
}

void InputLevelAnalyzer::analyze (const AudioFrame& frame, AnalysisState& state)
{
    state.setInputLevelResult (measure (frame, isCorrelationEnabled()));
}

TONLARK_WIDE_VECTOR_CLONES
InputLevelResult InputLevelAnalyzer::measure (const AudioFrame& frame, bool withCorrelation) noexcept
{
    InputLevelResult result;
    result.blockIndex = frame.blockIndex;

    const auto numChannels = std::clamp (frame.numChannels, 0, maxAnalyzedChannels);

    if (numChannels == 0 || frame.numSamples <= 0)
        return result;

    double sumOfSquares = 0.0;
    long long count = 0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& view = frame.channels[ch];

        if (view.samples == nullptr || view.numSamples <= 0)
            continue;

        // In four running sums, so each addition need not wait for the last.
        double sums[4] {};
        int i = 0;

        for (; i + 4 <= view.numSamples; i += 4)
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto x = finiteOrZero (view.samples[i + lane]);
                sums[lane] += x * x;
            }

        // The last one to three samples join the first sum: with 10 samples, two rounds of four
        // leave two for here.
        for (; i < view.numSamples; ++i)
        {
            const auto x = finiteOrZero (view.samples[i]);
            sums[0] += x * x;
        }

        sumOfSquares += (sums[0] + sums[1]) + (sums[2] + sums[3]);

        count += view.numSamples;
    }

    // Guards the division below when no channel had samples to read.
    if (count == 0)
        return result;

    // Set for measured samples however quiet they are, so digital silence counts too.
    result.hasSignal = true;
    const auto rms = std::sqrt (sumOfSquares / static_cast<double> (count));
    // The inner limit keeps log10 away from zero and the outer one sets the floor: silence gives
    // -120 dB, reported as -100, while an RMS of 0.5 gives about -6.
    result.rmsDb = static_cast<float> (std::max (-100.0, 20.0 * std::log10 (std::max (rms, 1.0e-6))));

    const auto& left = frame.channels[0];
    const auto& right = frame.channels[1];

    if (withCorrelation && numChannels >= 2 && left.samples != nullptr && right.samples != nullptr)
    {
        const auto n = std::min (left.numSamples, right.numSamples);
        double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto l = finiteOrZero (left.samples[i]);
            const auto r = finiteOrZero (right.samples[i]);
            sumLR += l * r;
            sumLL += l * l;
            sumRR += r * r;
        }

        // A silent channel has no defined correlation and would divide by almost zero, so the
        // result stays marked as not valid.
        if (sumLL > 1.0e-12 && sumRR > 1.0e-12)
        {
            const auto c = sumLR / std::sqrt (sumLL * sumRR);
            // Rounding can carry the quotient slightly past 1.
            result.correlation = static_cast<float> (std::clamp (c, -1.0, 1.0));
            result.correlationValid = true;
        }
    }

    return result;
}

} // namespace tonlark
