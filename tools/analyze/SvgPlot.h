#pragma once

#include "FileReport.h"

namespace tonlark::analyze
{

// One file's analysis as a picture: the tempo over time (the running
// estimate, the final tempo and its alternates, the beats as ticks) above
// the notes as a piano roll (note names on the axis, cents off by colour),
// both against one time axis in seconds. Plain SVG 1.1, readable in any
// browser; the drawn values are also carried as data- attributes so that
// the picture can be checked against the JSON report.
juce::String renderSvgPlot (const FileReport& report);

} // namespace tonlark::analyze
