#include "analysis/pitch/YinDifferenceFunction.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace tonlark
{

// The difference function as a direct sum. The analysis takes it from the
// window's power spectrum instead (computeWhole); the sum
// stays as the reference that is checked against, and for a window longer
// than the transform (none today). Up to 3.9 million multiply-adds per
// analysis at 44.1 kHz; two things keep it fast without
// changing what it computes beyond double rounding:
// - A single running sum would make every addition wait for the one before,
//   so each lag's sum is split over eight independent partial sums (lane v
//   takes the terms whose index is v modulo 8), held in vector registers.
//   The lanes are added pairwise at the end, in a fixed order.
// - Four neighbouring lags are summed in one pass, so each x[j] is loaded once
//   for all four.
// On x86-64 the loop is built three times, with the eight lanes in one
// AVX-512 register, two AVX2 registers or four SSE2 registers, and the
// build that suits the processor is chosen when the program starts. (Vectors
// wider than the machine's registers would live in memory and run several
// times slower.) The AVX builds fuse each multiply-add, so their sums can
// differ from the SSE2 build's in the last bits of a double, never more.
// Sanitizer builds and other compilers use the SSE2 form only.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
    #define TONLARK_DIFFERENCE_LOOP_PER_CPU 1
#else
    #define TONLARK_DIFFERENCE_LOOP_PER_CPU 0
#endif

namespace
{
    constexpr int lanesPerLag = 8;
    constexpr int lagsPerPass = 4;

#if defined(__GNUC__)
    typedef double Double2 __attribute__ ((vector_size (2 * sizeof (double))));
    typedef double Double4 __attribute__ ((vector_size (4 * sizeof (double))));
    typedef double Double8 __attribute__ ((vector_size (8 * sizeof (double))));

    // Loads a vector from any address. (Returned through a reference: a vector
    // returned by value would have a different calling convention in each build
    // of the loop.)
    template <typename Vector>
    __attribute__ ((always_inline)) inline void loadVector (Vector& value, const double* source) noexcept
    {
        std::memcpy (&value, source, sizeof (value));
    }

    // Adds the squared differences for lags firstLag .. firstLag + 3 into
    // sums[lag][lane], over the terms j = 0 .. count - 1 that all four lags have.
    // The eight lanes of a lag are held in as many vectors as it takes.
    template <typename Vector>
    __attribute__ ((always_inline)) inline void accumulateLagBlock (const double* x, int firstLag, int count,
                                                                    double (&sums)[lagsPerPass][lanesPerLag]) noexcept
    {
        constexpr int width = static_cast<int> (sizeof (Vector) / sizeof (double));
        constexpr size_t parts = lanesPerLag / width;
        static_assert (static_cast<int> (parts) * width == lanesPerLag);

        Vector lanes[lagsPerPass][parts] {};
        int j = 0;

        for (; j + lanesPerLag <= count; j += lanesPerLag)
        {
            Vector a[parts];

            for (size_t p = 0; p < parts; ++p)
                loadVector (a[p], x + j + static_cast<int> (p) * width);

            for (int k = 0; k < lagsPerPass; ++k)
            {
                for (size_t p = 0; p < parts; ++p)
                {
                    Vector b;
                    loadVector (b, x + j + firstLag + k + static_cast<int> (p) * width);
                    const auto d = a[p] - b;
                    lanes[k][p] += d * d;
                }
            }
        }

        // [lag][part][element] is [lag][lane].
        static_assert (sizeof (lanes) == sizeof (sums));
        std::memcpy (sums, lanes, sizeof (lanes));

        for (; j < count; ++j)
        {
            for (int k = 0; k < lagsPerPass; ++k)
            {
                const auto difference = x[j] - x[j + firstLag + k];
                sums[k][j % lanesPerLag] += difference * difference;
            }
        }
    }
#else
    using Double2 = double;

    template <typename>
    inline void accumulateLagBlock (const double* x, int firstLag, int count,
                                    double (&sums)[lagsPerPass][lanesPerLag]) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            for (int k = 0; k < lagsPerPass; ++k)
            {
                const auto difference = x[j] - x[j + firstLag + k];
                sums[k][j % lanesPerLag] += difference * difference;
            }
        }
    }
