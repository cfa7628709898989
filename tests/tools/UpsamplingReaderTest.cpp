// Reading a file of a low sample rate at a multiple of it: the same sound,
// in the same place, whatever order the stretches are read in.
#include "UpsamplingReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tonlark::analyze;

namespace
{
// A WAV of the samples in memory, and a reader over it.
struct MemoryWav
{
    juce::MemoryBlock data;
    std::unique_ptr<juce::AudioFormatReader> reader;
};

std::unique_ptr<MemoryWav> makeWav (const std::vector<float>& samples, double rate)
{
    auto wav = std::make_unique<MemoryWav>();
    juce::WavAudioFormat format;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav->data, false), rate, 1, 32, {}, 0));
        const float* channels[] { samples.data() };
        writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size()));
    }

    wav->reader.reset (format.createReaderFor (new juce::MemoryInputStream (wav->data, false), true));
    return wav;
}

std::vector<float> sine (double hz, double rate, int length)
{
    std::vector<float> samples (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
        samples[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * hz * i / rate));

    return samples;
}
} // namespace

TEST (UpsamplingReader, ReadsAtAWholeMultipleOfLowRatesOnly)
{
    const struct
    {
        double rate;
        int factor;
    } cases[] { { 8000.0, 6 }, { 11025.0, 4 }, { 16000.0, 3 }, { 22050.0, 2 }, { 32000.0, 2 }, { 44100.0, 1 }, { 96000.0, 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (UpsamplingReader::getFactorFor (c.rate), c.factor) << c.rate;
}

TEST (UpsamplingReader, GivesTheSameSoundAtTheHigherRate)
{
    for (const auto rate : { 8000.0, 11025.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        const auto factor = UpsamplingReader::getFactorFor (rate);
        const auto length = static_cast<int> (rate); // a second
        const auto wav = makeWav (sine (440.0, rate, length), rate);
        ASSERT_NE (wav->reader, nullptr);
        UpsamplingReader upsampled (*wav->reader, factor);

        EXPECT_DOUBLE_EQ (upsampled.sampleRate, rate * factor);
        EXPECT_EQ (upsampled.lengthInSamples, static_cast<juce::int64> (length) * factor);

        juce::AudioBuffer<float> all (1, length * factor);
        ASSERT_TRUE (upsampled.read (&all, 0, length * factor, 0, true, false));

        // Away from the ends, each output sample is the sine at its own time.
        const auto outputRate = rate * factor;
        auto worst = 0.0;

        for (int i = factor * 64; i < (length - 64) * factor; ++i)
            worst = std::max (worst, std::abs (all.getSample (0, i) - 0.5 * std::sin (2.0 * M_PI * 440.0 * i / outputRate)));

        EXPECT_LT (worst, 0.005);

        // Read again in odd stretches, backwards: the same samples.
        juce::AudioBuffer<float> piece (1, 777);

        for (auto start = static_cast<juce::int64> (length * factor - 777); start > 0; start -= 5000)
        {
            ASSERT_TRUE (upsampled.read (&piece, 0, 777, start, true, false));

            for (int i = 0; i < 777; ++i)
                ASSERT_FLOAT_EQ (piece.getSample (0, i), all.getSample (0, static_cast<int> (start) + i)) << start + i;
        }
    }
}
