#include "analysis/PitchEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace tonlark
{

namespace
{
    constexpr double absoluteThreshold = 0.15;
    constexpr double maxCandidateDifference = 0.30;
    constexpr double maxLongerPeriodResidualRatio = 0.5;
    constexpr double maxShorterPeriodResidualRatio = 1.25;
    // A shorter period must be a clear dip, not a ripple on the noise floor
    // (where the normalised difference is about 1). It may lie above the
    // candidate limit: the faint note is then rightly not reported at all.
    constexpr double maxShorterPeriodDifference = 0.6;
    constexpr double minRms = 0.000001;
    constexpr float floorLevelDb = -100.0f;

    constexpr double maxZeroCrossingDeviation = 0.035;
    constexpr double maxZeroCrossingJitter = 0.003;

    constexpr double smallJumpCents = 35.0;
    constexpr float smallJumpSmoothing = 0.18f;
    constexpr float largeJumpSmoothing = 0.35f;

    constexpr int maxSamplesSinceAnalysis = std::numeric_limits<int>::max() / 2;

    // What the pitch analysis makes of one input sample: anything that is not a
    // finite number is silence, and absurd magnitudes are limited.
    inline float sanitiseSample (float value) noexcept
    {
        if (! std::isfinite (value))
            return 0.0f;

        return std::clamp (value, -PitchEngine::maxSampleMagnitude, PitchEngine::maxSampleMagnitude);
    }

    // Writes the mean of the frame's channels for `count` sample positions,
    // starting at `firstSample`, into `destination`.
    void mixToMono (const AudioFrame& frame, int numChannels, int firstSample, float* destination, int count) noexcept
    {
        std::fill (destination, destination + count, 0.0f);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto& channel = frame.channels[ch];

            if (channel.samples == nullptr)
                continue;

            const auto available = std::clamp (channel.numSamples - firstSample, 0, count);

            for (int i = 0; i < available; ++i)
                destination[i] += sanitiseSample (channel.samples[firstSample + i]);
        }

        const auto divisor = static_cast<float> (numChannels);

        for (int i = 0; i < count; ++i)
            destination[i] /= divisor;
    }
} // namespace

//==============================================================================
PitchEngine::PitchEngine()
{
    clearState();
}

PitchEngine::~PitchEngine()
{
    stopWorkerThread();
}

PitchResult PitchEngine::makeEmptyResult() noexcept
{
    return PitchResult {};
}

//==============================================================================
// Preparing thread

void PitchEngine::prepare (double newSampleRate, int, int)
{
    stopWorkerThread();

    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : defaultSampleRate;
    sampleRateFloat = static_cast<float> (sampleRate);

    clearState();
    prepared = true;

    if (workerMode.load() == PitchWorkerMode::thread)
        startWorkerThread();
}

void PitchEngine::reset()
{
    stopWorkerThread();
    clearState();
    prepared = false;
}

void PitchEngine::setAnalysisMode (AnalysisMode) noexcept
{
    // Precision is the only mode the engine is asked for; every mode uses its
    // window and hop.
    windowSize.store (defaultWindowSize);
    hopSize.store (defaultHopSize);
}

void PitchEngine::setWorkerMode (PitchWorkerMode mode)
{
    if (mode == PitchWorkerMode::manual)
    {
        // The worker must be gone before a caller may drain the queue itself.
        stopWorkerThread();
        workerMode.store (PitchWorkerMode::manual);
        return;
    }

    workerMode.store (PitchWorkerMode::thread);

    if (prepared)
        startWorkerThread();
}

