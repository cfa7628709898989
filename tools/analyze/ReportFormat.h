#pragma once

#include "FileReport.h"

namespace tonlark::analyze
{

// One JSON document per file, on one line (JSON Lines for several files);
// the schema is documented in the README.
juce::String formatJsonReport (const FileReport& report);

// A short summary for people.
juce::String formatTextReport (const FileReport& report);

// What Live showed, as the JSON list of readings (`live` in the document).
juce::var liveToJson (const std::vector<LiveReading>& readings);

// What Live showed, one line for each whole second (part of the summary).
juce::String formatLiveText (const std::vector<LiveReading>& readings);

} // namespace tonlark::analyze
