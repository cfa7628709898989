#include "analysis/pitch/PitchEngine.h"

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
    constexpr float floorLevelDb = -100.0f;

    constexpr double smallJumpCents = 35.0;
    constexpr float smallJumpSmoothing = 0.18f;
    constexpr float largeJumpSmoothing = 0.35f;
    constexpr float followingSmoothing = 0.75f;
    // Smaller moves of the raw reading are the analysis's own jitter: they
    // neither show a direction nor turn it.
    constexpr double followNoiseCents = 1.5;

    // A new note's reading this unsure of its period is withheld too (an
    // attack's first windows: the string's noise, what rings along): the
    // next window, a young-note hop later, mostly reads it surely.
    constexpr float minNewNoteConfidence = 0.72f;

    // A window read at least this surely is not read again under the notes
    // that may still ring in it; a reading under them counts when it is
    // this sure, surer than the window's own by this much, and when what is
    // left holds this share of the window's power (comb gains aside).
    constexpr float clearReadingConfidence = 0.9f;
    constexpr float minUnderRingingConfidence = 0.85f;
    constexpr float minUnderRingingGain = 0.05f;
    constexpr double minUnderRingingShare = 0.06;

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
    windowAnalyzer.clear();

    historyWritePosition = 0;
    historyFill = 0;
    samplesSinceAnalysis = 0;

    workingResult = makeEmptyResult();
    previousSmoothedFrequency = 0.0f;
    lastSmoothedInput = 0.0f;
    followingNote = false;
    lastMoveSign = 0;
    previousRawFrequency = 0.0f;
    noteAgeSamples = 0;
    lastWindowReading = {};
    missedSamples = 0;
    lastHop = hopSize.load();
    noteShown = false;
    withheldSamples = 0;
    lastPitchedFrequency = 0.0f;
    readingsOfNewNote = 0;
    unpitchedSamples = 0;
    ringingNotes.clear();
    samplesHeard = 0;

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

        pushAndAnalyse (sampleQueue.data() + start1, size1);
        pushAndAnalyse (sampleQueue.data() + start2, size2);

        sampleFifo.finishedRead (size1 + size2);
    }
}

