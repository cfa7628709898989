#pragma once

// What Tonlark sends on to other gear: nothing, MIDI beat clock, or MIDI
// clock and, as JACK's timebase master, the JACK transport (standalone under
// JACK only; elsewhere it sends the clock alone).
enum class SyncOutMode : int
{
    off = 0,
    midiClock = 1,
    midiClockAndTransport = 2
};

constexpr bool sendsMidiClock (SyncOutMode mode) noexcept { return mode != SyncOutMode::off; }
constexpr bool leadsJackTransport (SyncOutMode mode) noexcept { return mode == SyncOutMode::midiClockAndTransport; }
