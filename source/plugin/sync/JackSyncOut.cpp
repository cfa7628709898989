/*
 * Writes the processor's clock messages to a JACK MIDI port and publishes the same clock as JACK's
 * transport position. Opening a client registers the port; each process cycle then drains
 * ClockHandOver into that port's buffer, while the timebase callback reads ClockHandOver for bar,
 * beat and tempo. Client changes and transport requests take clientLock, but the process thread
 * takes no lock and relies on the atomics. The transport role is taken only in setTransportWanted,
 * once a client is open.
 */
#include "plugin/sync/JackSyncOut.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <dlfcn.h>

// JUCE opens libjack at run time (the application runs without JACK
// installed); the same library is looked up here, never linked.
struct JackSyncOut::Jack
{
    // A pointer stays null when its symbol is not found, so hasPort or hasTransport must hold
    // before a group is called. The dlsym result is cast unchecked, so each signature has to match
    // JACK's headers.
    jack_port_t* (*portRegister) (jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
    int (*portUnregister) (jack_client_t*, jack_port_t*) = nullptr;
    void* (*portGetBuffer) (jack_port_t*, jack_nframes_t) = nullptr;
    int (*portConnected) (const jack_port_t*) = nullptr;
    void (*midiClearBuffer) (void*) = nullptr;
    int (*midiEventWrite) (void*, jack_nframes_t, const jack_midi_data_t*, size_t) = nullptr;
    int (*setTimebaseCallback) (jack_client_t*, int, JackTimebaseCallback, void*) = nullptr;
    int (*releaseTimebase) (jack_client_t*) = nullptr;
    void (*transportStart) (jack_client_t*) = nullptr;
    void (*transportStop) (jack_client_t*) = nullptr;

    static const Jack* load()
    {
        // The lookup runs once per process and its result is kept, an empty table included. The
        // library handle is left open so that the pointers stay valid.
        static const Jack functions = []
        {
            Jack f;
            void* library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD);

            if (library == nullptr)
                library = dlopen ("libjack.so.0", RTLD_LAZY);

            if (library == nullptr)
                return f;

            const auto find = [library] (auto& fn, const char* name)
            { fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (library, name)); };

            find (f.portRegister, "jack_port_register");
            find (f.portUnregister, "jack_port_unregister");
            find (f.portGetBuffer, "jack_port_get_buffer");
            find (f.portConnected, "jack_port_connected");
            find (f.midiClearBuffer, "jack_midi_clear_buffer");
            find (f.midiEventWrite, "jack_midi_event_write");
            find (f.setTimebaseCallback, "jack_set_timebase_callback");
            find (f.releaseTimebase, "jack_release_timebase");
            find (f.transportStart, "jack_transport_start");
            find (f.transportStop, "jack_transport_stop");
            return f;
        }();

        return &functions;
    }

    bool hasPort() const noexcept
    {
        return portRegister != nullptr && portUnregister != nullptr && portGetBuffer != nullptr && portConnected != nullptr
               && midiClearBuffer != nullptr && midiEventWrite != nullptr;
    }

    bool hasTransport() const noexcept
    {
        return setTimebaseCallback != nullptr && releaseTimebase != nullptr && transportStart != nullptr && transportStop != nullptr;
    }
};

JackSyncOut::JackSyncOut (ClockHandOver& h)
    : handOver (h)
{
}

JackSyncOut::~JackSyncOut()
{
    uninstall();
}

void JackSyncOut::install()
{
    tonlark::jackClientObserver.store (this);
}

void JackSyncOut::uninstall()
{
    {
        std::lock_guard<std::mutex> lock (clientLock);
        releaseTransport();
    }

    // The exchange needs the pointer in the base type the atomic holds. It clears the observer
    // only if it is still this object, so one installed later stays registered.
    auto* self = static_cast<tonlark::JackClientObserver*> (this);
    tonlark::jackClientObserver.compare_exchange_strong (self, nullptr);
}

