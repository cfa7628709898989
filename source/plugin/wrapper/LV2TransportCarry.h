#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tonlark
{

// One LV2 time:Position message as the host sent it. Every field may be
// missing. Beats count in the meter's beat unit (an eighth in 7/8), bars and
// beats from zero, as the LV2 time extension has them.
struct LV2TimePosition
{
    std::optional<double> frame; // time:frame
    std::optional<double> speed; // time:speed: 1 plays, 0 stands, -1 plays backwards
    std::optional<double> bar; // time:bar
    std::optional<double> barBeat; // time:barBeat, the beat within the bar
    std::optional<double> beat; // time:beat, beats since the start
    std::optional<double> beatUnit; // time:beatUnit, 4 for quarters
    std::optional<double> beatsPerBar; // time:beatsPerBar
    std::optional<double> beatsPerMinute; // time:beatsPerMinute
};

// The host's transport between its time:Position messages. The LV2 time
// extension lets a host send a position only when the transport changes (a
// start, a stop, a jump, a new tempo or meter); in between the transport
// goes on by itself. This keeps the last position and moves it on, block by
// block, by the block's length at the host's speed: frames by samples, beats
// by the tempo, bars as the beats cross them. A new message replaces all of
// it. A stopped transport stays where it is.
//
// Plain values, no allocation: it runs on the audio thread.
class LV2TransportCarry
{
public:
    explicit LV2TransportCarry (double sampleRateIn) noexcept
        : sampleRate (sampleRateIn)
    {
    }

    // At the start of each block: moves the position on by the samples the
    // previous block still had after the position it was given.
    void beginBlock (uint32_t numSamples) noexcept
    {
        if (position.has_value())
            advance (*position, static_cast<double> (samplesLeftInBlock), sampleRate);

        blockLength = numSamples;
        samplesLeftInBlock = numSamples;
    }

    // A message arrived in the current block, `offset` samples into it.
    void receive (const LV2TimePosition& message, int64_t offset) noexcept
    {
        position = sanitised (message);
        const auto length = static_cast<int64_t> (blockLength);
        samplesLeftInBlock = static_cast<uint32_t> (length - std::clamp<int64_t> (offset, 0, length));
    }

    // Empty until the host has sent a position.
    const std::optional<LV2TimePosition>& getPosition() const noexcept { return position; }

    static bool isPlaying (const LV2TimePosition& p) noexcept { return p.speed.value_or (0.0) != 0.0; }

    // The position in quarter notes, from the running beat when the host
    // gives one, else from the bar and the beat within it.
    static std::optional<double> quarterNotes (const LV2TimePosition& p) noexcept
    {
        const auto unit = p.beatUnit.value_or (4.0);

        if (p.beat.has_value())
            return *p.beat * 4.0 / unit;

        if (p.bar.has_value() && p.barBeat.has_value() && p.beatsPerBar.has_value())
            return (*p.bar * *p.beatsPerBar + *p.barBeat) * 4.0 / unit;

        return std::nullopt;
    }

    // Where the current bar began, in quarter notes.
    static std::optional<double> barStartQuarterNotes (const LV2TimePosition& p) noexcept
    {
        if (! p.beatsPerBar.has_value())
            return std::nullopt;

        const auto unit = p.beatUnit.value_or (4.0);

        if (p.bar.has_value())
            return *p.bar * *p.beatsPerBar * 4.0 / unit;

        if (p.beat.has_value())
            return std::floor (*p.beat / *p.beatsPerBar) * *p.beatsPerBar * 4.0 / unit;

        return std::nullopt;
    }

    // Moves a position on by `numSamples` at its speed.
    static void advance (LV2TimePosition& p, double numSamples, double sampleRate) noexcept
    {
        const auto speed = p.speed.value_or (0.0);

        if (speed == 0.0 || ! (numSamples > 0.0))
            return;

        const auto frames = numSamples * speed;

        if (p.frame.has_value())
            p.frame = *p.frame + frames;

        if (! (sampleRate > 0.0) || ! p.beatsPerMinute.has_value() || *p.beatsPerMinute <= 0.0)
            return;

        const auto beats = frames / sampleRate * *p.beatsPerMinute / 60.0;

        if (p.beat.has_value())
            p.beat = *p.beat + beats;

        if (p.barBeat.has_value())
            p.barBeat = *p.barBeat + beats;

        if (p.barBeat.has_value() && p.beatsPerBar.has_value() && *p.beatsPerBar > 0.0)
        {
            // Bars crossed in either direction.
            const auto barsCrossed = std::floor (*p.barBeat / *p.beatsPerBar);
            p.barBeat = *p.barBeat - barsCrossed * *p.beatsPerBar;

            if (p.bar.has_value())
                p.bar = *p.bar + barsCrossed;
        }
    }

private:
    // A value a host got wrong (not finite, a meter of no beats) counts as
    // not sent.
    static LV2TimePosition sanitised (LV2TimePosition p) noexcept
    {
        for (auto* field : { &p.frame, &p.speed, &p.bar, &p.barBeat, &p.beat, &p.beatUnit, &p.beatsPerBar, &p.beatsPerMinute })
            if (field->has_value() && ! std::isfinite (**field))
                field->reset();

        for (auto* field : { &p.beatUnit, &p.beatsPerBar })
            if (field->has_value() && **field <= 0.0)
                field->reset();

        return p;
    }

    double sampleRate;
    std::optional<LV2TimePosition> position;
    uint32_t blockLength = 0;
    uint32_t samplesLeftInBlock = 0;
};

} // namespace tonlark
