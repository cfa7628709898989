#pragma once

#include "plugin/sync/SyncOutMode.h"

#include <juce_core/juce_core.h>

#include <array>

// The "Sync Out" choices of the Options menu: Off, MIDI clock, MIDI clock +
// JACK transport, each offered or shown unavailable with the reason, and a
// line on what is going on. Window-free.
namespace SyncOutChoices
{
// What the transport master is doing (JackSyncOut::TransportStatus).
enum class Transport : int
{
    notAsked = 0,
    noJack = 1,
    master = 2,
    anotherMaster = 3,
    failed = 4
};

struct Situation
{
    bool standalone = true; // the standalone application (else a plug-in in a host)
    bool jackIsTheDevice = false; // its audio device is JACK (the clock port exists)
    Transport transport = Transport::notAsked;
    SyncOutMode chosen = SyncOutMode::off;
    bool sending = false; // clock is going out now
    bool pluginMidiOut = false; // a plug-in whose MIDI output carries the clock (LV2; a VST3 event cannot)
};

struct Choice
{
    SyncOutMode mode = SyncOutMode::off;
    juce::String text; // the menu's text: the name, and why it is unavailable
    bool available = true;
    bool ticked = false;
};

std::array<Choice, 3> make (const Situation&);

// A line on the state of things (empty when there is nothing to say).
juce::String describe (const Situation&);
} // namespace SyncOutChoices
