#include "plugin/sync/SyncOutClock.h"

#include <cmath>

void SyncOutClock::setShownTempo (float bpm) noexcept
{
    shownBpm.store (std::isfinite (bpm) && bpm > 0.0f ? bpm : 0.0f);
    shownTempoHandOvers.fetch_add (1);
}

double SyncOutClock::samplesToNextBeat (double anchorSamples, double blockStartSamples, double samplesPerBeat,
                                        double beatsItHolds) noexcept
{
    if (! (samplesPerBeat > 0.0) || ! std::isfinite (anchorSamples) || anchorSamples < 0.0)
        return -1.0;

    const auto sinceAnchor = blockStartSamples - anchorSamples;

    if (sinceAnchor <= 0.0)
        return -sinceAnchor;

    if (sinceAnchor > beatsItHolds * samplesPerBeat)
        return -1.0;

    const auto beatsSince = std::ceil (sinceAnchor / samplesPerBeat);
    return anchorSamples + beatsSince * samplesPerBeat - blockStartSamples;
}

double SyncOutClock::chooseTempo (const Block& block) noexcept
{
    const auto handOvers = shownTempoHandOvers.load();

    if (handOvers != handOversSeen)
    {
        handOversSeen = handOvers;
        secondsSinceHandOver = 0.0;
    }
    else if (block.sampleRate > 0.0)
    {
        secondsSinceHandOver += block.numSamples / block.sampleRate;
    }

    return secondsSinceHandOver <= shownTempoHoldSeconds ? static_cast<double> (shownBpm.load())
                                                         : static_cast<double> (block.ownReadingBpm);
}

double SyncOutClock::findNextBeat (const Block& block, double bpm) noexcept
{
    const auto blockStart = block.analysedSamples - block.numSamples;

    // A new tap is a beat played now (it reached the audio thread within
    // this block).
    if (block.tapCount != lastTapCount)
    {
        if (block.tapCount > lastTapCount)
            tapAnchorSamples = blockStart;
        else
            tapAnchorSamples = -1.0;

        lastTapCount = block.tapCount;
    }

    if (! (bpm > 0.0) || ! (block.sampleRate > 0.0))
        return -1.0;

    const auto samplesPerBeat = block.sampleRate * 60.0 / bpm;
    if (block.audioSource)
        return samplesToNextBeat (block.lastBeatSamples > 0.0 ? block.lastBeatSamples : -1.0, blockStart, samplesPerBeat);

    return samplesToNextBeat (tapAnchorSamples, blockStart, samplesPerBeat, beatsATapHolds);
}

int SyncOutClock::process (const Block& block) noexcept
{
    const auto bpm = chooseTempo (block);

    tonlark::MidiClockGenerator::Block clockBlock;
    clockBlock.sampleRate = block.sampleRate;
    clockBlock.numSamples = block.numSamples;
    clockBlock.bpm = bpm;
    clockBlock.samplesToNextBeat = findNextBeat (block, bpm > 0.0 ? bpm : generator.getTargetBpm());
    clockBlock.run = sendsMidiClock (getMode());
    clockBlock.heard = block.heard;

    const auto count = generator.process (clockBlock);
    sending.store (generator.isRunning() && block.heard);
    return count;
}
