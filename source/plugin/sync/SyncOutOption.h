#pragma once

#include "plugin/sync/SyncOutMode.h"

#include <juce_core/juce_core.h>

// The standalone application's `--sync-out off|midi|transport` (or
// `--sync-out=...`): what it sends on for this session, for a rig started
// from a script. Window-free.
namespace SyncOutOption
{
struct Parsed
{
    bool given = false;
    SyncOutMode mode = SyncOutMode::off;
    juce::String error; // not empty: the command line cannot be followed
};

Parsed parse (const juce::StringArray& arguments);

// The option's lines for --help.
juce::String getHelpText();
} // namespace SyncOutOption
