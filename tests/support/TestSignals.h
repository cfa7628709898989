/*
 * Fills every channel of an audio buffer with one signal, a sine or a constant, replacing the
 * samples already there; a buffer without channels or samples stays untouched.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace tonlark::test
{

// `startSample` keeps the phase running across blocks: pass 512 after a first block of 512
// samples.
inline void fillSine (juce::AudioBuffer<float>& buffer, double frequencyHz, double sampleRate,
                      float amplitude = 0.5f, long long startSample = 0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * static_cast<double> (startSample + i) / sampleRate)));
}

inline void fillConstant (juce::AudioBuffer<float>& buffer, float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());
}

} // namespace tonlark::test
