/*
 * Adds each block's length in seconds to a running total and reports that total as the play head's
 * time. The rate stored at device start converts samples to seconds and back, and a rate of 0
 * halts the count. Nothing here sets the total back.
 */
#include "plugin/standalone/StandaloneDeviceClock.h"

void StandaloneDeviceClock::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    deviceStarted (device != nullptr ? device->getCurrentSampleRate() : 0.0);
}

void StandaloneDeviceClock::deviceStarted (double sampleRate) noexcept
{
    // Only the rate changes: the time goes on from where it stood.
    rate.store (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0, std::memory_order_relaxed);
}

void StandaloneDeviceClock::countBlock (int numSamples) noexcept
{
    const auto r = rate.load (std::memory_order_relaxed);

    // At 48000 Hz a block of 480 samples adds 0.01 s. The separate load and store rely on a single
    // thread doing the counting.
    if (r > 0.0 && numSamples > 0)
        seconds.store (seconds.load (std::memory_order_relaxed) + numSamples / r, std::memory_order_relaxed);
}

void StandaloneDeviceClock::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                              int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds every callback's output: this one adds nothing.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    countBlock (numSamples);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneDeviceClock::getPosition() const
{
    PositionInfo info;
    const auto s = getSeconds();
    const auto r = rate.load (std::memory_order_relaxed);
    info.setTimeInSeconds (s);

    // The sample position follows the current rate: 2 s reads as 96000 at 48000 Hz and as 192000
    // at 96000 Hz.
    if (r > 0.0)
        info.setTimeInSamples (static_cast<juce::int64> (std::llround (s * r)));

    info.setIsPlaying (false);
    return info;
}
