#pragma once

#include "analysis/core/AnalysisState.h"
#include "analysis/pitch/PitchWindowAnalyzer.h"
#include "analysis/pitch/RingingNotes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tonlark
{

// Who consumes the sample queue.
enum class PitchWorkerMode : int
{
    // The engine's own worker thread drains the queue (live use).
    thread = 0,
    // No worker: whoever pushes the samples calls processPendingSamples()
    // after each block, on its own thread. The analyses are the very same
    // ones the worker runs, only their timing becomes deterministic (a result
    // is ready as soon as the block that completes its hop was pushed). For
    // tests and offline tools; never on a live audio thread.
    manual = 1
};

// Fundamental frequency of the live input with the YIN method.
//
// The audio thread mixes each block to mono and queues it without locking
// (pushFrame); a worker thread drains the queue into a history ring, has the
// newest window analysed every hop (PitchWindowAnalyzer does the YIN
// mathematics; the hop is halved while a note is young or none is read),
// smooths the frequency and publishes a PitchResult that the audio thread
// picks up with getLatestResult. A window in which notes read a moment ago
// may still ring is read again with them taken out (RingingNoteCanceller),
// so that the note played over them is read as it sounds alone. A new
// note's readings are published only once they are sure of its period and
// octave (or after a short while). The engine works at A = 440 Hz.
//
// Every buffer is a member array, so the object is large (about 470 kB):
// owners keep it inside a heap-allocated object.
class PitchEngine
{
public:
    // Told of every analysis on the consumer side (the worker, or the
    // caller in manual mode), in time order: what it read, the window it
    // read (oldest sample first) and where that window ends, in samples
    // heard since the last prepare or reset. For offline tools: a block
    // longer than a hop holds several analyses, of which the newest is all
    // getLastWindowReading still tells after it.
    struct AnalysisListener
    {
        virtual ~AnalysisListener() = default;
        virtual void windowAnalysed (const PitchWindowReading& reading, const float* window, int numSamples, int64_t endSample) = 0;
    };

    static constexpr int queueSize = 32768;
    static constexpr int historySize = 8192;
    static constexpr int maxWindowSize = PitchWindowAnalyzer::maxWindowSize;
    static constexpr int defaultWindowSize = 4096;
    // The hop of a steady note. While no note is read yet, and while a note
    // is young (its first 0.37 s, when a plucked or struck note still glides
    // towards its pitch), the window is analysed every young-note hop
    // instead: every reading of an attack comes half a hop sooner.
    static constexpr int defaultHopSize = 1024;
    static constexpr int defaultYoungNoteHopSize = 512;
    static constexpr int maxChunkSize = 2048;
    // A few failed analyses in a row keep the last pitch on show: as long as
    // this many steady hops take.
    static constexpr int missesBeforeClearing = 3;

    // A new note's readings whose octave is in doubt are not published (the
    // display shows nothing rather than a wrong octave), for at most this long.
    static constexpr double maxWithheldSeconds = 0.3;
    // Below this (about F3) a new note waits for a second reading that
    // agrees with its first before it is shown.
    static constexpr float confirmBelowHz = 170.0f;

    static constexpr double defaultSampleRate = 44100.0;
    static constexpr float minFrequencyHz = PitchWindowAnalyzer::minFrequencyHz;
    static constexpr float maxFrequencyHz = PitchWindowAnalyzer::maxFrequencyHz;
    static constexpr float minLevelDb = PitchWindowAnalyzer::minLevelDb;

    // Samples the pitch analysis cannot use (NaN, infinities) count as 0, and
    // magnitudes are limited to this, far above any real signal, so the
    // squared sums can never overflow into infinities.
    static constexpr float maxSampleMagnitude = 1000.0f;

    using LagRange = PitchWindowAnalyzer::LagRange;

    PitchEngine();
    ~PitchEngine();

    PitchEngine (const PitchEngine&) = delete;
    PitchEngine& operator= (const PitchEngine&) = delete;

    // ---- preparing thread (audio stopped) ----------------------------------------
    void prepare (double sampleRate, int samplesPerBlock, int numChannels);
    void reset();
    void setAnalysisMode (AnalysisMode mode) noexcept;

    // Switching to manual stops a running worker; switching back to thread
    // starts it again if the engine is prepared.
    void setWorkerMode (PitchWorkerMode mode);
    PitchWorkerMode getWorkerMode() const noexcept { return workerMode.load(); }
    bool isWorkerRunning() const noexcept { return worker.joinable(); }

    void startWorkerThread();
    void stopWorkerThread();

    // ---- audio thread ------------------------------------------------------------
    void pushFrame (const AudioFrame& frame) noexcept;
    PitchResult getLatestResult() const noexcept;

    // ---- consumer side: the worker, or the caller in manual mode -----------------
    // Drains the queue as the worker would and returns the number of analyses
    // it ran. Does nothing while the worker thread runs.
    int processPendingSamples() noexcept;

    void consumeSampleQueue() noexcept;
    void pushSamplesToHistory (const float* samples, int count) noexcept;
    bool copyLatestAnalysisWindow (int numSamples, int windowSize) noexcept;
    // Analyses the analysis window (PitchWindowAnalyzer::analyse, given what
    // the previous analysis found).
    bool runYinAnalysis (int windowSize, float& frequencyHz, float& confidence, float& levelDb) noexcept;

    // The last analysis's difference function at a lag (0 beyond what it
    // computed), and the window it was computed from.
    float getLastDifference (int lag) const noexcept { return windowAnalyzer.getDifferenceFunction().getDifference (lag); }
    int getLastDifferenceLags() const noexcept { return windowAnalyzer.getDifferenceFunction().getLagsReady(); }
    const double* getLastAnalysisWindow() const noexcept { return windowAnalyzer.getWindow(); }
    double refinePeriod (int lag) const noexcept { return windowAnalyzer.refinePeriod (lag); }
    bool tryEstimateZeroCrossingFrequency (int n, double yinFrequencyHz, double& frequencyHz,
                                           double& relativeJitter, int& intervalCount) const noexcept
    {
        return windowAnalyzer.tryEstimateZeroCrossingFrequency (n, yinFrequencyHz, frequencyHz, relativeJitter, intervalCount);
    }
    PitchResult buildPitchResult (float frequencyHz, float confidence, uint64_t blockIndex) noexcept;
    void publishResult (const PitchResult& result) noexcept;

    // ---- any thread ----------------------------------------------------------------
    // YIN's difference function: difference[lag] = sum over j < n - lag of
    // (window[j] - window[j + lag])^2, in double precision, for lags 1..maxLag
    // (YinDifferenceFunction::computeDirect).
    static void computeDifferenceFunction (const double* window, int n, int maxLag, float* difference) noexcept
    {
        YinDifferenceFunction::computeDirect (window, n, maxLag, difference);
    }

    // The loop is built for several instruction sets; these are the builds
    // this processor can run, best (the one used) first.
    static int getNumDifferenceLoopBuilds() noexcept { return YinDifferenceFunction::getNumDirectBuilds(); }
    static void computeDifferenceFunctionWithBuild (int build, const double* window, int n, int maxLag,
                                                    float* difference) noexcept
    {
        YinDifferenceFunction::computeDirectWithBuild (build, window, n, maxLag, difference);
    }

    // How many lags of the direct sum are computed at a time, as the search
    // needs them (YinDifferenceFunction::setChunkLags).
    void setDifferenceChunkLags (int lags) noexcept { windowAnalyzer.setDifferenceChunkLags (lags); }

    static float frequencyToMidiNote (float frequencyHz) noexcept;
    static LagRange getLagRange (double rate, int windowSize) noexcept { return PitchWindowAnalyzer::getLagRange (rate, windowSize); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getWindowSize() const noexcept { return windowSize.load(); }
    // The hop of a steady note, and the hop in use now (shorter while a
    // note is young or none is read; consumer side).
    int getHopSize() const noexcept { return hopSize.load(); }
    int getCurrentHopSize() const noexcept;

    // What the newest analysis of a window found, unsmoothed (no pitch when
    // it found none). Consumer side: the worker's thread, or the caller in
    // manual mode.
    const PitchWindowReading& getLastWindowReading() const noexcept { return lastWindowReading; }

    // Consumer side; nullptr for none. The listener must outlive its use.
    void setAnalysisListener (AnalysisListener* newListener) noexcept { listener = newListener; }

    // Analyses run since the last prepare or reset (successful or not).
    uint64_t getAnalysisCount() const noexcept { return analysisCount.load(); }

    // The window the last analysis looked at, oldest sample first.
    const float* getAnalysisWindow() const noexcept { return analysisWindow.data(); }

private:
    void clearState() noexcept;
    void workerLoop();
    void drainSampleQueue (const std::atomic<bool>* stopFlag) noexcept;
    std::chrono::microseconds getIdleSleep() const noexcept;
    void runDueAnalyses() noexcept;
    void pushAndAnalyse (const float* samples, int count) noexcept;
    void recordMiss (int hop) noexcept;
    // How long the last pitch stays on show while the analyses miss.
    int getHoldSamples() const noexcept;
    bool shouldWithhold (const PitchWindowReading& reading, int hop) noexcept;
    void followNoteForDisplay (const PitchWindowReading& reading, int hop) noexcept;
    float smoothFrequency (float frequencyHz) noexcept;
    float getSmoothingPerReading (float alphaPerSteadyHop) const noexcept;
    static bool continuesNote (const PitchWindowReading& reading, float previousFrequencyHz) noexcept;
    PitchWindowReading readUnderRingingNotes (int n, const PitchWindowReading& plain, int noteAge) noexcept;
    PitchWindowReading readWithoutRingingNotes (int n, int firstNote, int count, float previousFrequencyHz, int noteAge) noexcept;
    bool isRealShareOfWindow (int length, int numCancelled) const noexcept;

    static PitchResult makeEmptyResult() noexcept;

    // Sample queue, audio thread to consumer.
    juce::AbstractFifo sampleFifo { queueSize };
    alignas (64) std::array<float, queueSize> sampleQueue {};

    // Consumer-side state.
    alignas (64) std::array<float, historySize> history {};
    int historyWritePosition = 0;
    int historyFill = 0;
    int samplesSinceAnalysis = 0;

    alignas (64) std::array<float, maxWindowSize> analysisWindow {};
    // The analysis of one window, with its own copy of it and the difference
    // function's buffers.
    PitchWindowAnalyzer windowAnalyzer;
    // The notes that may still ring under the newest, and the window with
    // them taken out.
    RingingNotes ringingNotes;
    alignas (64) std::array<float, maxWindowSize> cancelledWindow {};
    int64_t samplesHeard = 0;
    AnalysisListener* listener = nullptr;

    PitchResult workingResult {};
    float previousSmoothedFrequency = 0.0f;
    // The smoother's own memory: the last frequency it was given, whether it
    // follows a note that is still settling, and which way that note moved.
    float lastSmoothedInput = 0.0f;
    bool followingNote = false;
    int lastMoveSign = 0;
    // The last analysis's unsmoothed frequency, 0 when it found none, and how
    // long (in samples, up to the window analysis's age of a settled note)
    // the analyses have read that note before it.
    float previousRawFrequency = 0.0f;
    int noteAgeSamples = 0;
    PitchWindowReading lastWindowReading {};
    // The samples the failed analyses in a row have spanned, and the hop of
    // the last analysis.
    int missedSamples = 0;
    int lastHop = defaultHopSize;
    // Whether a reading of the note the analyses read now was published; how
    // long ago (in samples) its first withheld reading was, 0 for none; the
    // last frequency any analysis read, and how long none has read one.
    bool noteShown = false;
    int withheldSamples = 0;
    float lastPitchedFrequency = 0.0f;
    int readingsOfNewNote = 0; // readings in a row of the note read now (counted up to 2)
    int unpitchedSamples = 0;

    double sampleRate = defaultSampleRate;
    float sampleRateFloat = static_cast<float> (defaultSampleRate);
    bool prepared = false;

    // Result hand-over, consumer to audio thread: a triple buffer. The
    // consumer always owns one slot (the back slot) that it fills; the audio
    // thread always owns one (the front slot) that it copies from; the third
    // sits in between. Publishing swaps the filled back slot with the middle
    // one and marks it fresh; reading first swaps the front slot with the
    // middle one when a fresh result waits there. Each swap is a single
    // atomic exchange, so neither side ever waits or retries, and no slot is
    // ever written while the other side may be copying it: the audio thread
    // always gets a complete, consistent result.
    static constexpr int slotIndexMask = 3;
    static constexpr int freshFlag = 4;
    std::array<PitchResult, 3> resultSlots {};
    int backSlot = 0; // consumer only
    mutable std::atomic<int> middleSlot { 1 }; // slot index, plus freshFlag when unread
    mutable int frontSlot = 2; // audio thread only

    std::atomic<uint64_t> latestBlockIndex { 0 };
    std::atomic<uint64_t> analysisCount { 0 };
    std::atomic<int> windowSize { defaultWindowSize };
    std::atomic<int> hopSize { defaultHopSize };
    std::atomic<PitchWorkerMode> workerMode { PitchWorkerMode::thread };
    std::atomic<bool> stopRequested { false };
    std::thread worker;
};

} // namespace tonlark