#endif

    inline double addLanes (double (&lanes)[lanesPerLag]) noexcept
    {
        // Pairwise, so the order of the final additions is fixed.
        for (int width = lanesPerLag / 2; width > 0; width /= 2)
            for (int v = 0; v < width; ++v)
                lanes[v] += lanes[v + width];

        return lanes[0];
    }

    template <typename Vector>
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    inline void
        computeDifferenceLags (const double* x, int n, int firstLag, int lastLag, float* difference) noexcept
    {
        int lag = firstLag;

        for (; lag + lagsPerPass - 1 <= lastLag; lag += lagsPerPass)
        {
            double sums[lagsPerPass][lanesPerLag] {};

            // The terms every lag of the block has, then the few extra terms of
            // the shorter lags.
            const auto sharedCount = n - (lag + lagsPerPass - 1);
            accumulateLagBlock<Vector> (x, lag, sharedCount, sums);

            for (int k = 0; k < lagsPerPass - 1; ++k)
            {
                for (int j = sharedCount; j < n - (lag + k); ++j)
                {
                    const auto d = x[j] - x[j + lag + k];
                    sums[k][j % lanesPerLag] += d * d;
                }
            }

            for (int k = 0; k < lagsPerPass; ++k)
                difference[lag + k] = static_cast<float> (addLanes (sums[k]));
        }

        for (; lag <= lastLag; ++lag)
        {
            double lanes[lanesPerLag] {};

            for (int j = 0; j < n - lag; ++j)
            {
                const auto d = x[j] - x[j + lag];
                lanes[j % lanesPerLag] += d * d;
            }

            difference[lag] = static_cast<float> (addLanes (lanes));
        }
    }

    using DifferenceLoop = void (*) (const double*, int, int, int, float*) noexcept;

    void computeDifferenceLagsSse2 (const double* x, int n, int firstLag, int lastLag, float* difference) noexcept
    {
        computeDifferenceLags<Double2> (x, n, firstLag, lastLag, difference);
    }

#if TONLARK_DIFFERENCE_LOOP_PER_CPU
    __attribute__ ((target ("arch=x86-64-v3"))) void computeDifferenceLagsAvx2 (const double* x, int n, int firstLag, int lastLag,
                                                                                float* difference) noexcept
    {
        computeDifferenceLags<Double4> (x, n, firstLag, lastLag, difference);
    }

    __attribute__ ((target ("arch=x86-64-v4"))) void computeDifferenceLagsAvx512 (const double* x, int n, int firstLag, int lastLag,
                                                                                  float* difference) noexcept
    {
        computeDifferenceLags<Double8> (x, n, firstLag, lastLag, difference);
    }

    // The builds this processor can run, best first.
    struct DifferenceLoopBuilds
    {
        DifferenceLoop loops[3] {};
        int count = 0;

        DifferenceLoopBuilds() noexcept
        {
            __builtin_cpu_init();

            if (__builtin_cpu_supports ("x86-64-v4"))
                loops[count++] = computeDifferenceLagsAvx512;

            if (__builtin_cpu_supports ("x86-64-v3"))
                loops[count++] = computeDifferenceLagsAvx2;

            loops[count++] = computeDifferenceLagsSse2;
        }
    };
#else
    struct DifferenceLoopBuilds
    {
        DifferenceLoop loops[1] { computeDifferenceLagsSse2 };
        int count = 1;
    };
#endif

    // Made while the program starts, before any thread can analyse. The first
    // build is the one the analysis uses.
    const DifferenceLoopBuilds differenceLoopBuilds;
} // namespace

YinDifferenceFunction::YinDifferenceFunction()
{
    clear();
}

void YinDifferenceFunction::clear() noexcept
{
    std::fill (difference.begin(), difference.end(), 0.0f);
    std::fill (normalised.begin(), normalised.end(), 0.0f);
    std::fill (energyPrefix.begin(), energyPrefix.end(), 0.0);
    window = nullptr;
    windowLength = 0;
    maxLag = 0;
    lagsReady = 0;
    runningSum = 0.0;
}

void YinDifferenceFunction::computeDirect (const double* x, int n, int lastLag, float* result) noexcept
{
    computeDirectWithBuild (0, x, n, lastLag, result);
}

int YinDifferenceFunction::getNumDirectBuilds() noexcept
{
    return differenceLoopBuilds.count;
}

void YinDifferenceFunction::computeDirectWithBuild (int build, const double* x, int n, int lastLag, float* result) noexcept
{
    if (x == nullptr || result == nullptr || n < 2 || build < 0 || build >= differenceLoopBuilds.count)
        return;

    differenceLoopBuilds.loops[build](x, n, 1, std::min (lastLag, n - 1), result);
}

void YinDifferenceFunction::setChunkLags (int lags) noexcept
{
    chunkLags = std::max (lagsPerPass, lags - lags % lagsPerPass);
}