void PitchEngine::startWorkerThread()
{
    if (worker.joinable())
        return;

    stopRequested.store (false);

    try
    {
        worker = std::thread ([this]
                              { workerLoop(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the engine stays silent rather than failing.
    }
}

void PitchEngine::stopWorkerThread()
{
    stopRequested.store (true);

    if (worker.joinable())
        worker.join();
}

void PitchEngine::clearState() noexcept
{
    sampleFifo.reset();
    std::fill (sampleQueue.begin(), sampleQueue.end(), 0.0f);
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (analysisWindow.begin(), analysisWindow.end(), 0.0f);
    std::fill (analysisWindowWide.begin(), analysisWindowWide.end(), 0.0);
    std::fill (differenceBuffer.begin(), differenceBuffer.end(), 0.0f);
    std::fill (normalisedDifference.begin(), normalisedDifference.end(), 0.0f);
    std::fill (energyPrefix.begin(), energyPrefix.end(), 0.0);

    historyWritePosition = 0;
    historyFill = 0;
    samplesSinceAnalysis = 0;

    workingResult = makeEmptyResult();
    previousSmoothedFrequency = 0.0f;
    consecutiveMisses = 0;

    resultSlots.fill (makeEmptyResult());
    backSlot = 0;
    middleSlot.store (1);
    frontSlot = 2;

    latestBlockIndex.store (0);
    analysisCount.store (0);
}

//==============================================================================
// Audio thread

void PitchEngine::pushFrame (const AudioFrame& frame) noexcept
{
    latestBlockIndex.store (frame.blockIndex);

    const auto numChannels = std::clamp (frame.numChannels, 0, maxAnalyzedChannels);
    const auto numSamples = std::max (0, frame.numSamples);

    if (numChannels == 0 || numSamples == 0)
        return;

    // When the queue is short of room, the oldest samples of this block are
    // dropped; what is already queued is never overwritten.
    const auto numToQueue = std::min (numSamples, sampleFifo.getFreeSpace());

    if (numToQueue <= 0)
        return;

    const auto firstSample = numSamples - numToQueue;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    sampleFifo.prepareToWrite (numToQueue, start1, size1, start2, size2);

    if (size1 > 0)
        mixToMono (frame, numChannels, firstSample, sampleQueue.data() + start1, size1);

    if (size2 > 0)
        mixToMono (frame, numChannels, firstSample + size1, sampleQueue.data() + start2, size2);

    sampleFifo.finishedWrite (size1 + size2);
}

PitchResult PitchEngine::getLatestResult() const noexcept
{
    if ((middleSlot.load (std::memory_order_relaxed) & freshFlag) != 0)
        frontSlot = middleSlot.exchange (frontSlot, std::memory_order_acq_rel) & slotIndexMask;

    return resultSlots[static_cast<size_t> (frontSlot)];
}

//==============================================================================
// Consumer side

// How long the worker sleeps while the queue is empty. The analysis runs once
// per hop (21 ms at 48 kHz); a quarter hop keeps its delay small, and waking
// a thousand times a second for nothing cost more CPU than the analysis of
// silence. Never below 1 ms or above 5 ms.
std::chrono::microseconds PitchEngine::getIdleSleep() const noexcept
{
    // The worker starts after prepare has set the rate and stops before it
    // changes again, so it reads it safely.
    const auto rate = sampleRate;
    const auto quarterHop = rate > 0.0 ? 0.25e6 * std::max (1, hopSize.load()) / rate : 1000.0;
    return std::chrono::microseconds (static_cast<long> (std::clamp (quarterHop, 1000.0, 5000.0)));
}

void PitchEngine::workerLoop()
{
    while (! stopRequested.load())
    {
        if (sampleFifo.getNumReady() > 0)
            drainSampleQueue (&stopRequested);
        else
            std::this_thread::sleep_for (getIdleSleep());
    }
}

int PitchEngine::processPendingSamples() noexcept
{
    if (workerMode.load() != PitchWorkerMode::manual)
        return 0;

    const auto before = analysisCount.load();
    consumeSampleQueue();
    return static_cast<int> (analysisCount.load() - before);
}

void PitchEngine::consumeSampleQueue() noexcept
{
    drainSampleQueue (nullptr);
}

void PitchEngine::drainSampleQueue (const std::atomic<bool>* stopFlag) noexcept
{
    for (;;)
    {
        // A worker asked to stop leaves a backlog behind rather than making
        // prepare or reset wait for it.
        if (stopFlag != nullptr && stopFlag->load())
            return;

        const auto ready = sampleFifo.getNumReady();

        if (ready <= 0)
            return;

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        sampleFifo.prepareToRead (std::min (ready, maxChunkSize), start1, size1, start2, size2);

        pushSamplesToHistory (sampleQueue.data() + start1, size1);
        pushSamplesToHistory (sampleQueue.data() + start2, size2);

        runDueAnalyses();

        sampleFifo.finishedRead (size1 + size2);
    }
}

void PitchEngine::pushSamplesToHistory (const float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    for (int i = 0; i < count; ++i)
    {
        history[static_cast<size_t> (historyWritePosition)] = sanitiseSample (samples[i]);
        historyWritePosition = (historyWritePosition + 1) % historySize;
    }

    historyFill = std::min (historyFill + std::min (count, historySize), historySize);
    samplesSinceAnalysis = std::min (samplesSinceAnalysis + count, maxSamplesSinceAnalysis);
}

void PitchEngine::runDueAnalyses() noexcept
{
    const auto n = windowSize.load();
    const auto hop = std::max (1, hopSize.load());

    // Several analyses can fall due at once (when the history first fills up,
    // or after a long chunk); each runs on the newest window.
    while (samplesSinceAnalysis >= hop && historyFill >= n)
    {
        samplesSinceAnalysis -= hop;
        analysisCount.fetch_add (1);

        auto frequency = 0.0f, confidence = 0.0f, levelDb = floorLevelDb;

        if (copyLatestAnalysisWindow (n, n) && runYinAnalysis (n, frequency, confidence, levelDb))
        {
            consecutiveMisses = 0;
            publishResult (buildPitchResult (frequency, confidence, latestBlockIndex.load()));
        }
        else
        {
            recordMiss();
        }
    }
}

void PitchEngine::recordMiss() noexcept
{
    const auto missesBefore = consecutiveMisses;
    consecutiveMisses = std::min (consecutiveMisses + 1, missesBeforeClearing + 1);

    // A few misses in a row keep the last pitch on show (a note's attack, a
    // short dropout); after that every miss says so.
    if (missesBefore < missesBeforeClearing)
        return;

    workingResult = makeEmptyResult();
    workingResult.blockIndex = latestBlockIndex.load();
    previousSmoothedFrequency = 0.0f;
    publishResult (workingResult);
}

bool PitchEngine::copyLatestAnalysisWindow (int numSamples, int requestedWindowSize) noexcept
{
    if (numSamples != requestedWindowSize || numSamples < 1 || numSamples > maxWindowSize || historyFill < numSamples)
        return false;

    const auto start = (historyWritePosition - numSamples + historySize) % historySize;
    const auto firstPart = std::min (numSamples, historySize - start);

    std::copy_n (history.data() + start, firstPart, analysisWindow.data());
    std::copy_n (history.data(), numSamples - firstPart, analysisWindow.data() + firstPart);
    return true;
}

//==============================================================================
// YIN

PitchEngine::LagRange PitchEngine::getLagRange (double rate, int n) noexcept
{
    if (! (rate > 0.0) || ! std::isfinite (rate) || n < 1 || n > maxWindowSize)
        return {};

    LagRange range;
    range.minLag = std::max (2, static_cast<int> (std::min (std::floor (rate / static_cast<double> (maxFrequencyHz)), 1.0e6)));
    range.maxLag = std::min (n - 2, static_cast<int> (std::min (std::ceil (rate / static_cast<double> (minFrequencyHz)), 1.0e6)));
    return range;
}

// The difference function as a direct sum. The engine takes it from the
// window's power spectrum instead (computeWholeDifferenceFunction); the sum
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
    // build is the one the engine uses.
    const DifferenceLoopBuilds differenceLoopBuilds;
} // namespace

void PitchEngine::computeDifferenceFunction (const double* window, int n, int maxLag, float* difference) noexcept
{
    computeDifferenceFunctionWithBuild (0, window, n, maxLag, difference);
}

int PitchEngine::getNumDifferenceLoopBuilds() noexcept
{
    return differenceLoopBuilds.count;
}

void PitchEngine::computeDifferenceFunctionWithBuild (int build, const double* window, int n, int maxLag,
                                                      float* difference) noexcept
{
    if (window == nullptr || difference == nullptr || n < 2 || build < 0 || build >= differenceLoopBuilds.count)
        return;

    differenceLoopBuilds.loops[build](window, n, 1, std::min (maxLag, n - 1), difference);
}

void PitchEngine::setDifferenceChunkLags (int lags) noexcept
{
    differenceChunkLags = std::max (lagsPerPass, lags - lags % lagsPerPass);
}

void PitchEngine::startDifferenceFunction (int n, int maxLag) noexcept
{
    differenceWindowLength = n;
    differenceMaxLag = std::min (maxLag, n - 1);
    differenceLagsReady = 0;
    differenceRunningSum = 0.0;
    normalisedDifference[0] = 1.0f;

    if (n <= maxWindowSize && n + differenceMaxLag <= differenceFft.getSize())
        computeWholeDifferenceFunction();
}

// Every lag at once, at a cost that does not depend on what is played:
//   d(lag) = sum over j < n - lag of (x[j] - x[j + lag])^2
//          = E(0, n - lag) + E(lag, n) - 2 r(lag),
// with E the energy of a stretch of the window (from its running sum of
// squares) and r the window's autocorrelation, the inverse transform of its
// power spectrum. In double precision this agrees with the plain sum to
// within its rounding.
void PitchEngine::computeWholeDifferenceFunction() noexcept
{
    const auto n = differenceWindowLength;
    const auto size = differenceFft.getSize();
    auto* padded = differenceFft.getInput();
    std::copy (analysisWindowWide.begin(), analysisWindowWide.begin() + n, padded);
    std::fill (padded + n, padded + size, 0.0);

    differenceFft.forward();
    auto* bins = differenceFft.getSpectrum();

    for (int k = 0; k < differenceFft.getNumBins(); ++k)
        bins[k] = std::norm (bins[k]);

    differenceFft.inverse();
    const auto* autocorrelation = differenceFft.getOutput();
    const auto scale = 1.0 / size;
    const auto total = energyPrefix[static_cast<size_t> (n)];

    for (int lag = 1; lag <= differenceMaxLag; ++lag)
    {
        const auto head = energyPrefix[static_cast<size_t> (n - lag)];
        const auto tail = total - energyPrefix[static_cast<size_t> (lag)];
        const auto d = head + tail - 2.0 * autocorrelation[lag] * scale;
        const auto value = static_cast<double> (static_cast<float> (std::max (d, 0.0)));
        differenceBuffer[static_cast<size_t> (lag)] = static_cast<float> (value);
        differenceRunningSum += value;
        normalisedDifference[static_cast<size_t> (lag)] =
            differenceRunningSum > 0.0 ? static_cast<float> (lag * value / differenceRunningSum) : 1.0f;
    }

    differenceLagsReady = differenceMaxLag;
}

double PitchEngine::normalisedDifferenceAt (int lag) noexcept
{
    if (lag > differenceLagsReady)
        extendDifferenceFunction (lag);

    return static_cast<double> (normalisedDifference[static_cast<size_t> (lag)]);
}

void PitchEngine::extendDifferenceFunction (int lag) noexcept
{
    // Whole chunks from lag 1, so every lag is summed in the same group of
    // four as if the whole range were computed at once: the values do not
    // depend on how far the search had to look.
    const auto chunksNeeded = (lag + differenceChunkLags - 1) / differenceChunkLags;
    const auto lastLag = std::min (differenceMaxLag, chunksNeeded * differenceChunkLags);
    const auto firstLag = differenceLagsReady + 1;

    if (lastLag < firstLag)
        return;

    differenceLoopBuilds.loops[0](analysisWindowWide.data(), differenceWindowLength, firstLag, lastLag,
                                  differenceBuffer.data());

    for (int l = firstLag; l <= lastLag; ++l)
    {
        const auto d = static_cast<double> (differenceBuffer[static_cast<size_t> (l)]);
        differenceRunningSum += d;
        normalisedDifference[static_cast<size_t> (l)] =
            differenceRunningSum > 0.0 ? static_cast<float> (l * d / differenceRunningSum) : 1.0f;
    }

    differenceLagsReady = lastLag;
}

int PitchEngine::findCandidateLag (const LagRange& range) noexcept
{
    // The first dip under the threshold, down to its bottom.
    for (int lag = range.minLag; lag <= range.maxLag; ++lag)
        if (normalisedDifferenceAt (lag) < absoluteThreshold)
            return findDipBottom (lag, range);

    // Otherwise the deepest dip that shows any periodicity at all.
    auto bestLag = -1;
    auto bestValue = 1.0;

    for (int lag = range.minLag; lag <= range.maxLag; ++lag)
    {
        if (normalisedDifferenceAt (lag) < bestValue)
        {
            bestValue = normalisedDifferenceAt (lag);
            bestLag = lag;
        }
    }

    if (bestLag < 0)
        return bestLag;

    // The refinement works on the difference per sample pair, whose lowest
    // point can be the next lag.
    return followDownhill (findLowestPairDifference (std::max (range.minLag, bestLag - 1), std::min (range.maxLag, bestLag + 1)), range);
}

double PitchEngine::pairDifferenceAt (int lag) noexcept
{
    if (lag > differenceLagsReady)
        extendDifferenceFunction (lag);

    return static_cast<double> (differenceBuffer[static_cast<size_t> (lag)]) / (differenceWindowLength - lag);
}

int PitchEngine::findLowestPairDifference (int firstLag, int lastLag) noexcept
{
    auto lowest = firstLag;

    for (int lag = firstLag + 1; lag <= lastLag; ++lag)
        if (pairDifferenceAt (lag) < pairDifferenceAt (lowest))
            lowest = lag;

    return lowest;
}

int PitchEngine::followDownhill (int lag, const LagRange& range) noexcept
{
    while (lag < range.maxLag && pairDifferenceAt (lag + 1) < pairDifferenceAt (lag))
        ++lag;

    return lag;
}

int PitchEngine::findDipBottom (int firstLagBelowThreshold, const LagRange& range) noexcept
{
    // Noise makes the floor of a dip ragged, and the broad dips of low notes
    // cross the threshold well before their bottom: the first ripple on the
    // way down is not the bottom, and stopping there read low notes in noise
    // sharp (the shorter the lag, the higher the note). The bottom is the
    // lowest point over the next quarter of the lag, which spans any dip of
    // a periodic signal from where it crosses the threshold. It is found on
    // the difference per sample pair rather than on the normalised
    // difference, whose cumulative mean tilts a noisy dip towards shorter lags.
    const auto lastLag = std::min (range.maxLag, firstLagBelowThreshold + firstLagBelowThreshold / 4);
    return followDownhill (findLowestPairDifference (firstLagBelowThreshold, lastLag), range);
}

bool PitchEngine::isDipBottom (int lag, const LagRange& range) noexcept
{
    // Short lags of a low note differ little just because the waveform has
    // hardly moved: that is a slope, not a dip.
    return lag > range.minLag && lag < range.maxLag && pairDifferenceAt (lag - 1) > pairDifferenceAt (lag)
           && pairDifferenceAt (lag + 1) > pairDifferenceAt (lag);
}

void PitchEngine::accumulateWindowEnergy (int n) noexcept
{
    energyPrefix[0] = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto x = analysisWindowWide[static_cast<size_t> (i)];
        energyPrefix[static_cast<size_t> (i + 1)] = energyPrefix[static_cast<size_t> (i)] + x * x;
    }
}

PitchEngine::SampleSpan PitchEngine::getSoundingSpan() const noexcept
{
    // Where a note starts or stops inside the window, the lags that reach
    // across into the quiet part pay for the whole sound they miss there, and
    // a longer lag misses more: comparing a period with its double (or half)
    // over the whole window then favours the shorter one, and a low string
    // read the octave above as soon as it was stopped. The comparison is made
    // over the part of the window that sounds at full strength: from the
    // first to the last stretch of it within 6 dB of the loudest (a stop
    // fades the note within a few tens of milliseconds, and the fade itself
    // also costs a longer lag more).
    constexpr int step = 64;
    constexpr double soundingPowerRatio = 0.25;
    const auto n = differenceWindowLength;
    const auto length = std::min (soundingStretchLength, n);
    const auto lastStart = n - length;

    const auto energyFrom = [this, length] (int first)
    {
        return energyPrefix[static_cast<size_t> (first + length)] - energyPrefix[static_cast<size_t> (first)];
    };

    const auto nextStart = [lastStart] (int first)
    { return first < lastStart ? std::min (first + step, lastStart) : lastStart + 1; };

    auto loudest = 0.0;

    for (int first = 0; first <= lastStart; first = nextStart (first))
        loudest = std::max (loudest, energyFrom (first));

    if (! (loudest > 0.0))
        return { 0, n };

    auto start = -1, end = 0;

    for (int first = 0; first <= lastStart; first = nextStart (first))
    {
        if (energyFrom (first) >= soundingPowerRatio * loudest)
        {
            start = start < 0 ? first : start;
            end = first + length;
        }
    }

    return { start, end };
}

double PitchEngine::getSoundingMismatch (int lag, SampleSpan span) const noexcept
{
    // One minus the correlation of the sounding part with itself `lag`
    // samples later, each side scaled to its own power: a note that swells
    // or dies away within the window still matches itself one period later,
    // where the plain difference would charge a longer lag for the change
    // of level. In a steady signal it is the difference per sample pair over
    // twice the power, so ratios of the two are the same.
    auto product = 0.0, earlierPower = 0.0, laterPower = 0.0;

    for (int j = span.start; j < span.end - lag; ++j)
    {
        const auto earlier = analysisWindowWide[static_cast<size_t> (j)];
        const auto later = analysisWindowWide[static_cast<size_t> (j + lag)];
        product += earlier * later;
        earlierPower += earlier * earlier;
        laterPower += later * later;
    }

    const auto scale = std::sqrt (earlierPower * laterPower);
    return scale > 0.0 ? std::max (0.0, 1.0 - product / scale) : 1.0;
}

PitchEngine::SampleSpan PitchEngine::getComparisonSpan (int longestLag) const noexcept
{
    // The sounding part when it is long enough to compare over; else, unless
    // the note is mostly missing, the whole window (a tremolo or a swell
    // leaves little at full strength, but the note goes on).
    const auto sounding = getSoundingSpan();

    if (isLongEnoughFor (sounding, longestLag) || isMostlySilent (sounding))
        return sounding;

    return { 0, differenceWindowLength };
}

bool PitchEngine::isMostlySilent (SampleSpan span) const noexcept
{
    return 2 * (span.end - span.start) < differenceWindowLength;
}

bool PitchEngine::isLongEnoughFor (SampleSpan span, int longestLag) noexcept
{
    // Enough sample pairs at the lag and at the next one to cover a whole
    // period of it: over less, a lag and its double are not compared alike
    // (at high sample rates the window holds few periods of a bass note).
    const auto pairs = span.end - span.start - (longestLag + 1);
    return pairs >= std::max (minSoundingPairs, longestLag);
}

double PitchEngine::getDipResidual (int lag, SampleSpan span) const noexcept
{
    // Mean over the bottom lag and its neighbours: the bottom alone depends on
    // where the true period falls between two lags, which differs between a
    // lag and its double.
    return (getSoundingMismatch (lag - 1, span) + getSoundingMismatch (lag, span) + getSoundingMismatch (lag + 1, span)) / 3.0;
}

int PitchEngine::preferLongerPeriod (int lag, const LagRange& range) noexcept
{
    // When the second harmonic is much stronger than the fundamental (low
    // strings through pickups and small speakers, and any string late in its
    // decay, where the fundamental dies faster than the upper partials), the
    // first dip is at half the period. It still leaves the fundamental and
    // the other odd partials unexplained, which twice the lag explains. A
    // true period matches its double about as well (a little worse as the
    // tone drifts, a little better or worse in noise), so the double must
    // leave clearly less: at most half of what the dip leaves.
    for (auto doublings = 0;; ++doublings)
    {
        const auto reach = 2 + lag / 32; // the bottom of a half-period dip can sit a few lags off
        const auto doubled = 2 * lag;

        if (lag < 2 || doubled + reach + 2 > range.maxLag)
            return lag;

        const auto span = getComparisonSpan (doubled + reach);

        // A note that sounds in less than half the window (it starts or stops
        // there), too little to tell its period from its double: no reading
        // rather than a guess.
        if (! isLongEnoughFor (span, doubled + reach))
            return doublings == 0 && isMostlySilent (getSoundingSpan()) ? -1 : lag;

        const auto longer = followDownhill (findLowestPairDifference (doubled - reach, doubled + reach), range);

        if (longer + 1 > range.maxLag || ! isLongEnoughFor (span, longer)
            || getDipResidual (longer, span) > maxLongerPeriodResidualRatio * getDipResidual (lag, span))
            return lag;

        lag = longer;
    }
}

int PitchEngine::preferShorterPeriod (int lag, const LagRange& range) noexcept
{
    // The difference function sums fewer sample pairs the longer the lag, so
    // in noise it is lowest at the longest lags: a note sinking into the
    // noise first dips under the threshold (or dips deepest) at a whole
    // multiple of its period near the end of the lag range, which read
    // faint notes as the lowest notes there are. A lag that divides the
    // dip's lag, is a clear dip itself and matches the signal about as well
    // is the period; the shortest such lag is taken.

    for (int divisor = lag / range.minLag; divisor >= 2; --divisor)
    {
        const auto fraction = static_cast<int> (std::lround (static_cast<double> (lag) / divisor));
        const auto reach = 1 + fraction / 32;
        const auto first = std::max (range.minLag + 1, fraction - reach);
        const auto last = std::min (range.maxLag - 1, fraction + reach);

        if (first > last)
            continue;

        const auto shorter = findLowestPairDifference (first, last);

        if (! isDipBottom (shorter, range) || normalisedDifferenceAt (shorter) >= maxShorterPeriodDifference)
            continue;

        const auto span = getComparisonSpan (lag);

        if (isLongEnoughFor (span, lag)
            && getDipResidual (shorter, span) <= maxShorterPeriodResidualRatio * getDipResidual (lag, span))
            return shorter;
    }

    return lag;
}

bool PitchEngine::isPeriodBelowMinimumLag (const LagRange& range) noexcept
{
    // The first dip under the absolute threshold anywhere from lag 2 on,
    // followed down to its bottom, as the candidate search would follow it.
    for (int lag = 2; lag < range.minLag; ++lag)
    {
        if (normalisedDifferenceAt (lag) < absoluteThreshold)
        {
            while (lag < range.maxLag && normalisedDifferenceAt (lag + 1) < normalisedDifferenceAt (lag))
                ++lag;

            return lag < range.minLag;
        }
    }

    return false;
}

bool PitchEngine::runYinAnalysis (int n, float& frequencyHz, float& confidence, float& levelDb) noexcept
{
    frequencyHz = 0.0f;
    confidence = 0.0f;
    levelDb = floorLevelDb;

    if (n < 1 || n > maxWindowSize)
        return false;

    auto sumOfSquares = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto x = static_cast<double> (analysisWindow[static_cast<size_t> (i)]);
        analysisWindowWide[static_cast<size_t> (i)] = x;
        sumOfSquares += x * x;
    }

    const auto rms = std::max (std::sqrt (sumOfSquares / n), minRms);
    levelDb = std::max (static_cast<float> (20.0 * std::log10 (rms)), floorLevelDb);

    if (levelDb < minLevelDb)
        return false;

    const auto range = getLagRange (sampleRate, n);

    if (! range.isValid())
        return false;

    std::fill (differenceBuffer.begin(), differenceBuffer.end(), 0.0f);
    std::fill (normalisedDifference.begin(), normalisedDifference.end(), 0.0f);

    // The window's energies first: the difference function is built on them.
    accumulateWindowEnergy (n);
    startDifferenceFunction (n, range.maxLag);

    // A tone above the highest reportable pitch dips at a lag shorter than
    // the minimum lag, and again at two or three times that lag, inside the
    // range: without this check it would be reported an octave or more low.
    if (isPeriodBelowMinimumLag (range))
        return false;

    const auto firstCandidate = findCandidateLag (range);

    if (firstCandidate < 0)
        return false;

    const auto candidate = preferLongerPeriod (preferShorterPeriod (firstCandidate, range), range);

    if (candidate < 0)
        return false;

    // The search for the dip's bottom has read the lag after it, so the
    // refinement's neighbours are computed.
    const auto candidateValue = normalisedDifferenceAt (candidate);

    if (candidateValue > maxCandidateDifference)
        return false;

    const auto period = refinePeriod (candidate);

    if (! (period > 0.0))
        return false;

    const auto yinFrequency = sampleRate / period;
    auto chosenFrequency = yinFrequency;

    auto zeroCrossingFrequency = 0.0, jitter = 1.0;
    auto intervals = 0;

    if (tryEstimateZeroCrossingFrequency (n, yinFrequency, zeroCrossingFrequency, jitter, intervals))
        chosenFrequency = zeroCrossingFrequency;

    frequencyHz = static_cast<float> (chosenFrequency);
    confidence = static_cast<float> (std::clamp (1.0 - candidateValue, 0.0, 1.0));

    return frequencyHz >= minFrequencyHz && frequencyHz <= maxFrequencyHz;
}

