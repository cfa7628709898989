/*
 * Runs the analyzers over each audio block and hands their combined results to the message thread
 * as snapshots. The message thread leaves settings, taps and run requests in atomics and a tap
 * queue; the audio thread picks them up in its next block, so neither side calls into the other's
 * tempo state. Within a block, level and transport are read first because tempo detection decides
 * from them whether to listen. Accepted beats feed the pulse engine, whose tempo is weighed
 * against the detector's periodicity before it is published. Snapshots then go through a queue
 * whose read side has one owner at a time.
 */
#include "analysis/core/AnalysisEngine.h"
#include "analysis/core/Rounding.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace tonlark
{

namespace
{
    // Input level at which Live mode counts the input as playing.
    constexpr float audioPresentDb = -58.0f;
    // Live mode keeps listening through gaps shorter than this: the silence
    // between two clicks, or between notes played staccato, is part of the rhythm.
    constexpr double liveSilenceHoldSeconds = 1.5;
    // Beats closer than this to the last accepted one are dropped, which caps the pulse rate at 60
    // / 0.2 = 300 BPM.
    constexpr double minimumPulseSpacingSeconds = 0.2;
    // The pulse engine's tempo needs this many intervals before it is preferred to a confident
    // periodicity reading.
    constexpr int intervalsForMeasuredTempo = 8;
    // Relative to the periodicity: at 120 BPM it allows 5.4 BPM either way, so 114.6 to 125.4
    // agrees.
    constexpr float measuredAgreementTolerance = 0.045f;
    // A periodicity reading below this confidence does not replace the pulse engine's own result.
    constexpr float periodicityFallbackConfidence = 0.08f;
    // From this confidence up a tempo of the current run is reported as Tracking, below it as
    // Listening.
    constexpr float trackingConfidence = 0.84f;

    // Gives 0 for a rate of 0 or below, so the clocks stand still instead of turning infinite.
    double secondsFor (double samples, double rate) noexcept
    {
        return rate > 0.0 ? samples / rate : 0.0;
    }
} // namespace

AnalysisEngine::AnalysisEngine()
{
    pulseTempoEngine.setPersistentHypothesisEnabled (true);
}

AnalysisEngine::~AnalysisEngine() = default;

//==============================================================================
// Message thread

void AnalysisEngine::registerTempoTap() noexcept
{
    // The counter gives milliseconds, while tap times are kept in seconds.
    registerTempoTapAt (juce::Time::getMillisecondCounterHiRes() * 0.001);
}

void AnalysisEngine::registerTempoTapAt (double timeSeconds) noexcept
{
    // The slot is handed to the reader when the scope ends, after the time has been stored, so the
    // audio thread cannot read a slot that is still being filled.
    const auto scope = tapFifo.write (1);

    if (scope.blockSize1 > 0)
        tapTimes[static_cast<size_t> (scope.startIndex1)] = timeSeconds;
    else if (scope.blockSize2 > 0)
        tapTimes[static_cast<size_t> (scope.startIndex2)] = timeSeconds;
    // A full queue drops the tap: the audio thread has not run for 32 taps.
}

// Sets a flag only; analyzeBlock then empties the tap queue and resets the tap engine on the audio
// thread.
void AnalysisEngine::resetTempoTap() noexcept { tapResetPending.store (true); }

void AnalysisEngine::startAudioTempoDetect() noexcept
{
    // The mode is stored before the start flag, so an audio thread that sees the start also sees
    // the mode that belongs to it.
    audioTempoLiveRequested.store (false);
    audioTempoStartPending.store (true);
}

void AnalysisEngine::startLiveAudioTempoDetect() noexcept
{
    audioTempoLiveRequested.store (true);
    audioTempoStartPending.store (true);
}

void AnalysisEngine::stopAudioTempoDetect() noexcept { audioTempoStopPending.store (true); }
void AnalysisEngine::resetAudioTempoDetect() noexcept { audioTempoResetPending.store (true); }

// The flags are read at the next block. Correlation is also passed straight to the level analyzer,
// and analyzeBlock passes it again in each block.
void AnalysisEngine::setAnalysisSectionEnabled (bool tuner, bool tempo, bool correlation) noexcept
{
    tunerEnabled.store (tuner);
    tempoEnabled.store (tempo);
    correlationEnabled.store (correlation);
    inputLevelAnalyzer.setCorrelationEnabled (correlation);
}

void AnalysisEngine::setTempoAnalysisFilterSettings (bool lowCutOn, float lowCutFrequencyHz,
                                                     bool highCutOn, float highCutFrequencyHz) noexcept
{
    // Frequencies are kept as whole hertz within their limits: a low cut of 10 Hz is stored as 20,
    // a high cut of 30000 Hz as 20000.
    lowCutEnabled.store (lowCutOn);
    lowCutHz.store (roundAndClamp (lowCutFrequencyHz, 20, 200));
    highCutEnabled.store (highCutOn);
    highCutHz.store (roundAndClamp (highCutFrequencyHz, 2000, 20000));
}

void AnalysisEngine::setTempoSpectralLiftSettings (bool enabled, int octaves, float weight) noexcept
{
    spectralLiftEnabled.store (enabled);
    spectralLiftOctaves.store (std::clamp (octaves, 1, 2));
    // The weight is kept in thousandths, at most 500: 0.35 is stored as 350 and
    // pushDetectorSettings turns it back into 0.35.
    spectralLiftWeightPermille.store (roundAndClamp (static_cast<double> (weight) * 1000.0, 0, 500));
}

void AnalysisEngine::setPreferredTempoRange (double minBpm, double maxBpm) noexcept
{
    const auto range = PreferredTempoRange::fromBpm (minBpm, maxBpm);
    const auto toHundredths = [] (double bpm)
    { return static_cast<std::uint64_t> (roundAndClamp (bpm * 100.0, 0, 1000000)); };

    // Both limits share one atomic, so a reader cannot pair the minimum of one call with the
    // maximum of another. The minimum is in the upper 32 bits: 80 to 160 BPM is stored as 8000 and
    // 16000. The clamp to 1000000 keeps each within its half.
    preferredTempoRangeHundredths.store ((toHundredths (range.minBpm) << 32) | toHundredths (range.maxBpm));
}

PreferredTempoRange AnalysisEngine::getPreferredTempoRange() const noexcept
{
    const auto packed = preferredTempoRangeHundredths.load();
    return { static_cast<double> (packed >> 32) / 100.0, static_cast<double> (packed & 0xffffffffu) / 100.0 };
}

// Returns false and leaves out untouched when no snapshot has arrived since the last pull.
bool AnalysisEngine::pullLatestState (AnalysisState& out) noexcept
{
    // Claim the read side. The audio thread only ever holds it for the few
    // instructions of a discard, so this spin is short; the audio thread itself
    // never waits for us.
    for (;;)
    {
        // Set anew on each try, because a failed exchange overwrites it with the current owner.
        auto expected = static_cast<int> (nobody);

        if (snapshotReadOwner.compare_exchange_weak (expected, puller, std::memory_order_acquire))
            break;

        std::this_thread::yield();
    }

    const auto ready = snapshotFifo.getNumReady();

    if (ready > 0)
    {
        // Every ready snapshot is consumed; only the newest is worth copying.
        const auto scope = snapshotFifo.read (ready);
        // A read that wraps round the end of the queue comes in two parts, and the newest slot is
        // the last of the second. With 2 slots from index 6 and 3 from index 0 it is slot 2;
        // without the second part it would be slot 7.
        const auto newest = scope.blockSize2 > 0 ? scope.startIndex2 + scope.blockSize2 - 1
                                                 : scope.startIndex1 + scope.blockSize1 - 1;
        out = snapshotSlots[static_cast<size_t> (newest)];
    }

    // The read scope has ended by now, so the read position has moved on before the audio thread
    // may claim the read side.
    snapshotReadOwner.store (nobody, std::memory_order_release);
    return ready > 0;
}

//==============================================================================
// Audio thread

void AnalysisEngine::prepare (double newSampleRate, int newBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    numChannels = std::clamp (newNumChannels, 0, maxAnalyzedChannels);

    // The detector is prepared first, since prepareAnalyzersAndClocks pushes settings into it and
    // resets it.
    getActiveTempoDetector().prepare (sampleRate, blockSize, numChannels);
    prepareAnalyzersAndClocks();

    for (auto* analyzer : analyzers)
    {
        analyzer->setAnalysisMode (AnalysisMode::Precision);
        analyzer->prepare (sampleRate, blockSize, numChannels);
    }

    inputLevelAnalyzer.setCorrelationEnabled (correlationEnabled.load());
}

void AnalysisEngine::reset()
{
    getActiveTempoDetector().reset();
    prepareAnalyzersAndClocks();

    for (auto* analyzer : analyzers)
        analyzer->reset();

    inputLevelAnalyzer.setCorrelationEnabled (correlationEnabled.load());
}

// Shared by prepare and reset. The clocks and the state are cleared before the tempo detection,
// because resetAudioTempoDetectState takes its run start from elapsedSeconds and writes its result
// into the state.
void AnalysisEngine::prepareAnalyzersAndClocks()
{
    blockCounter = 0;
    elapsedSeconds = 0.0;
    elapsedSamples = 0.0;

    state.reset();
    state.setAnalysisMode (AnalysisMode::Precision);

    tapTempoEngine.reset();
    pulseTempoEngine.reset();

    pushDetectorSettings();
    resetAudioTempoDetectState (0);

    hostTransport.reset();
    clearTapQueue();
    clearSnapshotQueue();

    // Requests still waiting are dropped, so a start asked for before this point does not begin a
    // run afterwards.
    audioTempoStartPending.store (false);
    audioTempoLiveRequested.store (false);
    audioTempoStopPending.store (false);
    audioTempoResetPending.store (false);
}

void AnalysisEngine::pushDetectorSettings() noexcept
{
    getActiveTempoDetector().setTempoAnalysisFilterSettings (lowCutEnabled.load(), static_cast<float> (lowCutHz.load()),
                                                             highCutEnabled.load(), static_cast<float> (highCutHz.load()));
    getActiveTempoDetector().setSpectralLiftSettings (spectralLiftEnabled.load(), spectralLiftOctaves.load(),
                                                      static_cast<float> (spectralLiftWeightPermille.load()) * 0.001f);

    const auto range = getPreferredTempoRange();
    getActiveTempoDetector().setPreferredTempoRange (range.minBpm, range.maxBpm);
}

void AnalysisEngine::clearTapQueue() noexcept
{
    // Called on the audio thread (or while audio is stopped): consume what is
    // there rather than resetting the FIFO under a writer.
    tapFifo.read (tapFifo.getNumReady());
}

void AnalysisEngine::clearSnapshotQueue() noexcept
{
    // Runs while audio is stopped, but the editor may still be pulling.
    for (;;)
    {
        auto expected = static_cast<int> (nobody);

        if (snapshotReadOwner.compare_exchange_weak (expected, discarder, std::memory_order_acquire))
            break;

        std::this_thread::yield();
    }

    // Resetting moves the read and the write position together, so it needs the puller kept out by
    // the claim and no audio thread writing.
    snapshotFifo.reset();
    snapshotReadOwner.store (nobody, std::memory_order_release);
}

void AnalysisEngine::analyzeBlock (const juce::AudioBuffer<float>& buffer, const juce::MidiBuffer&,
                                   int numInputChannels, juce::AudioPlayHead* playHead) noexcept
{
    // The smallest of the host's input count, the buffer's channels and the analyzer limit, so no
    // missing channel is read.
    const auto channelsToAnalyze = std::clamp (std::min (numInputChannels, buffer.getNumChannels()), 0, maxAnalyzedChannels);
    state.setAnalysisMode (AnalysisMode::Precision);

    // Done in each block, so a changed setting reaches the detector without a new prepare.
    pushDetectorSettings();

    const auto blockIndex = blockCounter++;

    AudioFrame frame;
    frame.sampleRate = sampleRate;
    frame.blockIndex = blockIndex;
    frame.numChannels = channelsToAnalyze;
    frame.numSamples = std::max (0, buffer.getNumSamples());

    for (int ch = 0; ch < channelsToAnalyze; ++ch)
        frame.channels[ch] = { buffer.getReadPointer (ch), frame.numSamples };

    // Taken before the clocks advance: the detector needs the position of the block's first
    // sample. From here on elapsedSeconds is the end of the block, and a run started below counts
    // its time from there.
    const auto blockStartSeconds = elapsedSeconds;
    const auto blockStartSamples = elapsedSamples;
    elapsedSeconds += secondsFor (frame.numSamples, sampleRate);
    elapsedSamples += frame.numSamples;

    inputLevelAnalyzer.setCorrelationEnabled (correlationEnabled.load());
    // Must come before the tempo detection, which reads the signal flag and the RMS level from the
    // state.
    inputLevelAnalyzer.analyze (frame, state);

    if (tunerEnabled.load())
        pitchDetector.analyze (frame, state);

    state.setHostTransportResult (hostTransport.read (playHead, sampleRate, blockIndex));

    // While tempo is off, the requests and taps stay queued and are carried out in the first block
    // after it is on again.
    if (tempoEnabled.load())
    {
        // Reset, stop and start are handled in this fixed order, so when all three wait in one
        // block the run ends up started.
        if (audioTempoResetPending.exchange (false))
            resetAudioTempoDetectState (blockIndex);

        if (audioTempoStopPending.exchange (false))
            stopAudioTempoDetectRun (blockIndex);

        if (audioTempoStartPending.exchange (false))
            startAudioTempoDetectRun (audioTempoLiveRequested.exchange (false), blockIndex);

        processAudioTempoDetect (frame, blockStartSeconds, blockStartSamples);

        if (tapResetPending.exchange (false))
        {
            clearTapQueue();
            tapTempoEngine.reset();
            state.setTempoResult (tapTempoEngine.getResult());
        }

        // Each tap keeps the time it was registered with, so the length of the audio block does
        // not shift the intervals. Two loops are needed because the queued taps may wrap round the
        // end of the array.
        const auto scope = tapFifo.read (tapFifo.getNumReady());

        for (int i = 0; i < scope.blockSize1; ++i)
            tapTempoEngine.registerTap (tapTimes[static_cast<size_t> (scope.startIndex1 + i)], blockIndex);

        for (int i = 0; i < scope.blockSize2; ++i)
            tapTempoEngine.registerTap (tapTimes[static_cast<size_t> (scope.startIndex2 + i)], blockIndex);

        tapTempoEngine.update (secondsFor (frame.numSamples, sampleRate), blockIndex);
        state.setTempoResult (tapTempoEngine.getResult());
    }

    publishSnapshot();
}

// Copies the whole state into the queue without waiting. When the queue is full the oldest
// snapshot is discarded, so a slow reader still gets recent results.
void AnalysisEngine::publishSnapshot() noexcept
{
    if (snapshotFifo.getFreeSpace() == 0)
    {
        auto expected = static_cast<int> (nobody);

        // The strong exchange is used because there is a single try: a failure then really means
        // that the puller holds the read side.
        if (! snapshotReadOwner.compare_exchange_strong (expected, discarder, std::memory_order_acquire))
            return; // the puller is emptying the queue right now; skip this one

        // The puller may have emptied the queue between the check above and
        // the claim: discarding then would move the read position past the
        // write position and make stale slots look ready.
        if (snapshotFifo.getFreeSpace() == 0)
            snapshotFifo.finishedRead (1);
        snapshotReadOwner.store (nobody, std::memory_order_release);
    }

    // The slot becomes readable when this scope ends, after the state has been copied into it.
    const auto scope = snapshotFifo.write (1);

    if (scope.blockSize1 > 0)
        snapshotSlots[static_cast<size_t> (scope.startIndex1)] = state;
    else if (scope.blockSize2 > 0)
        snapshotSlots[static_cast<size_t> (scope.startIndex2)] = state;
}

//==============================================================================
// Audio tempo detection: Analyze follows the host transport, Live listens to
// the input continuously. A run lasts from a start to the next stop or reset;
// within it the machine alternates between waiting and listening.

void AnalysisEngine::resetAudioTempoDetectState (uint64_t blockIndex) noexcept
{
    // Leaves detection disarmed and without any tempo, unlike a stop, which keeps the pulse
    // engine's intervals.
    pulseTempoEngine.reset();
    getActiveTempoDetector().reset();
    armed = live = running = audioActive = primeNextPulse = false;
    secondsWithoutAudio = 0.0;
    acceptedBeatCount = 0;
    lastDetectorOutput = {};
    lastBeatStrength = 0.0f;
    liveBpmFallback = 0.0f;
    lastAcceptedSamplePosition = 0.0;
    runStartSeconds = elapsedSeconds;
    forgetShownTempo();
    publishAudioTempoDetect (blockIndex);
}

void AnalysisEngine::forgetShownTempo() noexcept
{
    shownResult = {};
    shownLiveBpm = 0.0f;
    musicStopped = false;
}

void AnalysisEngine::startAudioTempoDetectRun (bool liveMode, uint64_t blockIndex) noexcept
{
    pulseTempoEngine.reset();
    getActiveTempoDetector().reset();
    // Only arms the run. Listening begins in processAudioTempoDetect, once the transport plays or,
    // in Live, the input is loud enough.
    armed = true;
    live = liveMode;
    running = audioActive = primeNextPulse = false;
    secondsWithoutAudio = 0.0;
    acceptedBeatCount = 0;
    runStartSeconds = elapsedSeconds;
    lastDetectorOutput = {};
    lastBeatStrength = 0.0f;
    liveBpmFallback = 0.0f;
    lastAcceptedSamplePosition = 0.0;
    forgetShownTempo();
    publishAudioTempoDetect (blockIndex);
}

void AnalysisEngine::stopAudioTempoDetectRun (uint64_t blockIndex) noexcept
{
    // The pulse engine, the beat count and the detector output stay, so the
    // last tempo stays on display.
    getActiveTempoDetector().reset();
    // With armed false, later blocks only publish again what the pulse engine and the last
    // detector output still hold.
    primeNextPulse = armed = live = running = audioActive = false;
    liveBpmFallback = 0.0f;
    forgetShownTempo();
    publishAudioTempoDetect (blockIndex);
}

// Starts a stretch of listening within an armed run. The pulse engine is not reset here, so its
// intervals from before a pause survive.
void AnalysisEngine::beginListening (uint64_t blockIndex) noexcept
{
    getActiveTempoDetector().reset();
    running = true;
    primeNextPulse = live && primeNextPulse;
    // A count of 0 also lets the first beat through without the spacing check, as there is no
    // earlier beat to measure from.
    acceptedBeatCount = 0;
    runStartSeconds = elapsedSeconds;
    lastDetectorOutput = {};
    lastAcceptedSamplePosition = 0.0;
    publishAudioTempoDetect (blockIndex);
}

void AnalysisEngine::pauseListening (bool primeAfterResume) noexcept
{
    // Silent or stopped blocks come here again and again; returning early keeps the priming and
    // musicStopped as the first of them set them.
    if (! running)
        return;

    getActiveTempoDetector().reset();
    running = false;
    primeNextPulse = primeAfterResume;
    runStartSeconds = elapsedSeconds;

    // Live's music stopped: what it last showed stays on show.
    musicStopped = live && shownResult.hasTempo;
}

void AnalysisEngine::updatePulseEngine (const AudioFrame& frame) noexcept
{
    pulseTempoEngine.update (secondsFor (frame.numSamples, sampleRate), frame.blockIndex);
}

// Decides whether this block is listened to and which detected beat counts as a pulse. Each way
// out publishes, so the result in the state carries the current block index.
void AnalysisEngine::processAudioTempoDetect (const AudioFrame& frame, double blockStartSeconds,
                                              double blockStartSamples) noexcept
{
    const auto blockIndex = frame.blockIndex;

    if (! armed)
    {
        publishAudioTempoDetect (blockIndex);
        return;
    }

    const auto& transport = state.getHostTransportResult();
    const auto transportPlaying = transport.hasPosition && transport.isPlaying;
    audioActive = state.inputLevel.hasSignal && state.inputLevel.rmsDb >= audioPresentDb;
    secondsWithoutAudio = audioActive ? 0.0 : secondsWithoutAudio + secondsFor (frame.numSamples, sampleRate);

    // Analyze goes by the transport alone: a silent input does not pause it while the host plays.
    if (! live && ! transportPlaying)
    {
        pauseListening (false);
        publishAudioTempoDetect (blockIndex);
        return;
    }

    // Live needs audible input to begin but, once running, pauses only after the hold time. With
    // blocks of 512 samples at 48000 Hz, about 10.67 ms each, that is the 141st silent block in a
    // row.
    if (live && ! audioActive && (! running || secondsWithoutAudio >= liveSilenceHoldSeconds))
    {
        // The next pulse after the silence starts a new chain, so no interval
        // spans the pause.
        pauseListening (true);
        publishAudioTempoDetect (blockIndex);
        return;
    }

    // Comes before the detector runs, because it resets the detector; this block is then the first
    // one the fresh detector hears.
    if (! running)
        beginListening (blockIndex);

    lastDetectorOutput = getActiveTempoDetector().process (frame, state, blockStartSeconds, blockStartSamples);

    if (! lastDetectorOutput.beatDetected)
    {
        updatePulseEngine (frame);
        publishAudioTempoDetect (blockIndex);
        return;
    }

    lastBeatStrength = lastDetectorOutput.beatStrength;

    // A position of 0 or below counts as not given, and the start of the block is used instead.
    const auto position = lastDetectorOutput.beatSamplePosition > 0.0 ? lastDetectorOutput.beatSamplePosition
                                                                      : blockStartSamples;

    // A beat without a measured sample position updates the displayed strength but is not used as
    // a pulse, since its interval would not be a measurement.
    if (! lastDetectorOutput.beatMeasured
        || lastDetectorOutput.beatTimestampKind != TempoTimestampSource::MeasuredSample)
    {
        updatePulseEngine (frame);
        publishAudioTempoDetect (blockIndex);
        return;
    }

    // At 48000 Hz a beat less than 9600 samples after the last accepted one is dropped. The last
    // accepted position stays, so the next beat is measured from the same point. Without a valid
    // rate only the first beat passes.
    if (acceptedBeatCount > 0
        && (sampleRate <= 0.0 || (position - lastAcceptedSamplePosition) / sampleRate < minimumPulseSpacingSeconds))
    {
        publishAudioTempoDetect (blockIndex);
        return;
    }

    acceptPulse (position, frame);
    publishAudioTempoDetect (blockIndex);
}

void AnalysisEngine::acceptPulse (double position, const AudioFrame& frame) noexcept
{
    lastAcceptedSamplePosition = position;
    const auto hop = lastDetectorOutput.hopSamples;

    // The first pulse after a Live pause is primed rather than registered, then the flag is
    // cleared so that the following pulses form intervals again.
    if (live && primeNextPulse)
    {
        pulseTempoEngine.primeNextSamplePulse (position, sampleRate, hop, TempoTimestampSource::MeasuredSample, frame.blockIndex);
        primeNextPulse = false;
    }
    else
    {
        pulseTempoEngine.registerSamplePulse (position, sampleRate, hop, TempoTimestampSource::MeasuredSample, frame.blockIndex);
    }

    ++acceptedBeatCount;

    const auto r = pulseTempoEngine.getResult();

    if (r.intervalCount > 0)
    {
        // The newest interval is the last one stored; the limit keeps the index inside the array
        // if the count runs higher. An interval of 24000 samples at 48000 Hz gives 120 BPM.
        const auto newest = r.intervalsSamples[std::min (r.intervalCount, maxTempoIntervals) - 1];
        liveBpmFallback = (newest > 0.0 && sampleRate > 0.0) ? static_cast<float> (sampleRate * 60.0 / newest) : 0.0f;
    }
}

// The tempo shown and the Live Tempo beside it come and go together: a block
// without a tempo of its own, while listening or after Live's music stopped,
// shows the last one there was. Says whether that one stands in.
bool AnalysisEngine::keepShownTempo (AudioTempoDetectResult& published, bool synthesised) noexcept
{
    // After a stop the pulse engine still holds the old music's intervals;
    // the new music has a tempo of its own once it gave an interval or a
    // periodicity reading.
    const auto heardSinceStop = ! musicStopped || (running && (acceptedBeatCount >= 2 || synthesised));
    // The pulse engine may still report a tempo that belongs to the music before the stop;
    // heardSinceStop keeps it from passing as the new one.
    const auto hasOwnTempo = published.result.hasTempo && published.result.bpm > 0.0f && heardSinceStop;
    auto standsIn = false;

    // Remembered only while the input is audible, so what is shown later dates from a block with
    // sound. This is also where a Live stop ends: musicStopped stays set until the new music has
    // its own tempo.
    if (hasOwnTempo && running && audioActive)
    {
        shownResult = published.result;
        shownLiveBpm = published.liveBpm > 0.0f ? published.liveBpm : published.result.bpm;
        musicStopped = false;
    }
    else if (! hasOwnTempo && shownResult.hasTempo && (running || musicStopped))
    {
        standsIn = true;
        published.result = shownResult;
        published.liveBpm = shownLiveBpm;
    }

    // Without a tempo there is no Live Tempo either, even if the periodicity or the last interval
    // would give one.
    if (! published.result.hasTempo)
        published.liveBpm = 0.0f;

    return standsIn;
}

// Builds the result from the pulse engine and the last detector output, lets keepShownTempo fill a
// gap, then derives the status. The order matters: the status and the beat count depend on whether
// the tempo is new or the last one shown.
void AnalysisEngine::publishAudioTempoDetect (uint64_t blockIndex) noexcept
{
    AudioTempoDetectResult published;

    const auto raw = pulseTempoEngine.getResult();
    const auto measured = raw.rollingAverageBpm > 0.0f ? raw.rollingAverageBpm : raw.bpm;
    const auto periodicity = lastDetectorOutput.periodicityBpm;
    const auto periodicityConfidence = lastDetectorOutput.periodicityConfidence;
    // No periodicity counts as agreement, as nothing contradicts the pulses. Against 120 BPM, a
    // measured 123 is 2.5 percent off and agrees; a measured 60 is 50 percent off and does not.
    const auto agree = periodicity <= 0.0f
                       || (measured > 0.0f && std::abs (measured - periodicity) / periodicity <= measuredAgreementTolerance);
    const auto elapsed = running ? std::max (0.0, elapsedSeconds - runStartSeconds) : 0.0;

    published.candidateCount = std::clamp (lastDetectorOutput.candidateCount, 0, maxTempoCandidates);
    std::copy (std::begin (lastDetectorOutput.candidates), std::end (lastDetectorOutput.candidates),
               std::begin (published.candidates));

    bool synthesised = false;

    // Enough agreeing intervals win. Otherwise a confident periodicity is used, and failing that
    // the pulse engine's result as it is, even with few intervals.
    if (raw.intervalCount >= intervalsForMeasuredTempo && agree && measured > 0.0f)
    {
        // Both say the same tempo: loosely played beats spread their
        // intervals, but the rhythm's periodicity vouches for the tempo.
        published.result = raw;
        published.result.confidence = std::max (raw.confidence, periodicityConfidence);
    }
    else if (periodicity > 0.0f && periodicityConfidence >= periodicityFallbackConfidence)
    {
        synthesised = true;
        published.result.hasTempo = true;
        published.result.confidence = periodicityConfidence;
        published.result.bpm = periodicity;
        published.result.rollingAverageBpm = periodicity;
        // Milliseconds per beat, 500 at 120 BPM. The branch condition rules out a division by 0.
        published.result.beatMs = 60000.0f / periodicity;
        published.result.tapCount = acceptedBeatCount;
    }
    else
    {
        published.result = raw;
    }

    // The periodicity is preferred; the tempo of the newest single interval serves while there is
    // none.
    published.liveBpm = periodicity > 0.0f ? periodicity : liveBpmFallback;
    const auto standsIn = keepShownTempo (published, synthesised);

    // A tempo carried over from earlier must not be used below to estimate how many beats this run
    // has heard.
    if (standsIn)
        synthesised = false;

    published.tempoHeld = standsIn && musicStopped;

    // Tracking needs a tempo of the run's own: the last one shown counts as Listening whatever its
    // confidence.
    if (running)
        published.status = (! standsIn && published.result.hasTempo && published.result.confidence >= trackingConfidence)
                               ? AudioTempoDetectStatus::Tracking
                               : AudioTempoDetectStatus::Listening;
    else if (armed && live)
        published.status = musicStopped ? AudioTempoDetectStatus::MusicStopped : AudioTempoDetectStatus::WaitingForAudio;
    else if (armed)
        published.status = AudioTempoDetectStatus::WaitingForPlayback;
    else
        published.status = AudioTempoDetectStatus::Idle;

    published.detectorType = getActiveTempoDetector().getType();
    published.audioActive = audioActive;
    published.lastBeatStrength = lastBeatStrength;
    published.acceptedBeatCount = acceptedBeatCount;
    published.analyzedBeatCount = acceptedBeatCount;

    // A periodicity tempo can exist with few accepted beats, so the count is estimated from the
    // listening time: 10 seconds at 120 BPM give 20 beats. It is not allowed to fall below the
    // accepted count.
    if (synthesised && published.liveBpm > 0.0f && elapsed > 0.0)
        published.analyzedBeatCount = std::max (acceptedBeatCount,
                                                static_cast<int32_t> (std::floor (elapsed * published.liveBpm / 60.0)));

    published.blockIndex = blockIndex;
    state.setAudioTempoDetectResult (published);
}

} // namespace tonlark
