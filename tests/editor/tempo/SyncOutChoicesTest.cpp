// The Sync Out choices: which can be had where, why the others cannot, and
// the line on what is going on.
#include "plugin/editor/tempo/choices/SyncOutChoices.h"

#include <gtest/gtest.h>

namespace
{
using Transport = SyncOutChoices::Transport;

// Pairs one situation with what the two functions under test must make of it: the choices from
// SyncOutChoices::make and the state line from SyncOutChoices::describe. The single test below
// runs both on every row and shares nothing between rows, so a new situation only needs a new row.
// The expected texts are fragments looked for inside the real text, which leaves the rest of the
// wording free to change.
struct ChoicesCase
{
    const char* what;
    // Filled by position, so the order of its fields matters to the table. The standalone rows
    // stop after five values; the plug-in rows add a sixth, pluginMidiOut, which tells an LV2 from
    // a VST3.
    SyncOutChoices::Situation situation;
    bool midiAvailable, transportAvailable;
    const char* reasonInText; // in the unavailable choices' text ("" when all are offered)
    const char* line; // in the state line ("" for none)
};

// clang-format off
const ChoicesCase choicesCases[] = {
    { "standalone under JACK, off",   { true,  true,  Transport::notAsked,      SyncOutMode::off,                   false }, true,  true,  "",                             "" },
    { "standalone under JACK, sending", { true, true, Transport::notAsked,      SyncOutMode::midiClock,             true },  true,  true,  "",                             "Sending MIDI clock" },
    { "not connected yet",            { true,  true,  Transport::notAsked,      SyncOutMode::midiClock,             false }, true,  true,  "",                             "clock_out" },
    { "leading the transport",        { true,  true,  Transport::master,        SyncOutMode::midiClockAndTransport, true },  true,  true,  "",                             "leading the JACK transport" },
    { "another master",               { true,  true,  Transport::anotherMaster, SyncOutMode::midiClockAndTransport, true },  true,  true,  "",                             "Another application leads" },
    { "standalone on ALSA",           { true,  false, Transport::noJack,        SyncOutMode::off,                   false }, false, false, "JACK is not the audio device", "" },
    { "a kept choice on ALSA",        { true,  false, Transport::noJack,        SyncOutMode::midiClock,             false }, false, false, "JACK is not the audio device", "Nothing is sent" },
    { "an LV2",                       { false, false, Transport::notAsked,      SyncOutMode::off,                   false, true },  true,  false, "standalone application",   "" },
    { "an LV2 waiting",               { false, false, Transport::notAsked,      SyncOutMode::midiClock,             false, true },  true,  false, "standalone application",   "Waiting for a tempo" },
    { "an LV2 sending",               { false, false, Transport::notAsked,      SyncOutMode::midiClock,             true,  true },  true,  false, "standalone application",   "Sending MIDI clock" },
    { "an LV2 kept on transport",     { false, false, Transport::notAsked,      SyncOutMode::midiClockAndTransport, true,  true },  true,  false, "standalone application",   "Sending MIDI clock" },
    { "a VST3",                       { false, false, Transport::notAsked,      SyncOutMode::off,                   false, false }, false, false, "",                         "" },
    { "a kept choice in a VST3",      { false, false, Transport::notAsked,      SyncOutMode::midiClock,             false, false }, false, false, "",                         "VST3 plug-in cannot send" },
};
// clang-format on

TEST (SyncOutChoicesTest, OffersWhatCanBeHadAndSaysWhyNot)
{
    for (const auto& c : choicesCases)
    {
        const auto choices = SyncOutChoices::make (c.situation);
        // The entries are read by index below, so a wrong count has to end the test here. Their
        // order is fixed: Off, the clock alone, then the clock with the transport.
        ASSERT_EQ (choices.size(), 3u);
        EXPECT_TRUE (choices[0].available) << c.what << ": Off is always there";
        EXPECT_EQ (choices[0].text, "Off");
        EXPECT_EQ (choices[1].available, c.midiAvailable) << c.what;
        EXPECT_EQ (choices[2].available, c.transportAvailable) << c.what;
        EXPECT_TRUE (choices[1].text.startsWith ("MIDI clock")) << c.what;
        EXPECT_TRUE (choices[2].text.startsWith ("MIDI clock + JACK transport")) << c.what;

        for (const auto& choice : choices)
        {
            // The tick follows the chosen mode even where that mode cannot be had: in "a kept
            // choice on ALSA" the MIDI clock entry is unavailable and still ticked.
            EXPECT_EQ (choice.ticked, choice.mode == c.situation.chosen) << c.what;

            if (! choice.available)
                EXPECT_TRUE (choice.text.contains (c.reasonInText)) << c.what << ": " << choice.text;
        }

        // A plug-in that cannot carry the clock says why, and where it can be had.
        if (! c.situation.standalone && ! c.situation.pluginMidiOut)
        {
            // In a VST3 the two choices are refused for different reasons, which the single
            // reasonInText of a row could not hold, so both are spelled out here.
            EXPECT_TRUE (choices[1].text.contains ("VST3") && choices[1].text.contains ("LV2")) << c.what << ": " << choices[1].text;
            EXPECT_TRUE (choices[2].text.contains ("standalone application")) << c.what << ": " << choices[2].text;
        }

        const auto line = SyncOutChoices::describe (c.situation);

        // No line expected needs its own check, because a search for an empty text succeeds in any
        // line and would let an unwanted message pass.
        if (*c.line == '\0')
            EXPECT_TRUE (line.isEmpty()) << c.what << ": " << line;
        else
            EXPECT_TRUE (line.contains (c.line)) << c.what << ": " << line;
    }
}
} // namespace
