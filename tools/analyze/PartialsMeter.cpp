#include "PartialsMeter.h"

#include <algorithm>
#include <cmath>

namespace tonlark::analyze
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    int paddedOrder (int windowSize)
    {
        int order = 1;

        while ((1 << order) < windowSize && order < RealFft<double>::maxOrder)
            ++order;

        return std::min (order + 1, RealFft<double>::maxOrder);
    }
} // namespace

PartialsMeter::PartialsMeter (int size)
    : windowSize (std::max (16, size))
    , fft (paddedOrder (windowSize))
{
    windowSize = std::min (windowSize, fft.getSize());
    taper.resize (static_cast<size_t> (windowSize));

    // Hann: its side lobes fall fast enough that a strong fundamental does
    // not leak into the band of its second harmonic.
    for (int i = 0; i < windowSize; ++i)
        taper[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (twoPi * i / (windowSize - 1));
}

double PartialsMeter::bandEnergy (double centreHz, double halfWidthHz, double binHz)
{
    const auto* spectrum = fft.getSpectrum();
    const auto first = std::max (1, static_cast<int> (std::ceil ((centreHz - halfWidthHz) / binHz)));
    const auto last = std::min (fft.getNumBins() - 1, static_cast<int> (std::floor ((centreHz + halfWidthHz) / binHz)));
    double energy = 0.0;

    for (int k = first; k <= last; ++k)
        energy += std::norm (spectrum[k]);

    return energy;
}

double PartialsMeter::measure (const float* window, double frequencyHz, double sampleRate)
{
    if (window == nullptr || ! (frequencyHz > 0.0) || ! (sampleRate > 0.0) || ! std::isfinite (frequencyHz))
        return -1.0;

    const auto harmonics = std::min (maxHarmonic, static_cast<int> (0.5 * sampleRate / frequencyHz - 0.5));

    if (harmonics < 2)
        return -1.0;

    auto* input = fft.getInput();

    for (int i = 0; i < windowSize; ++i)
    {
        const auto sample = std::isfinite (window[i]) ? static_cast<double> (window[i]) : 0.0;
        input[i] = sample * taper[static_cast<size_t> (i)];
    }

    std::fill (input + windowSize, input + fft.getSize(), 0.0);
    fft.forward();

    // A quarter of the spacing either side of each harmonic: a stiff
    // string's slightly sharp partials still count, a drum head's modes
    // between the harmonics (1.59, 2.30, 2.65 times its lowest) mostly not.
    const auto binHz = sampleRate / fft.getSize();
    const auto halfWidth = 0.25 * frequencyHz;
    const auto fundamental = bandEnergy (frequencyHz, halfWidth, binHz);

    if (! (fundamental > 0.0))
        return -1.0;

    double upper = 0.0;

    for (int h = 2; h <= harmonics; ++h)
        upper += bandEnergy (h * frequencyHz, halfWidth, binHz);

    return upper / fundamental;
}

} // namespace tonlark::analyze
