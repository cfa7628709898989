// The LV2 play head's transport between the host's position messages: a host
// that sends a position only when the transport changes still gives the
// plug-in a position in every block, moved on by the samples played since.
#include "plugin/wrapper/LV2TransportCarry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using tonlark::LV2TimePosition;
using tonlark::LV2TransportCarry;

// Both tables work their expected values out at this rate (24000 samples a beat at 120 BPM), so
// changing it means recalculating every row.
constexpr double rate = 48000.0;

// Bar and beat within the bar as Ardour sends them (no running beat).
LV2TimePosition hostPosition (double frame, double speed, double bpm, double beatsPerBar, double beatUnit, double bar, double barBeat)
{
    // The running beat is left unset here; a case that wants one sets it on the returned position.
    LV2TimePosition p;
    p.frame = frame;
    p.speed = speed;
    p.beatsPerMinute = bpm;
    p.beatsPerBar = beatsPerBar;
    p.beatUnit = beatUnit;
    p.bar = bar;
    p.barBeat = barBeat;
    return p;
}

// One host message and the moment it arrives. Blocks count from 0, so a message whose block is not
// below the number of blocks run is never delivered.
struct Message
{
    int block; // the block it comes in
    int64_t offset; // samples into that block
    LV2TimePosition position;
};

// Runs blocks of the given lengths (repeated), with the messages in their
// blocks; returns the position the last block reads.
std::optional<LV2TimePosition> run (const std::vector<uint32_t>& blockLengths, int blocks, const std::vector<Message>& messages)
{
    // A new carry for each run, so no position leaks from one case into the next.
    LV2TransportCarry carry (rate);

    for (int b = 0; b < blocks; ++b)
    {
        // The block is opened before its messages are handed over, because an offset counts from
        // the start of the block just begun. The lengths repeat in turn: with four lengths, block
        // 4 uses the first one again.
        carry.beginBlock (blockLengths[(size_t) b % blockLengths.size()]);

        // Messages for the same block are delivered in list order, so list them by rising offset.
        for (const auto& m : messages)
            if (m.block == b)
                carry.receive (m.position, m.offset);
    }

    // This reads the position at the start of the last block, whose own samples are not counted
    // yet. A message at sample 0 of block 0 has therefore moved on by blocks - 1 lengths: 101
    // blocks of 480 give 48000 samples, not 48480.
    return carry.getPosition();
}
} // namespace

// Each row plays its messages through run() and checks the position in samples, in bar and beat,
// and in quarter notes. In the 7/8 row, 330 blocks of 480 are 158400 samples; at 140 eighths a
// minute that is 7.7 eighths, so bar 1, beat 0.7, and 3.85 quarter notes with the bar starting at
// 3.5.
TEST (LV2TransportCarry, MovesTheLastPositionOnUntilTheNext)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> blockLengths;
        int blocks;
        std::vector<Message> messages;
        bool hasPosition, playing;
        // bar counts from 0 and barBeat is in units of the meter's beat, while the last two are
        // always in quarter notes, so they differ from the beat count when the beat unit is not 4.
        double frame, bar, barBeat, quarterNotes, barStartQuarterNotes;
    };

    // 120 BPM in 4/4 is a beat every 24000 samples: 100 blocks of 480 are 2 beats.
    // clang-format off
    const std::vector<Case> cases {
        { "no message yet: no position", { 480 }, 100, {},
          false, false, 0, 0, 0, 0, 0 },
        { "one message at the start, then playing on", { 480 }, 101,
          { { 0, 0, hostPosition (0, 1, 120, 4, 4, 0, 0) } },
          true, true, 48000, 0, 2, 2, 0 },
        { "played across bars: the bar counts on", { 480 }, 501,
          { { 0, 0, hostPosition (0, 1, 120, 4, 4, 0, 0) } },
          true, true, 240000, 2, 2, 10, 8 },
        { "stopped: the position stands still", { 480 }, 101,
          { { 0, 0, hostPosition (96000, 0, 120, 4, 4, 1, 0) } },
          true, false, 96000, 1, 0, 4, 4 },
        { "speed -1: the transport runs backwards, back across a bar line", { 480 }, 101,
          { { 0, 0, hostPosition (96000, -1, 120, 4, 4, 1, 1) } },
          true, true, 48000, 0, 3, 3, 0 },
        { "half speed: half the distance", { 480 }, 101,
          { { 0, 0, hostPosition (0, 0.5, 120, 4, 4, 0, 0) } },
          true, true, 24000, 0, 1, 1, 0 },
        { "a faster tempo moves the beats faster", { 480 }, 101,
          { { 0, 0, hostPosition (0, 1, 180, 4, 4, 0, 0) } },
          true, true, 48000, 0, 3, 3, 0 },
        { "7/8 at 140 eighths a minute: bars of seven eighths", { 480 }, 331,
          { { 0, 0, hostPosition (0, 1, 140, 7, 8, 0, 0) } },
          true, true, 158400, 1, 0.7, 3.85, 3.5 },
        { "odd block lengths add up exactly", { 1, 127, 4095, 333 }, 401,
          { { 0, 0, hostPosition (0, 1, 120, 4, 4, 0, 0) } },
          true, true, 100 * (1 + 127 + 4095 + 333), 4, 455600.0 / 24000 - 16, 455600.0 / 24000, 16 },
        { "a new message resets it: a locate while playing", { 480 }, 101,
          { { 0, 0, hostPosition (0, 1, 120, 4, 4, 0, 0) },
            { 50, 0, hostPosition (480000, 1, 120, 4, 4, 5, 0) } },
          true, true, 480000 + 50 * 480, 5, 1, 21, 20 },
        { "a stop message: it stays where the host stopped", { 480 }, 101,
          { { 0, 0, hostPosition (0, 1, 120, 4, 4, 0, 0) },
            { 50, 0, hostPosition (24000, 0, 120, 4, 4, 0, 1) } },
          true, false, 24000, 0, 1, 1, 0 },
        { "a message inside a block counts from its own sample", { 480 }, 3,
          { { 0, 400, hostPosition (0, 1, 120, 4, 4, 0, 0) } },
          true, true, 80 + 480, 0, 560.0 / 24000, 560.0 / 24000, 0 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        const auto p = run (c.blockLengths, c.blocks, c.messages);
        // A fatal check, since the lines below read the position without asking again whether it
        // exists.
        ASSERT_EQ (p.has_value(), c.hasPosition) << c.what;

        if (! p.has_value())
            continue;

        EXPECT_EQ (LV2TransportCarry::isPlaying (*p), c.playing) << c.what;
        // These reads need frame, bar, beat and meter to be present, so rows that leave a field
        // out belong in the next test.
        EXPECT_NEAR (*p->frame, c.frame, 1e-6) << c.what;
        EXPECT_NEAR (*p->bar, c.bar, 1e-9) << c.what;
        EXPECT_NEAR (*p->barBeat, c.barBeat, 1e-3) << c.what;
        EXPECT_NEAR (*LV2TransportCarry::quarterNotes (*p), c.quarterNotes, 1e-3) << c.what;
        EXPECT_NEAR (*LV2TransportCarry::barStartQuarterNotes (*p), c.barStartQuarterNotes, 1e-9) << c.what;
    }
}

