#pragma once

#include "analysis/pitch/YinDifferenceFunction.h"

#include <array>

namespace tonlark
{

// Whether a window's second to fifth partials repeat at the period read from
// the whole window. Another tone close below a note's fundamental (a string
// ringing along, a sample's layer a few semitones down) beats with it, and
// the period of the whole waveform is pulled between the two, while the
// note's upper partials keep to the note's own period.
//
// Holds a scratch copy of the window (about 32 kB): owners keep it inside a
// heap-allocated object. Never allocates, locks or waits.
class PartialsPeriod
{
public:
    static constexpr int maxWindowSize = YinDifferenceFunction::maxWindowSize;

    // window[0..n-1] at sampleRate, read at `period` samples (around the
    // whole lag `lag`): true when its partials carry a share of the sound,
    // repeat, and do so at a period more than 35 cents from `period` (or
    // beyond the lags searched, about a semitone either side).
    bool isFarFrom (const double* window, int n, double sampleRate, int lag, double period) noexcept;

private:
    alignas (64) std::array<double, maxWindowSize> partials {};
};

} // namespace tonlark
