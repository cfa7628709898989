#include "plugin/editor/tempo/choices/SyncOutChoices.h"

namespace
{
const char* const noClockInVst3 = "a VST3 plug-in cannot send MIDI clock: the LV2 plug-in and the standalone application can";

const char* nameOf (SyncOutMode mode)
{
    switch (mode)
    {
        case SyncOutMode::midiClock:
            return "MIDI clock";
        case SyncOutMode::midiClockAndTransport:
            return "MIDI clock + JACK transport";
        case SyncOutMode::off:
            break;
    }

    return "Off";
}

// Why a choice cannot be had here (empty: it can).
juce::String whyUnavailable (SyncOutMode mode, const SyncOutChoices::Situation& s)
{
    if (mode == SyncOutMode::off)
        return {};

    // A plug-in sends the clock on its MIDI output; the JACK transport is led
    // by the standalone application alone (the host owns its transport).
    if (! s.standalone)
    {
        if (leadsJackTransport (mode))
            return "the standalone application under JACK only";

        return s.pluginMidiOut ? juce::String() : noClockInVst3;
    }

    if (! s.jackIsTheDevice)
        return "JACK is not the audio device";

    return {};
}
} // namespace

std::array<SyncOutChoices::Choice, 3> SyncOutChoices::make (const Situation& s)
{
    std::array<Choice, 3> choices;
    const SyncOutMode modes[] { SyncOutMode::off, SyncOutMode::midiClock, SyncOutMode::midiClockAndTransport };

    for (size_t i = 0; i < choices.size(); ++i)
    {
        auto& c = choices[i];
        c.mode = modes[i];
        const auto reason = whyUnavailable (c.mode, s);
        c.available = reason.isEmpty();
        c.text = nameOf (c.mode);

        if (! c.available)
            c.text << " (" << reason << ")";

        // A choice kept from before stays ticked where it cannot act (the
        // application started without JACK), so the user sees what is set.
        c.ticked = s.chosen == c.mode;
    }

    return choices;
}

juce::String SyncOutChoices::describe (const Situation& s)
{
    if (! sendsMidiClock (s.chosen))
        return {};

    if (s.standalone && ! s.jackIsTheDevice)
        return "Nothing is sent: JACK is not the audio device";

    if (! s.standalone && ! s.pluginMidiOut)
        return "Nothing is sent: a VST3 plug-in cannot send MIDI clock";

    if (leadsJackTransport (s.chosen) && s.standalone)
    {
        if (s.transport == Transport::anotherMaster)
            return "Another application leads the JACK transport; Tonlark sends the clock only";

        if (s.transport == Transport::failed)
            return "JACK refused the transport master role; Tonlark sends the clock only";
    }

    if (s.sending)
        return leadsJackTransport (s.chosen) && s.transport == Transport::master ? "Sending MIDI clock and leading the JACK transport"
                                                                                 : "Sending MIDI clock";

    return s.standalone ? "Waiting for a tempo, or for a connection to Tonlark:clock_out" : "Waiting for a tempo";
}
