/*
 * Fills the gaps between the positions a host sends. On each block, update() clears the memory,
 * replaces it with a fresh position, or has advance() move the stored one on by the previous
 * block's length.
 */
#include "plugin/state/HostPositionMemory.h"

#include <cmath>

void HostPositionMemory::update (juce::AudioPlayHead* hostPlayHead, int numSamples, double sampleRate) noexcept
{
    const auto blockSamples = static_cast<juce::int64> (juce::jmax (0, numSamples));

    if (hostPlayHead == nullptr)
    {
        forget();
        return;
    }

    if (auto fresh = hostPlayHead->getPosition())
    {
        position = *fresh;
        // The position belongs to this block's start, so its length counts only at the next
        // update: after blocks of 512 and then 256 samples, the second one is moved on by 512.
        samplesSincePosition = blockSamples;
        return;
    }

    if (! position.hasValue())
        return;

    advance (*position, samplesSincePosition, sampleRate);
    samplesSincePosition = blockSamples;
}

void HostPositionMemory::forget() noexcept
{
    position = {};
    samplesSincePosition = 0;
}

void HostPositionMemory::advance (PositionInfo& info, juce::int64 numSamples, double sampleRate) noexcept
{
    if (! info.getIsPlaying() || numSamples <= 0)
        return;

    // The host's clock reading belongs to the block it came with.
    info.setHostTimeNs ({});

    if (const auto samples = info.getTimeInSamples())
        info.setTimeInSamples (*samples + numSamples);

    // The sample count above needs no rate, but seconds and beats do. The negated comparison also
    // catches NaN.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    const auto seconds = static_cast<double> (numSamples) / sampleRate;

    if (const auto time = info.getTimeInSeconds())
        info.setTimeInSeconds (*time + seconds);

    const auto bpm = info.getBpm();
    const auto ppq = info.getPpqPosition();

    if (! bpm.hasValue() || ! ppq.hasValue() || ! std::isfinite (*bpm) || *bpm <= 0.0)
        return;

    // At 120 BPM, 24000 samples at 48000 Hz are 0.5 s, which is one quarter note.
    const auto newPpq = *ppq + seconds * *bpm / 60.0;
    info.setPpqPosition (newPpq);

    // Bars follow the beats when the meter is known.
    const auto signature = info.getTimeSignature();
    const auto barStart = info.getPpqPositionOfLastBarStart();

    if (! signature.hasValue() || ! barStart.hasValue() || signature->numerator <= 0 || signature->denominator <= 0)
        return;

    // Bar length in quarter notes: 4 for 4/4, 3 for 6/8.
    const auto barLength = 4.0 * signature->numerator / signature->denominator;
    const auto barsPassed = std::floor ((newPpq - *barStart) / barLength);

    // In 4/4 with the last bar start at 0, a position of 9 gives two bars passed, so the bar start
    // moves to 8 and the count rises by 2. Below 1 the position is still in the same bar.
    if (barsPassed >= 1.0 && std::isfinite (barsPassed))
    {
        info.setPpqPositionOfLastBarStart (*barStart + barsPassed * barLength);

        if (const auto bars = info.getBarCount())
            info.setBarCount (*bars + static_cast<juce::int64> (barsPassed));
    }
}
