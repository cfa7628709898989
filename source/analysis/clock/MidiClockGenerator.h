#pragma once

#include <array>
#include <cstdint>

namespace tonlark
{

// One MIDI real-time or song-position message at a sample of the block.
struct MidiClockEvent
{
    enum class Type : uint8_t
    {
        clock = 0xf8,
        start = 0xfa,
        continuePlaying = 0xfb,
        stop = 0xfc,
        songPosition = 0xf2
    };

    int32_t sampleOffset = 0;
    Type type = Type::clock;
    uint16_t songPositionSixteenths = 0; // songPosition only

    // The message's bytes (1, or 3 for a song position) into out; returns the count.
    int toBytes (uint8_t* out) const noexcept;
};

// MIDI beat clock, 24 clocks to the quarter note, for the blocks of an audio
// stream. It is told in every block the tempo to send and, when the beats
// are known, how far ahead the next beat falls. Sending starts (Start) with
// its first clock on the next beat; from then on the quarter-note clocks are
// kept on the beats by bending the clock's rate a little, and a new tempo is
// glided to, so the clock never jumps, skips or repeats a clock. Beats far
// from the clock's (more than a twelfth of a beat) are not chased: a drum
// machine's tempo matters more than an offset the band would hear it wander
// through for many bars; the offset stays as it is.
// Without a tempo it keeps the last one (a drum machine is not stopped
// mid-song because the band played a break).
//
// Real-time safe: no allocation, no locks; events of one block go into a
// fixed array, read until the next call.
class MidiClockGenerator
{
public:
    static constexpr int clocksPerQuarter = 24;
    static constexpr int maxEventsPerBlock = 1024;

    struct Block
    {
        double sampleRate = 48000.0;
        int numSamples = 0;
        double bpm = 0.0; // 0 or below (or not a number): no tempo now, keep the last
        double samplesToNextBeat = -1.0; // below 0 (or not a number): no beat known
        bool run = false; // the clock is wanted: the transport of the song rolls
        bool heard = true; // someone listens (a connected port): messages are written
    };

    // Back to stopped with no tempo.
    void reset() noexcept;

    // Runs one block; returns the number of events written (see getEvents).
    int process (const Block& block) noexcept;

    const MidiClockEvent* getEvents() const noexcept { return events.data(); }
    int getNumEvents() const noexcept { return numEvents; }

    bool isRunning() const noexcept { return running; }

    // The tempo the clock runs at now (its glide and bend included), 0 before any.
    double getCurrentBpm() const noexcept;

    // The tempo it is heading for (the last one given), 0 before any.
    double getTargetBpm() const noexcept { return targetBpm; }

    // Clocks since Start, with the fraction towards the next one, at the end
    // of the last block (for a song position in bars and beats).
    double getClockPosition() const noexcept { return phase; }

    // The number of clocks sent (or counted while nobody listened) since Start.
    int64_t getClockCount() const noexcept { return clocksDone; }

    // How fast a new tempo is glided to, and how much the rate may bend to
    // meet the beats (a fraction of the tempo). The clock follows where the
    // beats of the last few have fallen on average (as a phase, so a beat
    // on the off-beat counts against one on the beat) when that is near its
    // own; beats that disagree among themselves (a fill, off-beats heard as
    // beats) move nothing.
    static constexpr double tempoGlideSeconds = 0.25;
    static constexpr double beatsAveraged = 4.0;
    static constexpr double agreementNeeded = 0.5;
    static constexpr double nearBeatClocks = 2.0;
    static constexpr double nearPhaseBend = 0.02;

    // No clock interval is bent by more than this (so a slow tempo is not
    // bent audibly more than a fast one).
    static constexpr double nearIntervalBendSeconds = 0.00025;
    static constexpr double bendGlideSeconds = 0.2;

private:
    void begin (const Block&) noexcept;
    void runSegment (int start, int length, double sampleRate, double beatAt, bool heard) noexcept;
    double bendTowards (double beatAt, int segmentStart, int length, double sampleRate) noexcept;
    void add (int offset, MidiClockEvent::Type, uint16_t sixteenths = 0) noexcept;

    std::array<MidiClockEvent, maxEventsPerBlock> events {};
    int numEvents = 0;

    bool running = false;
    bool wasHeard = false;
    bool announcePending = false; // a listener came in while running: song position + continue
    double targetBpm = 0.0;
    double rate = 0.0; // clocks per sample, glided towards the target
    double currentBend = 0.0;
    double beatPhaseCos = 0.0, beatPhaseSin = 0.0; // the beats' recent phase against the clock, averaged
    double phase = 0.0; // clocks since Start; clock n is sent where the phase reaches n
    int64_t clocksDone = 0;
};

} // namespace tonlark
