#pragma once

// How the standalone application's JACK audio device tells Tonlark about its
// JACK client, so the MIDI clock port sits beside the audio ports
// (Tonlark:clock_out) and is written in the same cycle as the audio, sample
// for sample.
//
// JUCE's JACK device keeps its client to itself; the build compiles a copy of
// it (cmake/TonlarkJackClient.cmake) that calls the functions below. Plain
// C++ with no JUCE: the copy includes this header ahead of JUCE's code.
#include <jack/jack.h>

#include <atomic>

namespace tonlark
{
class JackClientObserver
{
public:
    virtual ~JackClientObserver() = default;

    // The device's client is open and has its audio ports; it is not active
    // yet. Message thread.
    virtual void jackClientOpened (jack_client_t*) = 0;

    // The client is about to be closed. Message thread.
    virtual void jackClientClosing (jack_client_t*) = 0;

    // The server went away: the client is gone and must not be used. A JACK
    // thread.
    virtual void jackClientLost (jack_client_t*) = 0;

    // One cycle's audio has been processed (the processor's processBlock has
    // run): the JACK process thread, which must not block.
    virtual void jackCycleProcessed (jack_client_t*, jack_nframes_t) noexcept = 0;
};

// The one observer of the process (none by default: the plug-ins, the tests).
inline std::atomic<JackClientObserver*> jackClientObserver { nullptr };

inline void notifyJackClientOpened (jack_client_t* client)
{
    if (auto* observer = jackClientObserver.load(); observer != nullptr && client != nullptr)
        observer->jackClientOpened (client);
}

inline void notifyJackClientClosing (jack_client_t* client)
{
    if (auto* observer = jackClientObserver.load(); observer != nullptr && client != nullptr)
        observer->jackClientClosing (client);
}

inline void notifyJackClientLost (jack_client_t* client)
{
    if (auto* observer = jackClientObserver.load(); observer != nullptr && client != nullptr)
        observer->jackClientLost (client);
}

inline void notifyJackCycleProcessed (jack_client_t* client, jack_nframes_t numFrames) noexcept
{
    if (auto* observer = jackClientObserver.load (std::memory_order_acquire); observer != nullptr && client != nullptr)
        observer->jackCycleProcessed (client, numFrames);
}
} // namespace tonlark
