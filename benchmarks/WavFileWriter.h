#pragma once

// Writes generated benchmark audio as a WAV file.

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace tonlark::benchmarks
{

// Replaces `file` with the channels (numSamples each) as a WAV file of the
// given bit depth (16 = integer, 32 = float).
inline bool writeWavFile (const juce::File& file, double sampleRate, const std::vector<const float*>& channels,
                          int numSamples, int bitsPerSample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    const auto numChannels = static_cast<unsigned int> (channels.size());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, numChannels,
                                                                          bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromFloatArrays (channels.data(), static_cast<int> (channels.size()), numSamples);
}

} // namespace tonlark::benchmarks
