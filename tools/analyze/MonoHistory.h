#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonlark::analyze
{

// The newest `size` samples of a file's input, its channels mixed to one as
// the pitch engine hears them, oldest first: the window the engine analysed
// last, for measures the engine does not make itself. Before the first
// `size` samples the older part is silence.
class MonoHistory
{
public:
    explicit MonoHistory (int size)
        : samples (static_cast<size_t> (std::max (1, size)), 0.0f)
    {
    }

    int size() const noexcept { return static_cast<int> (samples.size()); }
    const float* newest() const noexcept { return samples.data(); }

    // The mean square of the history in dB (-200 for silence).
    double getLevelDb() const noexcept
    {
        double sum = 0.0;

        for (auto s : samples)
            sum += static_cast<double> (s) * s;

        return 10.0 * std::log10 (std::max (1.0e-20, sum / static_cast<double> (samples.size())));
    }

    void add (const juce::AudioBuffer<float>& block)
    {
        const auto count = block.getNumSamples();
        const auto length = size();
        const auto kept = std::max (0, length - count);

        std::move (samples.end() - kept, samples.end(), samples.begin());

        const auto fresh = std::min (count, length);
        const auto firstSample = count - fresh;
        auto* destination = samples.data() + kept;

        std::fill (destination, destination + fresh, 0.0f);

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* channel = block.getReadPointer (ch, firstSample);

            for (int i = 0; i < fresh; ++i)
                destination[i] += std::isfinite (channel[i]) ? channel[i] : 0.0f;
        }
    }

private:
    std::vector<float> samples;
};

} // namespace tonlark::analyze
