/*
 * Presents a low-rate audio file as one with a rate a whole number of times higher, computing
 * samples as they are asked for. getFactorFor picks the multiple, the constructor prepares one row
 * of filter weights for each position between two source samples, and readSamples fetches the
 * source stretch around a request and weighs it with those rows. The stretch buffer is reused from
 * call to call, so calls on one reader must not overlap.
 */
#include "UpsamplingReader.h"

#include <algorithm>
#include <cmath>

namespace tonlark::analyze
{

namespace
{
    constexpr double cutoff = 0.9; // of the source's Nyquist frequency

    double sinc (double x)
    {
        // The formula would divide zero by zero at the centre, where its limit is 1.
        return std::abs (x) < 1.0e-12 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
    }

    // Blackman over -1..1.
    double blackman (double x)
    {
        if (std::abs (x) >= 1.0)
            return 0.0;

        const auto a = juce::MathConstants<double>::pi * (x + 1.0);
        // At the centre, x = 0 gives 0.42 + 0.5 + 0.08 = 1; towards either edge it falls to 0.42 -
        // 0.5 + 0.08 = 0, so the taps fade out instead of stopping abruptly.
        return 0.42 - 0.5 * std::cos (a) + 0.08 * std::cos (2.0 * a);
    }
} // namespace

int UpsamplingReader::getFactorFor (double sampleRate) noexcept
{
    // Written as a negation so that NaN also gives 1, along with zero and negative rates.
    if (! (sampleRate > 0.0) || sampleRate >= minAnalysisRate)
        return 1;

    // Rounds up so that the result reaches the minimum: 22050 Hz gives 2, and 8000 Hz gives
    // 5.5125, so 6 and 48000 Hz. The small subtraction keeps a ratio that is whole but for
    // rounding error from going one step too high.
    return static_cast<int> (std::ceil (minAnalysisRate / sampleRate - 1.0e-9));
}

UpsamplingReader::UpsamplingReader (juce::AudioFormatReader& sourceReader, int upsamplingFactor)
    : juce::AudioFormatReader (nullptr, sourceReader.getFormatName())
    , source (sourceReader)
    , factor (std::max (1, upsamplingFactor))
{
    // The source is held by reference and not owned, so it must outlive this reader. These base
    // class fields are what callers go by, so rate and length have to grow by the same factor to
    // keep the duration.
    sampleRate = source.sampleRate * factor;
    bitsPerSample = 32;
    lengthInSamples = source.lengthInSamples * factor;
    numChannels = source.numChannels;
    usesFloatingPointData = true;

    // Output sample i * factor + phase lies phase / factor after source
    // sample i: it takes source samples i - halfTaps + 1 .. i + halfTaps.
    for (int phase = 0; phase < factor; ++phase)
    {
        std::vector<float> row (static_cast<size_t> (2 * halfTaps));
        const auto offset = static_cast<double> (phase) / factor;
        auto sum = 0.0;

        for (int j = 0; j < 2 * halfTaps; ++j)
        {
            // With factor 2 and phase 1 the offset is 0.5, so j = 15 and j = 16, the neighbours on
            // either side, lie at 0.5 and -0.5.
            const auto distance = offset - (j - halfTaps + 1);
            const auto weight = cutoff * sinc (cutoff * distance) * blackman (distance / halfTaps);
            row[static_cast<size_t> (j)] = static_cast<float> (weight);
            sum += weight;
        }

        // A steady level stays the same level.
        for (auto& w : row)
            w = static_cast<float> (w / sum);

        taps.push_back (std::move (row));
    }
}

bool UpsamplingReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    // Silences the part of the request past the end and shortens numSamples to match, possibly to
    // nothing.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                       lengthInSamples);

    if (numSamples <= 0)
        return true;

    // The source samples the outputs need, with room for the taps.
    const auto firstSource = startSampleInFile / factor - halfTaps + 1;
    const auto lastSource = (startSampleInFile + numSamples - 1) / factor + halfTaps;
    // Four outputs from 101 at factor 2 need source samples 50 - 15 = 35 to 52 + 16 = 68, so 34 of
    // them.
    const auto count = static_cast<int> (lastSource - firstSource + 1);
    const auto channels = std::min (numDestChannels, static_cast<int> (numChannels));

    // The memory may be kept from an earlier call, so it must be cleared: places outside the file
    // are not overwritten by the read below and have to count as silence.
    stretch.setSize (std::max (1, channels), count, false, false, true);
    stretch.clear();

    // Before the start and after the end the file is silent.
    const auto readFrom = std::max<juce::int64> (0, firstSource);
    const auto readTo = std::min<juce::int64> (source.lengthInSamples - 1, lastSource);
    auto ok = true;

    if (readTo >= readFrom)
    {
        std::vector<float*> pointers;

        for (int ch = 0; ch < channels; ++ch)
            pointers.push_back (stretch.getWritePointer (ch, static_cast<int> (readFrom - firstSource)));

        ok = source.read (pointers.data(), channels, readFrom, static_cast<int> (readTo - readFrom + 1));
    }

    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        // The channels are typed as int but carry floats, as usesFloatingPointData announces.
        auto* destination = reinterpret_cast<float*> (destChannels[ch]);

        if (destination == nullptr)
            continue;

        destination += startOffsetInDestBuffer;

        if (ch >= channels)
        {
            std::fill (destination, destination + numSamples, 0.0f);
            continue;
        }

        const auto* samples = stretch.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto output = startSampleInFile + i;
            const auto before = output / factor;
            const auto& row = taps[static_cast<size_t> (output % factor)];
            // Continuing the example, output 103 has before = 51 and phase 1; its taps start at
            // source sample 36, which is index 1 in the stretch.
            const auto* first = samples + (before - halfTaps + 1 - firstSource);
            auto sum = 0.0f;

            for (int j = 0; j < 2 * halfTaps; ++j)
                sum += row[static_cast<size_t> (j)] * first[j];

            destination[i] = sum;
        }
    }

    return ok;
}

} // namespace tonlark::analyze
