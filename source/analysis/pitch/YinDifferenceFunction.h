#pragma once

#include "analysis/core/RealFft.h"

#include <array>

namespace tonlark
{

// YIN's difference function of one analysis window and its cumulative-mean
// normalisation:
//   d(lag)  = sum over j < n - lag of (x[j] - x[j + lag])^2,
//   d'(lag) = lag * d(lag) / (d(1) + ... + d(lag)),   d'(0) = 1.
//
// start() takes a window and computes every lag at once from the window's
// power spectrum; where that is not possible the lags are summed directly,
// a chunk at a time, as the search asks for them (normalisedAt and
// pairDifferenceAt extend it). The window's running sum of squares is kept
// too: the energy of any stretch of the window comes from it.
//
// Every buffer is a member array (about 200 kB with the transform): owners
// keep the object inside a heap-allocated one. Nothing here allocates after
// construction.
class YinDifferenceFunction
{
public:
    static constexpr int maxWindowSize = 4096;

    YinDifferenceFunction();

    YinDifferenceFunction (const YinDifferenceFunction&) = delete;
    YinDifferenceFunction& operator= (const YinDifferenceFunction&) = delete;

    // Zeroes every buffer; nothing is computed until the next start.
    void clear() noexcept;

    // Starts on `window` (n samples, at most maxWindowSize; the caller keeps
    // it alive and unchanged until the next start), for lags 1..maxLag
    // (at most n - 1).
    void start (const double* window, int n, int maxLag) noexcept;

    // d'(lag) and d(lag) / (n - lag), computing further lags when needed;
    // lag must be within 1..maxLag.
    double normalisedAt (int lag) noexcept;
    double pairDifferenceAt (int lag) noexcept;

    // The same from what is computed (0 beyond it), without extending.
    float getDifference (int lag) const noexcept;
    double getPairDifference (int lag) const noexcept;
    int getLagsReady() const noexcept { return lagsReady; }
    int getWindowLength() const noexcept { return windowLength; }

    // The energy (sum of squares) of window[first..end).
    double getEnergy (int first, int end) const noexcept;

    // How many lags of the direct sum are computed at a time, as the search
    // needs them (rounded down to a multiple of four), when it is used. Only
    // the speed depends on it; tests compare chunk sizes.
    void setChunkLags (int lags) noexcept;

    // ---- any thread ----------------------------------------------------------------
    // The direct sum, in double precision, for lags 1..maxLag.
    static void computeDirect (const double* window, int n, int maxLag, float* difference) noexcept;

    // The loop is built for several instruction sets; these are the builds
    // this processor can run, best (the one used) first.
    static int getNumDirectBuilds() noexcept;
    static void computeDirectWithBuild (int build, const double* window, int n, int maxLag, float* difference) noexcept;

private:
    void computeWhole() noexcept;
    void extend (int lag) noexcept;

    const double* window = nullptr;
    int windowLength = 0;
    int maxLag = 0;
    int lagsReady = 0;
    double runningSum = 0.0;
    int chunkLags = 32;

    // The window's autocorrelation, for the whole difference function at
    // once: twice the longest window, so no lag wraps around.
    RealFft<double> fft { 13 };
    alignas (64) std::array<float, maxWindowSize> difference {};
    alignas (64) std::array<float, maxWindowSize> normalised {};
    alignas (64) std::array<double, maxWindowSize + 1> energyPrefix {};
};

} // namespace tonlark
