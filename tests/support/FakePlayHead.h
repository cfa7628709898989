#pragma once

// A host play head whose position the test sets directly. Without a position
// it behaves like a host that reports nothing.
#include <juce_audio_basics/juce_audio_basics.h>

namespace tonlark::test
{
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void setPlaying (bool isPlaying)
    {
        auto info = position.orFallback (PositionInfo {});
        info.setIsPlaying (isPlaying);
        position = info;
    }

    juce::Optional<PositionInfo> position;
};
} // namespace tonlark::test
