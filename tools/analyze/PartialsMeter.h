#pragma once

#include "analysis/core/RealFft.h"

#include <vector>

namespace tonlark::analyze
{

// How much of a pitched window's sound lies in its upper partials: the energy
// at the 2nd to 8th harmonics of the window's pitch against the energy at the
// pitch itself. A drum's body rings in one mode of its head, nearly a sine,
// its harmonics 15 dB and more below it; a string, a reed or a voice puts a
// real share of its sound into its harmonics.
class PartialsMeter
{
public:
    static constexpr int maxHarmonic = 8;

    // Windows of `windowSize` samples (zero-padded to twice the next power
    // of two, so that even a low note's harmonics fall on several bins).
    explicit PartialsMeter (int windowSize);

    // The upper partials' energy over the fundamental's, from `window`
    // (windowSize samples, oldest first) heard at `frequencyHz`. Negative
    // when it cannot be told: no energy at the pitch, or no harmonic of it
    // below the Nyquist frequency.
    double measure (const float* window, double frequencyHz, double sampleRate);

    int getWindowSize() const noexcept { return windowSize; }

private:
    double bandEnergy (double centreHz, double halfWidthHz, double binHz);

    int windowSize;
    RealFft<double> fft;
    std::vector<double> taper;
};

} // namespace tonlark::analyze