// Starts from one complete message, lets each row alter it, and compares which values exist as
// well as what they are. With a running beat of 5 in 4/4, two beats of playing lead to 7, in the
// bar that starts at 4.
TEST (LV2TransportCarry, ReadsWhatTheHostLeavesOut)
{
    struct Case
    {
        const char* what;
        std::function<void (LV2TimePosition&)> change;
        bool playing;
        // An empty value means the carry must report none, which is different from reporting 0.
        std::optional<double> frame, quarterNotes, barStartQuarterNotes;
    };

    // One message playing at 120 BPM in 4/4, then 100 blocks of 480 samples.
    // clang-format off
    const std::vector<Case> cases {
        { "all there", [] (auto&) {}, true, 48000.0, 2.0, 0.0 },
        { "no speed: stopped, as JUCE reads it", [] (auto& p) { p.speed.reset(); }, false, 0.0, 0.0, 0.0 },
        { "no tempo: time runs, beats stand", [] (auto& p) { p.beatsPerMinute.reset(); }, true, 48000.0, 0.0, 0.0 },
        { "a running beat in place of bar and beat", [] (auto& p) { p.bar.reset(); p.barBeat.reset(); p.beat = 5.0; }, true, 48000.0, 7.0, 4.0 },
        { "no frame: beats still move", [] (auto& p) { p.frame.reset(); }, true, std::nullopt, 2.0, 0.0 },
        { "no meter: no bars", [] (auto& p) { p.beatsPerBar.reset(); }, true, 48000.0, std::nullopt, std::nullopt },
        { "a tempo that is not a number counts as none", [] (auto& p) { p.beatsPerMinute = std::nan (""); }, true, 48000.0, 0.0, 0.0 },
        { "a meter of no beats counts as none", [] (auto& p) { p.beatsPerBar = 0.0; }, true, 48000.0, std::nullopt, std::nullopt },
        { "a speed that is not a number: stopped", [] (auto& p) { p.speed = std::nan (""); }, false, 0.0, 0.0, 0.0 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // Built anew for each row, because change edits it in place.
        auto message = hostPosition (0, 1, 120, 4, 4, 0, 0);
        c.change (message);
        const auto p = run ({ 480 }, 101, { { 0, 0, message } });
        ASSERT_TRUE (p.has_value()) << c.what;

        EXPECT_EQ (LV2TransportCarry::isPlaying (*p), c.playing) << c.what;
        EXPECT_EQ (p->frame.has_value(), c.frame.has_value()) << c.what;

        // The presence check above does not end the test, so both sides are tested before either
        // is read.
        if (c.frame.has_value() && p->frame.has_value())
            EXPECT_NEAR (*p->frame, *c.frame, 1e-6) << c.what;

        const auto quarters = LV2TransportCarry::quarterNotes (*p);
        EXPECT_EQ (quarters.has_value(), c.quarterNotes.has_value()) << c.what;

        if (quarters.has_value() && c.quarterNotes.has_value())
            EXPECT_NEAR (*quarters, *c.quarterNotes, 1e-9) << c.what;

        const auto barStart = LV2TransportCarry::barStartQuarterNotes (*p);
        EXPECT_EQ (barStart.has_value(), c.barStartQuarterNotes.has_value()) << c.what;

        if (barStart.has_value() && c.barStartQuarterNotes.has_value())
            EXPECT_NEAR (*barStart, *c.barStartQuarterNotes, 1e-9) << c.what;
    }
}
