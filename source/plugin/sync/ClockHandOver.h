#pragma once

#include "analysis/clock/MidiClockGenerator.h"

#include <array>
#include <atomic>
#include <cstddef>

// What the processor's clock hands to the standalone application's JACK
// client in one JACK cycle: the clock messages of the audio processed in the
// cycle (at their samples), and where the clock stands for the transport's
// bar, beat and tick. Back the other way: whether the clock port exists and
// whether anything is connected to it.
//
// Both sides run on the JACK process thread, one after the other in the same
// cycle (the processor's processBlock inside JUCE's audio callback, then the
// JACK client's writing), so the messages need no queue; the atomics keep the
// hand-over well defined should a block ever arrive on another thread.
class ClockHandOver
{
public:
    static constexpr int capacity = 2 * tonlark::MidiClockGenerator::maxEventsPerBlock;

    // The process's one hand-over (the standalone application has one processor).
    static ClockHandOver& forThisProcess() noexcept
    {
        static ClockHandOver handOver;
        return handOver;
    }

    // Audio thread: the messages of a block of numSamples samples, which
    // follows the blocks already handed over in this cycle.
    void addBlock (const tonlark::MidiClockEvent* events, int count, int numSamples) noexcept
    {
        auto n = numPending.load (std::memory_order_relaxed);
        const auto base = samplesPending.load (std::memory_order_relaxed);

        for (int i = 0; i < count && n < capacity; ++i)
        {
            pending[static_cast<std::size_t> (n)] = events[i];
            pending[static_cast<std::size_t> (n)].sampleOffset += base;
            ++n;
        }

        samplesPending.store (base + numSamples, std::memory_order_relaxed);
        numPending.store (n, std::memory_order_release);
    }

    // Audio thread: the clock's position (clocks since Start) after the block,
    // and the tempo it sends; no tempo and not running before a tempo is known.
    void publishPosition (bool running, double clockPosition, double bpm) noexcept
    {
        clockRunning.store (running, std::memory_order_relaxed);
        clockPositionNow.store (clockPosition, std::memory_order_relaxed);
        bpmNow.store (bpm, std::memory_order_relaxed);
    }

    // JACK thread: calls write (event) for each message of the cycle, then
    // forgets them.
    template <typename Write>
    void take (Write&& write) noexcept
    {
        const auto n = numPending.load (std::memory_order_acquire);

        for (int i = 0; i < n; ++i)
            write (pending[static_cast<std::size_t> (i)]);

        numPending.store (0, std::memory_order_relaxed);
        samplesPending.store (0, std::memory_order_relaxed);
    }

    bool isClockRunning() const noexcept { return clockRunning.load (std::memory_order_relaxed); }
    double getClockPosition() const noexcept { return clockPositionNow.load (std::memory_order_relaxed); }
    double getBpm() const noexcept { return bpmNow.load (std::memory_order_relaxed); }

    // Set by the JACK client.
    std::atomic<bool> portPresent { false };
    std::atomic<bool> portConnected { false };

private:
    std::array<tonlark::MidiClockEvent, capacity> pending {};
    std::atomic<int> numPending { 0 };
    std::atomic<int> samplesPending { 0 };
    std::atomic<bool> clockRunning { false };
    std::atomic<double> clockPositionNow { 0.0 };
    std::atomic<double> bpmNow { 0.0 };
};