void JackSyncOut::setMetre (int beats, int type) noexcept
{
    beatsPerBar.store (std::clamp (beats, 1, 32));
    // Any other type falls back to 4: 6 and 3 are published as 6/4.
    beatType.store (type == 2 || type == 8 || type == 16 ? type : 4);
}

void JackSyncOut::jackClientOpened (jack_client_t* newClient)
{
    std::lock_guard<std::mutex> lock (clientLock);

    if (jack == nullptr)
        jack = Jack::load();

    if (! jack->hasPort())
        return;

    // The newest device's client is the one that plays (a device is replaced
    // by closing the old one after the new one opened, or before).
    if (client.load() != nullptr)
        forgetClient (true);

    auto* newPort = jack->portRegister (newClient, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);

    if (newPort == nullptr)
        return;

    port.store (newPort);
    client.store (newClient, std::memory_order_release);
    handOver.portPresent.store (true);

    // Clears a noJack left from before this client. The role is not taken here but by the next
    // setTransportWanted (true).
    if (transportWanted)
        transportStatus.store (TransportStatus::notAsked);
}

void JackSyncOut::jackClientClosing (jack_client_t* closing)
{
    std::lock_guard<std::mutex> lock (clientLock);

    // When the new client opened before the old one closes, the old one no longer matches and the
    // new port is kept.
    if (client.load() == closing)
        forgetClient (true);
}

void JackSyncOut::jackClientLost (jack_client_t* lost)
{
    std::lock_guard<std::mutex> lock (clientLock);

    if (client.load() == lost)
        forgetClient (false);
}

// Callers hold clientLock. With clientStillUsable false, no JACK function is called on the old
// client and only the stored state is reset.
void JackSyncOut::forgetClient (bool clientStillUsable)
{
    // Emptied before any JACK call, so that a cycle starting from here on finds no matching client
    // and returns early.
    auto* old = client.exchange (nullptr);
    auto* oldPort = port.exchange (nullptr);
    handOver.portPresent.store (false);
    handOver.portConnected.store (false);

    if (transportStatus.load() == TransportStatus::master)
    {
        if (clientStillUsable && old != nullptr)
        {
            jack->releaseTimebase (old);
            jack->transportStop (old);
        }

        transportStatus.store (TransportStatus::notAsked);
    }

    if (clientStillUsable && old != nullptr && oldPort != nullptr)
        jack->portUnregister (old, oldPort);
}

JackSyncOut::TransportStatus JackSyncOut::setTransportWanted (bool wanted)
{
    std::lock_guard<std::mutex> lock (clientLock);
    transportWanted = wanted;

    if (! wanted)
    {
        releaseTransport();
        return transportStatus.load();
    }

    auto* current = client.load();

    if (current == nullptr || jack == nullptr || ! jack->hasTransport())
    {
        transportStatus.store (TransportStatus::noJack);
        return TransportStatus::noJack;
    }

    // Asking again while master changes nothing; in particular, a transport stopped elsewhere is
    // not started again. Any other status leads to a new request.
    if (transportStatus.load() == TransportStatus::master)
        return TransportStatus::master;

    // Conditional: an application that is master already stays master.
    const auto result = jack->setTimebaseCallback (current, 1, timebaseCallback, this);

    if (result == 0)
    {
        transportStatus.store (TransportStatus::master);
        jack->transportStart (current);
    }
    else
    {
        transportStatus.store (result == EBUSY ? TransportStatus::anotherMaster : TransportStatus::failed);
    }

    return transportStatus.load();
}

void JackSyncOut::releaseTransport()
{
    if (transportStatus.load() == TransportStatus::master)
        if (auto* current = client.load())
        {
            jack->releaseTimebase (current);
            jack->transportStop (current);
        }

    transportStatus.store (TransportStatus::notAsked);
}

