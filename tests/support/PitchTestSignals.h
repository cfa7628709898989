/*
 * Builds sine tones as float vectors, joins them and wraps a stretch of one in an AudioFrame. The
 * frame is given a pointer into the caller's samples, so keep that vector alive and do not append
 * to it while the frame is in use.
 */
#pragma once

#include "analysis/core/AnalysisState.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tonlark::testing
{

// The angle is computed afresh from the index, so rounding errors do not add up. A negative length
// gives an empty vector.
inline std::vector<float> makeSine (double frequencyHz, double sampleRate, int numSamples,
                                    float amplitude = 0.5f, double phase = 0.0)
{
    std::vector<float> samples (static_cast<size_t> (std::max (0, numSamples)));
    const auto step = 2.0 * M_PI * frequencyHz / sampleRate;

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float> (std::sin (phase + step * static_cast<double> (i)));

    return samples;
}

inline void append (std::vector<float>& destination, const std::vector<float>& more)
{
    destination.insert (destination.end(), more.begin(), more.end());
}

// A one-channel frame over part of a sample vector.
inline AudioFrame makeMonoFrame (const float* samples, int numSamples, double sampleRate, uint64_t blockIndex)
{
    AudioFrame frame;
    frame.sampleRate = sampleRate;
    frame.blockIndex = blockIndex;
    frame.numChannels = 1;
    frame.numSamples = numSamples;
    frame.channels[0] = { samples, numSamples };
    return frame;
}

} // namespace tonlark::testing