void YinDifferenceFunction::start (const double* newWindow, int n, int newMaxLag) noexcept
{
    std::fill (difference.begin(), difference.end(), 0.0f);
    std::fill (normalised.begin(), normalised.end(), 0.0f);

    window = newWindow;
    windowLength = std::clamp (n, 0, maxWindowSize);
    maxLag = std::clamp (newMaxLag, 0, windowLength - 1);
    lagsReady = 0;
    runningSum = 0.0;
    normalised[0] = 1.0f;

    // The window's energies first: the difference function is built on them.
    energyPrefix[0] = 0.0;

    for (int i = 0; i < windowLength; ++i)
        energyPrefix[static_cast<size_t> (i + 1)] = energyPrefix[static_cast<size_t> (i)] + window[i] * window[i];

    if (windowLength + maxLag <= fft.getSize())
        computeWhole();
}

// Every lag at once, at a cost that does not depend on what is played:
//   d(lag) = sum over j < n - lag of (x[j] - x[j + lag])^2
//          = E(0, n - lag) + E(lag, n) - 2 r(lag),
// with E the energy of a stretch of the window (from its running sum of
// squares) and r the window's autocorrelation, the inverse transform of its
// power spectrum. In double precision this agrees with the plain sum to
// within its rounding.
void YinDifferenceFunction::computeWhole() noexcept
{
    const auto n = windowLength;
    const auto size = fft.getSize();
    auto* padded = fft.getInput();
    std::copy (window, window + n, padded);
    std::fill (padded + n, padded + size, 0.0);

    fft.forward();
    auto* bins = fft.getSpectrum();

    for (int k = 0; k < fft.getNumBins(); ++k)
        bins[k] = std::norm (bins[k]);

    fft.inverse();
    const auto* autocorrelation = fft.getOutput();
    const auto scale = 1.0 / size;
    const auto total = energyPrefix[static_cast<size_t> (n)];

    for (int lag = 1; lag <= maxLag; ++lag)
    {
        const auto head = energyPrefix[static_cast<size_t> (n - lag)];
        const auto tail = total - energyPrefix[static_cast<size_t> (lag)];
        const auto d = head + tail - 2.0 * autocorrelation[lag] * scale;
        const auto value = static_cast<double> (static_cast<float> (std::max (d, 0.0)));
        difference[static_cast<size_t> (lag)] = static_cast<float> (value);
        runningSum += value;
        normalised[static_cast<size_t> (lag)] = runningSum > 0.0 ? static_cast<float> (lag * value / runningSum) : 1.0f;
    }

    lagsReady = maxLag;
}

double YinDifferenceFunction::normalisedAt (int lag) noexcept
{
    if (lag > lagsReady)
        extend (lag);

    return static_cast<double> (normalised[static_cast<size_t> (lag)]);
}

double YinDifferenceFunction::pairDifferenceAt (int lag) noexcept
{
    if (lag > lagsReady)
        extend (lag);

    return static_cast<double> (difference[static_cast<size_t> (lag)]) / (windowLength - lag);
}

float YinDifferenceFunction::getDifference (int lag) const noexcept
{
    return lag > 0 && lag <= lagsReady ? difference[static_cast<size_t> (lag)] : 0.0f;
}

double YinDifferenceFunction::getPairDifference (int lag) const noexcept
{
    if (lag < 0 || lag >= maxWindowSize)
        return 0.0;

    const auto pairs = std::max (1, windowLength - lag);
    return static_cast<double> (difference[static_cast<size_t> (lag)]) / pairs;
}

double YinDifferenceFunction::getEnergy (int first, int end) const noexcept
{
    return energyPrefix[static_cast<size_t> (end)] - energyPrefix[static_cast<size_t> (first)];
}

void YinDifferenceFunction::extend (int lag) noexcept
{
    // Whole chunks from lag 1, so every lag is summed in the same group of
    // four as if the whole range were computed at once: the values do not
    // depend on how far the search had to look.
    const auto chunksNeeded = (lag + chunkLags - 1) / chunkLags;
    const auto lastLag = std::min (maxLag, chunksNeeded * chunkLags);
    const auto firstLag = lagsReady + 1;

    if (lastLag < firstLag || window == nullptr)
        return;

    differenceLoopBuilds.loops[0](window, windowLength, firstLag, lastLag, difference.data());

    for (int l = firstLag; l <= lastLag; ++l)
    {
        const auto d = static_cast<double> (difference[static_cast<size_t> (l)]);
        runningSum += d;
        normalised[static_cast<size_t> (l)] = runningSum > 0.0 ? static_cast<float> (l * d / runningSum) : 1.0f;
    }

    lagsReady = lastLag;
}

} // namespace tonlark