double PitchEngine::refinePeriod (int lag) const noexcept
{
    if (lag < 2 || lag > maxWindowSize - 3)
        return static_cast<double> (lag);

    // On the difference per sample pair: its noise floor is the same at every
    // lag, where the normalised difference rises with the lag through its
    // cumulative mean and pulls the vertex towards shorter periods.
    const auto pairDifference = [this] (int l)
    {
        const auto pairs = std::max (1, differenceWindowLength - l);
        return static_cast<double> (differenceBuffer[static_cast<size_t> (l)]) / pairs;
    };

    const auto left = pairDifference (lag - 1);
    const auto middle = pairDifference (lag);
    const auto right = pairDifference (lag + 1);
    const auto curvature = left - 2.0 * middle + right;

    // The values scale with the signal's power, so "flat" is relative to them.
    if (! (std::abs (curvature) > 1.0e-12 * (std::abs (left) + std::abs (middle) + std::abs (right))))
        return static_cast<double> (lag);

    return lag + std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5);
}

bool PitchEngine::tryEstimateZeroCrossingFrequency (int n, double yinFrequencyHz, double& frequencyHz,
                                                    double& relativeJitter, int& intervalCount) const noexcept
{
    frequencyHz = 0.0;
    relativeJitter = 1.0;
    intervalCount = 0;

    if (n < 4 || n > maxWindowSize || ! (yinFrequencyHz > 0.0) || ! (sampleRate > 0.0))
        return false;

    auto previousCrossing = -1.0;
    auto mean = 0.0, m2 = 0.0;
    auto count = 0;

    for (int i = 0; i + 1 < n; ++i)
    {
        const auto a = static_cast<double> (analysisWindow[static_cast<size_t> (i)]);
        const auto b = static_cast<double> (analysisWindow[static_cast<size_t> (i + 1)]);

        if (! (a < 0.0 && b >= 0.0))
            continue;

        const auto step = b - a;
        const auto fraction = step != 0.0 ? std::clamp (-a / step, 0.0, 1.0) : 0.0;
        const auto crossing = i + fraction;

        if (previousCrossing >= 0.0)
        {
            const auto interval = crossing - previousCrossing;

            if (interval > 0.0)
            {
                // Welford's running mean and variance.
                ++count;
                const auto delta = interval - mean;
                mean += delta / count;
                m2 += delta * (interval - mean);
            }
        }

        previousCrossing = crossing;
    }

    intervalCount = count;

    if (count <= 2)
        return false;

    const auto variance = m2 / (count - 1);
    const auto deviation = variance > 0.0 ? std::sqrt (variance) : 0.0;

    if (! (mean > 0.0))
        return false;

    relativeJitter = deviation / mean;
    frequencyHz = sampleRate / mean;

    return frequencyHz >= minFrequencyHz && frequencyHz <= maxFrequencyHz
           && std::abs (frequencyHz - yinFrequencyHz) / yinFrequencyHz <= maxZeroCrossingDeviation
           && relativeJitter <= maxZeroCrossingJitter;
}