void PitchEngine::pushAndAnalyse (const float* samples, int count) noexcept
{
    // Once the history holds a window, the samples go in up to the end of
    // each hop and the window ending there is analysed: with a short hop a
    // chunk spans several hops, and each has its own window.
    while (count > 0)
    {
        const auto untilDue = historyFill >= windowSize.load() ? std::max (1, getCurrentHopSize() - samplesSinceAnalysis) : count;
        const auto piece = std::min (count, untilDue);

        pushSamplesToHistory (samples, piece);
        runDueAnalyses();

        samples += piece;
        count -= piece;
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
    samplesHeard += count;
    samplesSinceAnalysis = std::min (samplesSinceAnalysis + count, maxSamplesSinceAnalysis);
}

int PitchEngine::getCurrentHopSize() const noexcept
{
    const auto steady = std::max (1, hopSize.load());
    const auto isSettledNote = previousRawFrequency > 0.0f && noteAgeSamples >= PitchWindowAnalyzer::youngNoteSamples;
    return isSettledNote ? steady : std::min (defaultYoungNoteHopSize, steady);
}

void PitchEngine::runDueAnalyses() noexcept
{
    const auto n = windowSize.load();

    // Several analyses can fall due at once (when the history first fills
    // up); each runs on the newest window.
    for (auto hop = getCurrentHopSize(); samplesSinceAnalysis >= hop && historyFill >= n; hop = getCurrentHopSize())
    {
        samplesSinceAnalysis -= hop;
        lastHop = hop;
        analysisCount.fetch_add (1);

        auto frequency = 0.0f, confidence = 0.0f, levelDb = floorLevelDb;

        const auto copied = copyLatestAnalysisWindow (n, n);
        const auto pitched = copied && runYinAnalysis (n, frequency, confidence, levelDb);

        if (copied && listener != nullptr)
            listener->windowAnalysed (lastWindowReading, analysisWindow.data(), n, samplesHeard);

        if (pitched && ! shouldWithhold (lastWindowReading, hop))
        {
            missedSamples = 0;
            publishResult (buildPitchResult (frequency, confidence, latestBlockIndex.load()));
        }
        else
        {
            recordMiss (hop);
        }
    }
}

bool PitchEngine::shouldWithhold (const PitchWindowReading& reading, int hop) noexcept
{
    // Until a note has been shown, a reading whose octave is in doubt, or
    // whose period is, is not (for a few hops: the attack's thump an octave
    // below fades, a struck string's first partial comes through, a tone
    // beating with the note's fundamental dies away); a withheld reading
    // counts as a miss. The note is shown at the latest
    // maxWithheldSeconds after its first withheld reading, misses between
    // them included. Once the note is shown, its readings go out as they
    // come: the window analysis keeps to the octave it has heard.
    if (noteShown)
        return false;

    const auto maxWithheld = static_cast<int> (maxWithheldSeconds * sampleRate);
    // A low note's first window holds few of its periods, and an attack's
    // thump or a struck string's partials can make it read another octave
    // or note: below confirmBelowHz a new note is shown from its second
    // reading that agrees with its first.
    const auto unconfirmed = readingsOfNewNote < 2 && reading.frequencyHz < confirmBelowHz;
    const auto inDoubt = reading.octaveAmbiguous || reading.periodInDoubt || reading.confidence < minNewNoteConfidence || unconfirmed;

    if (! inDoubt || withheldSamples >= maxWithheld)
    {
        noteShown = true;
        withheldSamples = 0;
        return false;
    }

    // A reading nobody saw does not steer the next analysis's choice of
    // octave: the next window is judged on its own (so a second reading
    // that agrees with the first confirms it).
    previousRawFrequency = 0.0f;
    noteAgeSamples = 0;
    withheldSamples = std::max (withheldSamples, std::min (hop, maxWithheld));
    return true;
}

void PitchEngine::followNoteForDisplay (const PitchWindowReading& reading, int hop) noexcept
{
    // How long the first withheld reading of a note not yet shown is ago.
    if (withheldSamples > 0)
        withheldSamples += hop;

    if (reading.hasPitch)
    {
        // A reading a quarter tone or more from the last is a new note,
        // not yet shown.
        if (! continuesNote (reading, lastPitchedFrequency))
        {
            noteShown = false;
            withheldSamples = 0;
            readingsOfNewNote = 0;
        }

        readingsOfNewNote = std::min (readingsOfNewNote + 1, 2);

        lastPitchedFrequency = reading.frequencyHz;
        unpitchedSamples = 0;
        return;
    }

    // No pitch for longer than the hold of the last one: the sound is gone.
    unpitchedSamples = std::min (unpitchedSamples + hop, maxSamplesSinceAnalysis);

    if (unpitchedSamples > getHoldSamples())
    {
        noteShown = false;
        withheldSamples = 0;
        lastPitchedFrequency = 0.0f;
    }
}

int PitchEngine::getHoldSamples() const noexcept
{
    return missesBeforeClearing * std::max (1, hopSize.load());
}

void PitchEngine::recordMiss (int hop) noexcept
{
    // A few misses in a row keep the last pitch on show (a note's attack, a
    // short dropout), for as long as that many steady hops take whatever the
    // hop; after that every miss says so.
    const auto holdSamples = getHoldSamples();
    const auto missedBefore = missedSamples;
    missedSamples = std::min (missedSamples + hop, holdSamples);

    if (missedBefore < holdSamples)
        return;

    workingResult = makeEmptyResult();
    workingResult.blockIndex = latestBlockIndex.load();
    previousSmoothedFrequency = 0.0f;
    lastSmoothedInput = 0.0f;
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
// The analysis of one window

bool PitchEngine::runYinAnalysis (int n, float& frequencyHz, float& confidence, float& levelDb) noexcept
{
    // What the previous analysis read decides between a period and its
    // double when the window alone cannot; the note it read is a hop older
    // now.
    const auto noteAge = previousRawFrequency > 0.0f ? std::min (noteAgeSamples + lastHop, PitchWindowAnalyzer::youngNoteSamples) : 0;
    auto reading = windowAnalyzer.analyse (analysisWindow.data(), n, sampleRate, previousRawFrequency, noteAge);

    if (reading.levelDb < minLevelDb)
        ringingNotes.clear();
    else if (ringingNotes.size() >= 2
             || (ringingNotes.size() > 0
                 && (! reading.hasPitch || reading.confidence < clearReadingConfidence || ringingNotes.hasMultipleOf (reading.frequencyHz))))
        reading = readUnderRingingNotes (n, reading, noteAge);

    ringingNotes.forgetOlderThan (samplesHeard, static_cast<int64_t> (RingingNotes::ringSeconds * sampleRate));

    // A note that may ring on is one read surely twice in a row, not the
    // moment of an attack's thump or a partial.
    if (reading.hasPitch && reading.confidence >= minUnderRingingConfidence && ! reading.octaveAmbiguous && ! reading.periodInDoubt
        && continuesNote (reading, previousRawFrequency))
        ringingNotes.hear (reading.frequencyHz, samplesHeard);

    lastWindowReading = reading;
    noteAgeSamples = continuesNote (reading, previousRawFrequency) ? noteAge : 0;
    followNoteForDisplay (reading, lastHop);
    previousRawFrequency = reading.hasPitch ? reading.frequencyHz : 0.0f;
    frequencyHz = reading.frequencyHz;
    confidence = reading.confidence;
    levelDb = reading.levelDb;
    return reading.hasPitch;
}

PitchWindowReading PitchEngine::readUnderRingingNotes (int n, const PitchWindowReading& plain, int noteAge) noexcept
{
    // Notes read a moment ago may still ring in the window: it is read
    // again with them taken out. Without the older ones, the newest note
    // (the one that goes on over them) is read as it sounds alone: another
    // note under it pulls its period, even where the window's own reading
    // is sure. With the newest one too, a new note played over all of them
    // is read. A reading either way counts when it is clear and made of a
    // real share of the window's sound (taking a note out of itself leaves
    // only its changes and noise); where the window's own reading was clear
    // too, only when it names the same note.
    const auto commonPeriod = plain.hasPitch && ringingNotes.hasMultipleOf (plain.frequencyHz);
    const auto plainIsClear = plain.hasPitch && plain.confidence >= clearReadingConfidence && ! commonPeriod;
    auto best = plain;
    auto bestIsPlain = true;

    const auto consider = [&] (const PitchWindowReading& reading)
    {
        if (! reading.hasPitch || reading.confidence < minUnderRingingConfidence)
            return;

        const auto better = plainIsClear ? bestIsPlain && continuesNote (reading, plain.frequencyHz) && reading.confidence > plain.confidence
                                         : ! best.hasPitch || (commonPeriod && bestIsPlain)
                                               || reading.confidence > best.confidence + minUnderRingingGain;

        if (better)
        {
            best = reading;
            bestIsPlain = false;
        }
    };

    const auto numRinging = ringingNotes.size();

    if (numRinging >= 2)
        consider (readWithoutRingingNotes (n, 1, numRinging - 1, previousRawFrequency, noteAge));

    if (! plainIsClear)
    {
        consider (readWithoutRingingNotes (n, 0, numRinging, 0.0f, 0));

        // A note played again while it still rings (a turn back to the
        // note before) is taken out with the older ones: the newest alone
        // leaves it.
        if (numRinging >= 2)
            consider (readWithoutRingingNotes (n, 0, 1, 0.0f, 0));
    }

    best.levelDb = plain.levelDb;
    return best;
}

PitchWindowReading PitchEngine::readWithoutRingingNotes (int n, int firstNote, int count, float previousFrequencyHz, int noteAge) noexcept
{
    if (count <= 0)
        return {};

    std::array<double, RingingNotes::maxNotes> periods {};

    for (int i = 0; i < count; ++i)
        periods[static_cast<size_t> (i)] = sampleRate / ringingNotes.getFrequency (firstNote + i);

    const auto length = RingingNoteCanceller::cancel (analysisWindow.data(), n, periods.data(), count, cancelledWindow.data());

    // Enough left for every lag the window itself is searched at, and a
    // quarter window (or the longest lag, if that is shorter) to compare
    // beyond the longest.
    const auto longestLag = getLagRange (sampleRate, n).maxLag;

    if (length < longestLag + std::min (longestLag, n / 4) || ! isRealShareOfWindow (length, count))
        return {};

    auto reading = windowAnalyzer.analyse (cancelledWindow.data(), length, sampleRate, previousFrequencyHz, noteAge);

    // What is left of a note taken out of itself (the swell of its attack,
    // its decay) still repeats at its period, and can read an octave or
    // more below it. A note truly played below a ringing one at such a
    // period shares its period with the window, whose own reading finds it.
    for (int i = 0; i < count && reading.hasPitch; ++i)
        if (RingingNotes::isMultipleOf (ringingNotes.getFrequency (firstNote + i), reading.frequencyHz))
            reading = {};

    return reading;
}

bool PitchEngine::isRealShareOfWindow (int length, int numCancelled) const noexcept
{
    // Each comb doubles the power of a sound it does not take out, on
    // average over its frequencies.
    auto windowPower = 0.0, cancelledPower = 0.0;
    const auto n = windowSize.load();

    for (int i = 0; i < length; ++i)
    {
        const auto x = static_cast<double> (analysisWindow[static_cast<size_t> (n - length + i)]);
        const auto y = static_cast<double> (cancelledWindow[static_cast<size_t> (i)]);
        windowPower += x * x;
        cancelledPower += y * y;
    }

    return cancelledPower >= minUnderRingingShare * std::ldexp (windowPower, numCancelled);
}

bool PitchEngine::continuesNote (const PitchWindowReading& reading, float previousFrequencyHz) noexcept
{
    // The same note as the analysis before: within a quarter tone of it.
    constexpr double maxNoteStepCents = 50.0;

    if (! reading.hasPitch || ! (previousFrequencyHz > 0.0f) || ! (reading.frequencyHz > 0.0f))
        return false;

    return std::abs (1200.0 * std::log2 (static_cast<double> (reading.frequencyHz) / previousFrequencyHz)) < maxNoteStepCents;
}

//==============================================================================
// Results

float PitchEngine::frequencyToMidiNote (float frequencyHz) noexcept
{
    if (! (frequencyHz > 0.0f) || ! std::isfinite (frequencyHz))
        return -1.0f;

    return static_cast<float> (69.0 + 12.0 * std::log2 (static_cast<double> (frequencyHz) / 440.0));
}

float PitchEngine::smoothFrequency (float frequencyHz) noexcept
{
    const auto previous = previousSmoothedFrequency;
    const auto lastRaw = lastSmoothedInput;
    lastSmoothedInput = frequencyHz;

    if (! (previous > 0.0f) || ! (lastRaw > 0.0f))
    {
        // A note from silence: its own reading at once, then follow it.
        followingNote = true;
        lastMoveSign = 0;
        return frequencyHz;
    }

    const auto jumpCents = 1200.0 * std::log2 (static_cast<double> (frequencyHz) / previous);
    const auto stepCents = 1200.0 * std::log2 (static_cast<double> (frequencyHz) / lastRaw);

    if (std::abs (jumpCents) >= smallJumpCents)
    {
        // Two readings in a row far to the same side are a new note: it is
        // followed from its own reading on. A single one far off (a glitch,
        // the edge of a wide vibrato) only pulls the reading part of the way.
        const auto lastJumpCents = 1200.0 * std::log2 (static_cast<double> (lastRaw) / previous);

        if (std::abs (lastJumpCents) >= smallJumpCents && (lastJumpCents > 0.0) == (jumpCents > 0.0))
        {
            followingNote = true;
            lastMoveSign = 0;
            return frequencyHz;
        }

        return previous + (frequencyHz - previous) * getSmoothingPerReading (largeJumpSmoothing);
    }

    // After the attack a plucked or struck note glides steadily toward its
    // pitch (the string's tension eases as it rings): while the readings keep
    // moving one way the reading follows them closely. Once they turn back
    // (vibrato, a bow's or a breath's wobble around a centre) they are
    // averaged.
    if (followingNote && std::abs (stepCents) > followNoiseCents)
    {
        const auto sign = stepCents > 0.0 ? 1 : -1;

        if (lastMoveSign != 0 && sign != lastMoveSign)
            followingNote = false;

        lastMoveSign = sign;
    }

    // While following, a move beyond the analysis's jitter is followed at
    // once; the jitter itself is averaged.
    if (followingNote && std::abs (stepCents) > followNoiseCents)
        return frequencyHz;

    const auto alpha = getSmoothingPerReading (followingNote ? followingSmoothing : smallJumpSmoothing);
    return previous + (frequencyHz - previous) * alpha;
}

float PitchEngine::getSmoothingPerReading (float alphaPerSteadyHop) const noexcept
{
    // The smoothing is a matter of time, not of how many readings there are:
    // readings a shorter hop apart each move a smaller part of the way, so
    // that a steady hop's worth of them moves as far as one steady reading.
    const auto steady = std::max (1, hopSize.load());

    if (lastHop >= steady)
        return alphaPerSteadyHop;

    const auto share = static_cast<double> (lastHop) / steady;
    return static_cast<float> (1.0 - std::pow (1.0 - static_cast<double> (alphaPerSteadyHop), share));
}

PitchResult PitchEngine::buildPitchResult (float frequencyHz, float confidence, uint64_t blockIndex) noexcept
{
    const auto smoothed = smoothFrequency (frequencyHz);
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
