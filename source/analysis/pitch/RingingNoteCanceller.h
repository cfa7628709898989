#pragma once

namespace tonlark
{

// Takes notes that still ring out of a window, so that the note played over
// them can be read: a plucked string rings on under the next note (on
// another string, or a key held by the pedal), and a window holding both is
// periodic only at their common period, far below either, or not at all.
//
// Each note goes as a comb that subtracts the signal one of its periods
// earlier: every harmonic of that note meets a null, whatever its phase and
// strength, while any other periodic sound keeps its period (a comb is a
// fixed filter, and a filtered periodic signal repeats as before). What a
// new note shares with a ringing one (its partials that are also the older
// note's harmonics) goes with it: an octave above a ringing note leaves only
// noise, an octave below leaves its odd partials, which still repeat at its
// period.
//
// A pure function of its input; the delays between samples are read with
// cubic (four-point Lagrange) interpolation.
struct RingingNoteCanceller
{
    static constexpr int maxNotes = 3;

    // Writes window[0..n-1] with the notes of the given periods (in samples,
    // each at least 2) taken out into `out`, which must hold n samples, and
    // returns how many samples of `out` are valid: each comb needs one of its
    // periods of history (and two samples for the interpolation), so the
    // result is shorter than the window, aligned with its end. Returns 0
    // when nothing is left (or the periods are unusable).
    static int cancel (const float* window, int n, const double* periods, int numPeriods, float* out) noexcept;
};

} // namespace tonlark
