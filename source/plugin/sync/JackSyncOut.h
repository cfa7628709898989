#pragma once

#include "plugin/sync/ClockHandOver.h"
#include "plugin/sync/JackClientObserver.h"

#include <jack/midiport.h>
#include <jack/transport.h>

#include <array>
#include <atomic>
#include <mutex>

// The standalone application's sync-out under JACK: a MIDI output port
// beside the audio ports of JUCE's JACK client (Tonlark:clock_out) that
// carries the processor's clock in the cycle it was made, at its samples, and,
// when asked, JACK's timebase master role: the transport rolled, and bar,
// beat, tick, tempo and metre published from the clock.
//
// The master role is only ever taken when the user asks for it, and never
// from another master (the request is conditional: the role is left to the
// one who has it, and the status says so); it is released when the user
// switches it off, when the client closes and at quit.
class JackSyncOut final : public tonlark::JackClientObserver
{
public:
    static constexpr const char* portName = "clock_out";

    enum class TransportStatus
    {
        notAsked,
        noJack, // the audio device is not JACK
        master,
        anotherMaster, // someone else is JACK's timebase master: left alone
        failed
    };

    explicit JackSyncOut (ClockHandOver& handOver);
    ~JackSyncOut() override;

    // Becomes the process's JACK client observer (before the audio device
    // opens) and stops being it.
    void install();
    void uninstall();

    // Message thread: whether Tonlark should be JACK's timebase master now.
    // Takes or releases the role as needed; asking again after another master
    // has gone takes it then.
    TransportStatus setTransportWanted (bool wanted);
    TransportStatus getTransportStatus() const noexcept { return transportStatus.load(); }

    // Whether the audio device is JACK (the clock port exists).
    bool hasJackClient() const noexcept { return handOver.portPresent.load(); }

    // The metre published in the transport (4/4 unless told).
    void setMetre (int beatsPerBar, int beatType) noexcept;

    // tonlark::JackClientObserver
    void jackClientOpened (jack_client_t*) override;
    void jackClientClosing (jack_client_t*) override;
    void jackClientLost (jack_client_t*) override;
    void jackCycleProcessed (jack_client_t*, jack_nframes_t) noexcept override;

    // The bar, beat and tick of a clock position (clocks since Start) in a
    // metre, as JACK's transport gives them.
    struct BarBeatTick
    {
        int32_t bar = 1;
        int32_t beat = 1;
        int32_t tick = 0;
        double barStartTick = 0.0;
    };

    static constexpr double ticksPerBeat = 1920.0;
    static BarBeatTick toBarBeatTick (double clockPosition, int beatsPerBar, int beatType) noexcept;

private:
    struct Jack; // the JACK functions, looked up in the library JUCE loaded
    static void timebaseCallback (jack_transport_state_t, jack_nframes_t, jack_position_t*, int, void*);
    void fillPosition (jack_position_t&) const noexcept;
    void releaseTransport();
    void forgetClient (bool clientStillUsable);

    ClockHandOver& handOver;
    const Jack* jack = nullptr;

    std::mutex clientLock; // message thread and the server's shutdown thread
    std::atomic<jack_client_t*> client { nullptr };
    std::atomic<jack_port_t*> port { nullptr };
    std::atomic<TransportStatus> transportStatus { TransportStatus::notAsked };
    bool transportWanted = false;
    std::atomic<int> beatsPerBar { 4 };
    std::atomic<int> beatType { 4 };
};
