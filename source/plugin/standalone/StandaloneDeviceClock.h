#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

// The standalone application's play head: the time the audio device has run
// since it first started, counted in the device's own callbacks. JUCE's
// player counts from its latest start instead, so the host card's SMPTE
// clock went back to zero whenever audio stopped and started, and jumped
// when the player started over. This clock goes on from where it stood when
// the device stops and starts again (at any rate), and never jumps. It
// reports elapsed time only, never "playing".
//
// Added to the device manager as a callback of its own (it writes silence)
// and set as the processor's play head. Audio thread only, but for
// getSeconds, which tests and the message thread may read.
class StandaloneDeviceClock final : public juce::AudioIODeviceCallback
    , public juce::AudioPlayHead
{
public:
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;

    juce::Optional<PositionInfo> getPosition() const override;

    // Starts a device at `sampleRate` and counts a block: what the device
    // manager calls, for a test without a device.
    void deviceStarted (double sampleRate) noexcept;
    void countBlock (int numSamples) noexcept;

    double getSeconds() const noexcept { return seconds.load (std::memory_order_relaxed); }

private:
    std::atomic<double> seconds { 0.0 };
    std::atomic<double> rate { 0.0 };
};
