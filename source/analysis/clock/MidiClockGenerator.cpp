#include "analysis/clock/MidiClockGenerator.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{
namespace
{
    // The rate is glided and bent in steps this long, so the clock is the same
    // whatever the block size.
    constexpr int segmentSamples = 32;
    constexpr double lowestBpm = 1.0;
    constexpr double highestBpm = 999.0;

    // A phase error is taken out over about this many beats (within the bend's
    // limit), so a beat a little early or late moves the clock only a little.
    constexpr double beatsToMeetANearBeat = 8.0;
    constexpr double twoPi = 6.283185307179586;

    bool isUsable (double value) noexcept { return std::isfinite (value) && value > 0.0; }
} // namespace

int MidiClockEvent::toBytes (uint8_t* out) const noexcept
{
    out[0] = static_cast<uint8_t> (type);

    if (type != Type::songPosition)
        return 1;

    const auto position = std::min<int> (songPositionSixteenths, 0x3fff);
    out[1] = static_cast<uint8_t> (position & 0x7f);
    out[2] = static_cast<uint8_t> ((position >> 7) & 0x7f);
    return 3;
}

void MidiClockGenerator::reset() noexcept
{
    *this = MidiClockGenerator {};
}

double MidiClockGenerator::getCurrentBpm() const noexcept
{
    return rate * (1.0 + currentBend) * 60.0 / clocksPerQuarter;
}

void MidiClockGenerator::add (int offset, MidiClockEvent::Type type, uint16_t sixteenths) noexcept
{
    // Beyond the array (a block of more than a second at the highest tempo)
    // the clock is still counted, so it stays in time.
    if (numEvents >= maxEventsPerBlock)
        return;

    events[static_cast<size_t> (numEvents++)] = { offset, type, sixteenths };
}

int MidiClockGenerator::process (const Block& block) noexcept
{
    numEvents = 0;

    if (! isUsable (block.sampleRate) || block.numSamples < 0)
        return 0;

    if (isUsable (block.bpm))
        targetBpm = std::clamp (block.bpm, lowestBpm, highestBpm);

    if (! block.run)
    {
        if (running && block.heard)
            add (0, MidiClockEvent::Type::stop);

        running = false;
        announcePending = false;
        wasHeard = block.heard;
        return numEvents;
    }

    if (! running)
    {
        if (targetBpm <= 0.0)
        {
            wasHeard = block.heard;
            return 0; // nothing to send until there is a tempo
        }

        begin (block);
    }
    else if (block.heard && ! wasHeard)
    {
        announcePending = true;
    }

    wasHeard = block.heard;

    const auto samplesPerBeat = block.sampleRate * 60.0 / targetBpm;
    auto beatAt = std::isfinite (block.samplesToNextBeat) && block.samplesToNextBeat >= 0.0
                      ? std::fmod (block.samplesToNextBeat, samplesPerBeat)
                      : -1.0;

    for (int start = 0; start < block.numSamples; start += segmentSamples)
    {
        const auto length = std::min (segmentSamples, block.numSamples - start);

        if (beatAt >= 0.0)
            while (beatAt < static_cast<double> (start))
                beatAt += samplesPerBeat;

        runSegment (start, length, block.sampleRate, beatAt, block.heard);
    }

    return numEvents;
}

void MidiClockGenerator::begin (const Block& block) noexcept
{
    running = true;
    announcePending = false;
    clocksDone = 0;
    currentBend = 0.0;
    beatPhaseCos = beatPhaseSin = 0.0;
    rate = targetBpm * clocksPerQuarter / 60.0;

    // The first clock after Start is the first beat of the song: it is put on
    // the next beat heard, or sent at once when none is known.
    const auto samplesPerBeat = block.sampleRate * 60.0 / targetBpm;
    const auto beatAt = std::isfinite (block.samplesToNextBeat) && block.samplesToNextBeat >= 0.0
                            ? std::fmod (block.samplesToNextBeat, samplesPerBeat)
                            : 0.0;
    phase = -beatAt * rate / block.sampleRate;

    if (block.heard)
        add (0, MidiClockEvent::Type::start);
}

double MidiClockGenerator::bendTowards (double beatAt, int segmentStart, int length, double sampleRate) noexcept
{
    auto wanted = 0.0;

    if (beatAt >= 0.0)
    {
        // Where the clock would be at the beat, in clocks from the nearest quarter.
        const auto atBeat = phase + (beatAt - segmentStart) * rate / sampleRate;
        const auto error = std::remainder (atBeat, static_cast<double> (clocksPerQuarter));

        const auto angle = error * twoPi / clocksPerQuarter;
        const auto samplesPerBeat = sampleRate * 60.0 / targetBpm;
        const auto keep = std::exp (-length / (beatsAveraged * samplesPerBeat));
        beatPhaseCos = beatPhaseCos * keep + (1.0 - keep) * std::cos (angle);
        beatPhaseSin = beatPhaseSin * keep + (1.0 - keep) * std::sin (angle);

        const auto agreement = std::hypot (beatPhaseCos, beatPhaseSin);
        const auto meanError = std::atan2 (beatPhaseSin, beatPhaseCos) * clocksPerQuarter / twoPi;

        const auto limit = std::min (nearPhaseBend, nearIntervalBendSeconds * rate);

        if (agreement >= agreementNeeded && std::abs (meanError) <= nearBeatClocks)
            wanted = std::clamp (-meanError / (clocksPerQuarter * beatsToMeetANearBeat), -limit, limit);
    }

    // The bend itself changes smoothly, so the clock's spacing never steps.
    return wanted + (currentBend - wanted) * std::exp (-length / (bendGlideSeconds * sampleRate));
}

void MidiClockGenerator::runSegment (int start, int length, double sampleRate, double beatAt, bool heard) noexcept
{
    const auto targetRate = targetBpm * clocksPerQuarter / 60.0;
    rate = targetRate + (rate - targetRate) * std::exp (-length / (tempoGlideSeconds * sampleRate));
    currentBend = bendTowards (beatAt, start, length, sampleRate);

    const auto clocksPerSample = rate * (1.0 + currentBend) / sampleRate;
    const auto end = phase + clocksPerSample * length;

    while (static_cast<double> (clocksDone) <= end)
    {
        const auto samplesIn = (static_cast<double> (clocksDone) - phase) / clocksPerSample;

        if (samplesIn >= length)
            break;

        const auto offset = start + std::clamp (static_cast<int> (std::floor (samplesIn)), 0, length - 1);

        if (heard)
        {
            if (announcePending && clocksDone % (clocksPerQuarter / 4) == 0)
            {
                const auto sixteenths = clocksDone / (clocksPerQuarter / 4);
                add (offset, MidiClockEvent::Type::songPosition, static_cast<uint16_t> (std::min<int64_t> (sixteenths, 0x3fff)));
                add (offset, MidiClockEvent::Type::continuePlaying);
                announcePending = false;
            }

            if (! announcePending)
                add (offset, MidiClockEvent::Type::clock);
        }

        ++clocksDone;
    }

    phase = end;
}

} // namespace tonlark
