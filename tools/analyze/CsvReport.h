#pragma once

#include "FileReport.h"

namespace tonlark::analyze
{

// A table for spreadsheets and DJ software: RFC 4180 (fields with a comma,
// a double quote or a line break in double quotes, quotes doubled, CRLF line
// ends), a header row, then one row per file.
juce::String getCsvHeader();
juce::String formatCsvRow (const FileReport& report);

juce::String quoteCsvField (const juce::String& field);

} // namespace tonlark::analyze
