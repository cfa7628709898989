#include "plugin/sync/SyncOutClock.h"

#include <cmath>
#include <limits>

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
    {
        // On the fitted line while there is one (bpm is then its tempo), else
        // from the newest beat.
        if (const auto fitted = beatFit.samplesPerBeat(); fitted > 0.0 && std::abs (fitted - samplesPerBeat) < 1.0e-6 * samplesPerBeat)
            return samplesToNextBeat (beatFit.beatZero(), blockStart, fitted, std::numeric_limits<double>::max());

        // Without one, the newest beat sets where the clock starts; once it
        // runs, lone beats do not pull it about (a syncopated one would, and
        // a drum machine keeps time better than a beat that came alone).
        if (generator.isRunning())
            return -1.0;

        return samplesToNextBeat (block.lastBeatSamples > 0.0 ? block.lastBeatSamples : -1.0, blockStart, samplesPerBeat);
    }

    return samplesToNextBeat (tapAnchorSamples, blockStart, samplesPerBeat, beatsATapHolds);
}

void SyncOutClock::BeatFit::startAt (double sample) noexcept
{
    *this = BeatFit {};
    firstBeat = lastBeat = sample;
    add (0.0, 0.0);
}

void SyncOutClock::BeatFit::add (double k, double t) noexcept
{
    // Older beats count for less, so the line follows a band that drifts.
    if (beats > 0.0)
    {
        const auto fade = std::exp (-(k - lastK) / beatsRemembered);
        n *= fade;
        sumK *= fade;
        sumT *= fade;
        sumKK *= fade;
        sumKT *= fade;
        sumTT *= fade;
    }

    beats += 1.0;
    n += 1.0;
    sumK += k;
    sumT += t;
    sumKK += k * k;
    sumKT += k * t;
    sumTT += t * t;
    lastK = k;
}

double SyncOutClock::BeatFit::slope() const noexcept
{
    const auto denominator = n * sumKK - sumK * sumK;

    if (firstBeat < 0.0 || beats < 3.0 || ! (denominator > 0.0))
        return 0.0;

    return (n * sumKT - sumK * sumT) / denominator;
}

double SyncOutClock::BeatFit::samplesPerBeat() const noexcept
{
    const auto b = slope();

    if (! (b > 0.0) || lastK < beatsForAHeardTempo || beats < beatsForAHeardTempo)
        return 0.0;

    // The slope's standard error, from the beats' scatter about the line.
    const auto spreadK = sumKK - sumK * sumK / n;
    const auto spreadT = sumTT - sumT * sumT / n;
    const auto unexplained = std::max (0.0, spreadT - b * b * spreadK);
    const auto standardError = n > 2.0 ? std::sqrt (unexplained / (n - 2.0) / spreadK) : b;

    return standardError <= heardTempoStandardError * b ? b : 0.0;
}

double SyncOutClock::BeatFit::beatZero() const noexcept
{
    const auto slope = samplesPerBeat();
    return slope > 0.0 ? firstBeat + (sumT - slope * sumK) / n : -1.0;
}

double SyncOutClock::followHeardBeats (const Block& block, double cardBpm) noexcept
{
    if (! block.audioSource || ! (cardBpm > 0.0) || ! (block.sampleRate > 0.0))
    {
        beatFit = {};
        steadyBpm = 0.0;
        return cardBpm;
    }

    const auto cardPeriod = block.sampleRate * 60.0 / cardBpm;
    const auto beat = block.lastBeatSamples;

    if (beat > 0.0 && beat != beatFit.lastBeat)
    {
        if (beatFit.firstBeat < 0.0 || beat - beatFit.lastBeat > beatsWithoutABeatToStartOver * cardPeriod)
        {
            beatFit.startAt (beat);
        }
        else
        {
            // Which beat it is, counted on the fitted tempo once there is one.
            // (The line counts them before it is steady enough to set the
            // tempo: over many beats the card's period would miscount.)
            const auto slope = beatFit.lastK >= beatsForAHeardTempo ? beatFit.slope() : 0.0;
            const auto period = std::abs (slope - cardPeriod) < heardTempoAgreement * cardPeriod ? slope : cardPeriod;
            const auto k = std::round ((beat - beatFit.firstBeat) / period);
            const auto off = (beat - beatFit.firstBeat) - k * period;

            // A beat off the grid (an off-beat heard as a beat) is left out.
            if (k > beatFit.lastK && std::abs (off) < 0.15 * period)
                beatFit.add (k, beat - beatFit.firstBeat);

            beatFit.lastBeat = beat;
        }
    }

    const auto fitted = beatFit.samplesPerBeat();

    if (! (fitted > 0.0))
        return steadyReading (block, cardBpm);

    const auto heardBpm = block.sampleRate * 60.0 / fitted;

    // The card shows another tempo now (a change, Half or Double, an
    // alternate): the beats start a new fit.
    if (std::abs (heardBpm - cardBpm) > heardTempoAgreement * cardBpm)
    {
        beatFit = {};
        return steadyReading (block, cardBpm);
    }

    steadyBpm = heardBpm;
    return heardBpm;
}

double SyncOutClock::steadyReading (const Block& block, double cardBpm) noexcept
{
    if (! (steadyBpm > 0.0) || std::abs (cardBpm - steadyBpm) > heardTempoAgreement * steadyBpm)
    {
        steadyBpm = cardBpm;
        return steadyBpm;
    }

    const auto seconds = block.numSamples / block.sampleRate;
    steadyBpm += (cardBpm - steadyBpm) * (1.0 - std::exp (-seconds / readingAveragedSeconds));
    return steadyBpm;
}

int SyncOutClock::process (const Block& block) noexcept
{
    const auto bpm = followHeardBeats (block, chooseTempo (block));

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
