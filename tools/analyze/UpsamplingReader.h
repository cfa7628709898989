#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace tonlark::analyze
{

// A file of a low sample rate read at a whole multiple of it, at least
// 44.1 kHz: the pitch analysis reads a window of a fixed number of samples,
// which at 22.05 kHz lasts 0.19 s and at 8 kHz half a second, longer than a
// short note, and the note analysis takes a note's pitch from the windows
// within it. Upsampling adds nothing above the file's own band: each output
// sample comes from the file's samples around it through a windowed-sinc
// low-pass at 90 % of the file's Nyquist frequency (16 samples either side).
// Reads may come in any order; each reads the file's stretch it needs.
class UpsamplingReader : public juce::AudioFormatReader
{
public:
    static constexpr double minAnalysisRate = 44100.0;

    // The factor by which a file of `sampleRate` is read (1 from 44.1 kHz up).
    static int getFactorFor (double sampleRate) noexcept;

    UpsamplingReader (juce::AudioFormatReader& source, int factor);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    static constexpr int halfTaps = 16; // source samples either side

    juce::AudioFormatReader& source;
    int factor;
    // taps[phase][j] weighs the source sample j - halfTaps + 1 places after
    // the one at or before the output sample.
    std::vector<std::vector<float>> taps;
    juce::AudioBuffer<float> stretch;
};

} // namespace tonlark::analyze