void JackSyncOut::jackCycleProcessed (jack_client_t* cycleClient, jack_nframes_t numFrames) noexcept
{
    // The acquire pairs with the release store in jackClientOpened, which comes after jack and
    // port are set: a cycle that sees the client also sees those two.
    if (cycleClient != client.load (std::memory_order_acquire))
        return;

    auto* clockPort = port.load (std::memory_order_acquire);

    if (clockPort == nullptr)
        return;

    auto* buffer = jack->portGetBuffer (clockPort, numFrames);

    if (buffer == nullptr)
        return;

    // JACK wants the buffer cleared in each cycle before events are written, connected or not;
    // otherwise old contents could be sent again.
    jack->midiClearBuffer (buffer);
    const auto connected = jack->portConnected (clockPort) > 0;
    handOver.portConnected.store (connected, std::memory_order_relaxed);

    // take empties the hand-over even when nothing is connected, so a later connection does not
    // receive stale messages. Offsets from numFrames upwards lie outside this buffer and are
    // dropped: with 256 frames, 255 is the last one written.
    handOver.take ([&] (const tonlark::MidiClockEvent& event)
                   {
                       if (! connected || event.sampleOffset < 0 || static_cast<jack_nframes_t> (event.sampleOffset) >= numFrames)
                           return;

                       jack_midi_data_t bytes[3] {};
                       const auto size = event.toBytes (bytes);
                       jack->midiEventWrite (buffer, static_cast<jack_nframes_t> (event.sampleOffset), bytes, static_cast<size_t> (size)); });
}

JackSyncOut::BarBeatTick JackSyncOut::toBarBeatTick (double clockPosition, int beats, int type) noexcept
{
    BarBeatTick bbt;
    // Four quarters make a whole note, so the type scales the beat. With 24 clocks per quarter,
    // 6/8 has 12 clocks per beat: position 78 is 6.5 beats, giving bar 2, beat 1, tick 960 and
    // barStartTick 11520.
    const auto clocksPerBeat = tonlark::MidiClockGenerator::clocksPerQuarter * 4.0 / std::max (1, type);
    const auto beatsSoFar = std::isfinite (clockPosition) ? std::max (0.0, clockPosition) / clocksPerBeat : 0.0;
    const auto wholeBeats = std::floor (beatsSoFar);
    const auto perBar = std::max (1, beats);
    const auto bars = std::floor (wholeBeats / perBar);

    bbt.bar = static_cast<int32_t> (bars) + 1;
    bbt.beat = static_cast<int32_t> (wholeBeats - bars * perBar) + 1;
    bbt.tick = std::min (static_cast<int32_t> ((beatsSoFar - wholeBeats) * ticksPerBeat), static_cast<int32_t> (ticksPerBeat) - 1);
    bbt.barStartTick = bars * perBar * ticksPerBeat;
    return bbt;
}

void JackSyncOut::fillPosition (jack_position_t& position) const noexcept
{
    const auto beats = beatsPerBar.load (std::memory_order_relaxed);
    const auto type = beatType.load (std::memory_order_relaxed);
    const auto bpm = handOver.getBpm();
    // A stopped clock is published as position 0, which is bar 1, beat 1, tick 0.
    const auto bbt = toBarBeatTick (handOver.isClockRunning() ? handOver.getClockPosition() : 0.0, beats, type);

    position.valid = static_cast<jack_position_bits_t> (position.valid | JackPositionBBT);
    position.bar = bbt.bar;
    position.beat = bbt.beat;
    position.tick = bbt.tick;
    position.bar_start_tick = bbt.barStartTick;
    position.beats_per_bar = static_cast<float> (beats);
    position.beat_type = static_cast<float> (type);
    position.ticks_per_beat = ticksPerBeat;
    // Before any tempo is shown the transport still needs one.
    position.beats_per_minute = bpm > 0.0 ? bpm : 120.0;
}

// JACK passes back the arg given to setTimebaseCallback, so this object must outlive the role;
// uninstall, called by the destructor, releases it.
void JackSyncOut::timebaseCallback (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* arg)
{
    if (position != nullptr && arg != nullptr)
        static_cast<const JackSyncOut*> (arg)->fillPosition (*position);
}
