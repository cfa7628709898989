// The tempo analysis filters act on what the detector analyses: a low cut
// above a kick drum's fundamental takes the kicks out of the spectrum the
// onsets are found in. (The onset function itself is normalised to its own
// running level, so it is the spectrum that shows what the detector hears.)
#include "analysis/tempo/HeuristicTempoDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;

// A kick pattern at 120 BPM made of 60 Hz bursts only: a 15 ms rise (so the
// attack adds no click above the fundamental), 150 ms decay.
std::vector<float> lowKicks (double seconds)
{
    std::vector<float> out (static_cast<size_t> (seconds * sampleRate), 0.0f);
    const auto beat = static_cast<size_t> (0.5 * sampleRate);
    const auto length = static_cast<size_t> (0.2 * sampleRate);

    for (size_t start = 0; start + length < out.size(); start += beat)
        for (size_t i = 0; i < length; ++i)
        {
            const auto t = static_cast<double> (i) / sampleRate;
            const auto envelope = std::min (t / 0.015, 1.0) * std::exp (-t / 0.05);
            out[start + i] = static_cast<float> (0.8 * envelope * std::sin (2.0 * M_PI * 60.0 * t));
        }

    return out;
}

// The loudest spectrum (summed over its lower bins, where the kicks are) the
// detector analysed over the excerpt.
float loudestSpectrum (bool lowCutOn, float lowCutHz)
{
    tonlark::HeuristicTempoDetector detector;
    detector.prepare (sampleRate, 512, 1);
    detector.setTempoAnalysisFilterSettings (lowCutOn, lowCutHz, false, 20000.0f);

    const auto audio = lowKicks (6.0);
    tonlark::AnalysisState state;
    auto strongest = 0.0f;
    double elapsed = 0.0;

    for (size_t start = 0; start < audio.size(); start += 512)
    {
        tonlark::AudioFrame frame;
        frame.sampleRate = sampleRate;
        frame.numChannels = 1;
        frame.numSamples = static_cast<int> (std::min<size_t> (512, audio.size() - start));
        frame.channels[0] = { audio.data() + start, frame.numSamples };
        detector.process (frame, state, elapsed / sampleRate, elapsed);
        elapsed += frame.numSamples;

        auto sum = 0.0f;

        for (int bin = 0; bin < 64; ++bin)
            sum += detector.getSpectrumMagnitude (bin);

        strongest = std::max (strongest, sum);
    }

    return strongest;
}

TEST (TempoAnalysisFilter, ALowCutAt200HzTakesLowKicksOutOfTheOnsets)
{
    const auto open = loudestSpectrum (false, 200.0f);
    const auto lowCut = loudestSpectrum (true, 200.0f);
    const auto belowTheKick = loudestSpectrum (true, 30.0f);

    ASSERT_GT (open, 0.0f) << "the detector hears the kicks without the filter";
    // The low cut falls 12 dB an octave: 60 Hz, 1.7 octaves below 200 Hz, is
    // about 21 dB down (a tenth), 16 dB at the least with the bursts' edges.
    EXPECT_LT (lowCut, 0.15f * open) << "a low cut at 200 Hz leaves little of the kicks";
    EXPECT_GT (belowTheKick, 0.5f * open) << "a low cut at 30 Hz leaves a 60 Hz kick alone";
}
} // namespace
