#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The host's transport as of the current block. Some hosts send a position
// only when it changes (a start, a stop, a jump, a new tempo or meter), as the
// LV2 time extension allows: between two positions the transport simply goes
// on. This play head stands between the host's and the analysis: a block that
// comes with a position takes it as it is; a block without one gets the last
// position, moved on by the samples processed since while the transport
// plays.
//
// A remembered position is dropped, and the transport reads as unavailable,
// when the host takes its play head away altogether, and when the processor
// is prepared or released (a new sample rate or a new session). It never
// expires with age: a host that plays on steadily sends nothing new.
//
// Audio thread only: a plain value copied in and moved on, no locks, no
// allocation.
class HostPositionMemory final : public juce::AudioPlayHead
{
public:
    // Once per block, before the block is analysed.
    void update (juce::AudioPlayHead* hostPlayHead, int numSamples, double sampleRate) noexcept;

    // Forgets the remembered position.
    void forget() noexcept;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    // Moves a position on by a number of samples: time, beats and bars go on
    // while it plays; a stopped transport stays where it is.
    static void advance (PositionInfo&, juce::int64 numSamples, double sampleRate) noexcept;

private:
    juce::Optional<PositionInfo> position;
    juce::int64 samplesSincePosition = 0; // the length of the block the position was used for
};