//==============================================================================
// Results

float PitchEngine::frequencyToMidiNote (float frequencyHz) noexcept
{
    if (! (frequencyHz > 0.0f) || ! std::isfinite (frequencyHz))
        return -1.0f;

    return static_cast<float> (69.0 + 12.0 * std::log2 (static_cast<double> (frequencyHz) / 440.0));
}

PitchResult PitchEngine::buildPitchResult (float frequencyHz, float confidence, uint64_t blockIndex) noexcept
{
    auto smoothed = frequencyHz;

    if (previousSmoothedFrequency > 0.0f)
    {
        const auto previous = previousSmoothedFrequency;
        const auto jumpCents = 1200.0 * std::log2 (static_cast<double> (frequencyHz) / previous);
        // Large jumps (a new note) are followed faster than small drifts.
        const auto alpha = std::abs (jumpCents) < smallJumpCents ? smallJumpSmoothing : largeJumpSmoothing;
        smoothed = previous + (frequencyHz - previous) * alpha;
    }

    previousSmoothedFrequency = smoothed;

    workingResult.hasPitch = true;
    workingResult.confidence = confidence;
    workingResult.rawFrequencyHz = frequencyHz;
    workingResult.smoothedFrequencyHz = smoothed;
    workingResult.frequencyHz = smoothed;
    workingResult.blockIndex = blockIndex;

    const auto note = frequencyToMidiNote (smoothed);
    workingResult.midiNote = static_cast<int32_t> (std::round (note));
    workingResult.cents = (note - static_cast<float> (workingResult.midiNote)) * 100.0f;

    return workingResult;
}

void PitchEngine::publishResult (const PitchResult& result) noexcept
{
    resultSlots[static_cast<size_t> (backSlot)] = result;
    backSlot = middleSlot.exchange (backSlot | freshFlag, std::memory_order_acq_rel) & slotIndexMask;
}

} // namespace tonlark
