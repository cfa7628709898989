#include "FileAnalyzer.h"
#include "PitchSegmenter.h"
#include "UpsamplingReader.h"
#include "WindowEstimateRecorder.h"

#include "analysis/core/AnalysisEngine.h"
#include "analysis/tempo/WholeFileTempoAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

namespace tonlark::analyze
{

namespace
{
    constexpr double alternateDistance = 0.04; // alternates differ from the shown tempo by more than 4 %
    constexpr size_t maxAlternates = 2;

    AnalysisOutcome failure (const juce::String& reason)
    {
        AnalysisOutcome outcome;
        outcome.error = reason;
        return outcome;
    }

    std::vector<TempoAlternate> pickAlternates (const AudioTempoDetectResult& detect)
    {
        std::vector<TempoAlternate> alternates;
        const auto shown = static_cast<double> (detect.result.bpm);

        for (int i = 0; i < std::min (detect.candidateCount, maxTempoCandidates) && alternates.size() < maxAlternates; ++i)
        {
            const auto& candidate = detect.candidates[i];

            if (! candidate.valid || ! (candidate.bpm > 0.0f))
                continue;

            if (shown > 0.0 && std::abs (candidate.bpm - shown) / shown <= alternateDistance)
                continue;

            alternates.push_back ({ candidate.bpm, candidate.score });
        }

        return alternates;
    }
    // A file is heard to its end before it is reported, so its tempo and beats
    // come from the whole of it rather than from what Live shows at the end.
    void useWholeFileTempo (const WholeFileTempoAnalyzer::Result& whole, TempoReport& tempo)
    {
        constexpr float trackingConfidence = 0.84f; // as the tempo card's "Tracking"
        constexpr float measuredBeatStrength = 0.2f; // an onset at least this strong is a heard beat

        tempo.hasTempo = whole.hasTempo && whole.confidence > 0.0f;
        tempo.bpm = tempo.hasTempo ? whole.bpm : 0.0;
        tempo.confidence = tempo.hasTempo ? whole.confidence : 0.0;
        tempo.status = getAudioTempoDetectStatusText (tempo.hasTempo && whole.confidence >= trackingConfidence
                                                          ? AudioTempoDetectStatus::Tracking
                                                          : AudioTempoDetectStatus::Listening);
        tempo.alternates.clear();

        for (const auto& alternate : whole.alternates)
            if (tempo.hasTempo && tempo.alternates.size() < maxAlternates)
                tempo.alternates.push_back ({ alternate.bpm, alternate.score });

        tempo.beats.clear();

        for (const auto& beat : tempo.hasTempo ? whole.beats : std::vector<WholeFileTempoAnalyzer::Beat> {})
            if (beat.seconds >= 0.0)
                tempo.beats.push_back ({ beat.seconds, beat.strength >= measuredBeatStrength });
    }
    constexpr int samplesPerRead = 16384;

    // Decodes what follows `start` into `decoded` (up to its size, not past
    // `length`) and returns the stretch it holds. Channels beyond the first
    // eight are not read at all. Should the decoder fail, each block of the
    // stretch is tried on its own, so only what cannot be read counts as
    // silence and the rest of the file goes on.
    std::pair<long long, long long> decode (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& decoded, int channels,
                                            long long start, long long length, int blockSize)
    {
        const auto count = static_cast<int> (std::min<long long> (decoded.getNumSamples(), length - start));
        auto* const* destination = decoded.getArrayOfWritePointers();

        if (! reader.read (destination, channels, start, count))
        {
            for (int offset = 0; offset < count; offset += blockSize)
            {
                const auto n = std::min (blockSize, count - offset);
                float* pointers[maxAnalyzedChannels] {};

                for (int ch = 0; ch < channels; ++ch)
                    pointers[ch] = destination[ch] + offset;

                if (! reader.read (pointers, channels, start + offset, n))
                    for (int ch = 0; ch < channels; ++ch)
                        juce::FloatVectorOperations::clear (pointers[ch], n);
            }
        }

        return { start, start + count };
    }
} // namespace

FileAnalyzer::FileAnalyzer (const AnalyzeOptions& o)
    : options (o)
{
}

AnalysisOutcome FileAnalyzer::analyse (const juce::File& file, const ProgressCallback& progress)
{
    const auto opened = opener.open (file);

    if (opened.reader == nullptr)
        return failure (opened.error);

    return analyse (*opened.reader, file.getFullPathName(), progress);
}

AnalysisOutcome FileAnalyzer::analyse (juce::AudioFormatReader& reader, const juce::String& path, const ProgressCallback& progress)
{
    const auto sampleRate = reader.sampleRate;
    const auto totalChannels = static_cast<int> (reader.numChannels);
    const auto length = reader.lengthInSamples;

    if (! (sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
        return failure ("sample rate " + juce::String (sampleRate, 0) + " Hz is outside the supported 8000 to 192000 Hz");

    if (totalChannels < 1)
        return failure ("the file has no audio channels");

    if (length <= 0)
        return failure ("the file holds no audio");

    // Below 44.1 kHz the pitch analysis's window would outlast a short
    // note: the file is read at a whole multiple of its rate, and the
    // report still gives the file's own.
    if (const auto factor = UpsamplingReader::getFactorFor (sampleRate); factor > 1)
    {
        UpsamplingReader upsampled (reader, factor);
        auto outcome = analyseAtRate (upsampled, path, progress);
        outcome.report.sampleRate = sampleRate;
        outcome.report.lengthSamples = length;
        return outcome;
    }

    return analyseAtRate (reader, path, progress);
}

AnalysisOutcome FileAnalyzer::analyseAtRate (juce::AudioFormatReader& reader, const juce::String& path, const ProgressCallback& progress)
{
    const auto sampleRate = reader.sampleRate;
    const auto totalChannels = static_cast<int> (reader.numChannels);
    const auto length = reader.lengthInSamples;

    AnalysisOutcome outcome;
    auto& report = outcome.report;
    report.path = path;
    report.format = reader.getFormatName();
    report.sampleRate = sampleRate;
    report.channels = totalChannels;
    report.analysedChannels = std::min (totalChannels, maxAnalyzedChannels);
    report.lengthSamples = length;
    report.durationSeconds = static_cast<double> (length) / sampleRate;
    report.referenceHz = options.referenceHz;
    report.blockSize = options.blockSize;
    report.pitchAnalysed = options.runPitch;
    report.tempoAnalysed = options.runTempo;

    // Live's own detector, also handing its onsets to the whole-file analysis.
    auto engine = std::make_unique<AnalysisEngine>();
    auto detector = std::make_unique<HeuristicTempoDetector>();
    WholeFileTempoAnalyzer wholeFile;
    detector->setOnsetRecorder (&wholeFile);
    engine->setTempoDetectorOverride (detector.get());
    engine->setPitchWorkerMode (PitchWorkerMode::manual);
    engine->setAnalysisSectionEnabled (options.runPitch, options.runTempo, false);
    engine->setPreferredTempoRange (options.tempoRangeMinBpm, options.tempoRangeMaxBpm);
    report.tempoRange = engine->getPreferredTempoRange();
    engine->prepare (sampleRate, options.blockSize, report.analysedChannels);

    if (options.runTempo)
        engine->startLiveAudioTempoDetect();

    PitchSegmenter segmenter (options.referenceHz);
    auto& pitchEngine = engine->getPitchEngine();
    WindowEstimateRecorder estimates (segmenter, sampleRate, pitchEngine.getWindowSize(), pitchEngine.getHopSize());
    LiveReadingRecorder liveReadings;

    if (options.runPitch)
        pitchEngine.setAnalysisListener (&estimates);

    juce::MidiBuffer midi;
    long long position = 0;
    double lastListedBeat = -1.0;
    double nextWholeSecond = 1.0;
    long long nextProgress = 0;

    // The file is decoded a few thousand samples at a time (a call of the
    // decoder per block would cost more than some of the analysis) and
    // analysed block by block as before.
    const auto blocksPerRead = std::max (1, samplesPerRead / options.blockSize);
    juce::AudioBuffer<float> decoded (report.analysedChannels, options.blockSize * blocksPerRead);
    long long decodedStart = 0, decodedEnd = 0;

    while (position < length)
    {
        const auto numSamples = static_cast<int> (std::min<long long> (options.blockSize, length - position));

        if (position + numSamples > decodedEnd)
            std::tie (decodedStart, decodedEnd) = decode (reader, decoded, report.analysedChannels, position, length, numSamples);

        const juce::AudioBuffer<float> buffer (decoded.getArrayOfWritePointers(), report.analysedChannels,
                                               static_cast<int> (position - decodedStart), numSamples);
        engine->analyzeBlock (buffer, midi, report.analysedChannels, nullptr);

        const auto& state = engine->getWorkingState();
        const auto blockStart = static_cast<double> (position) / sampleRate;
        position += numSamples;
        const auto blockEnd = static_cast<double> (position) / sampleRate;

        // A note lasts while the tuner shows it and the input still sounds it;
        // the tuner's hold after the sound stops is for eyes, not for notes.
        if (options.runPitch)
        {
            const auto sounding = state.pitch.hasPitch && engine->getLatestRawPitchResult().hasPitch;
            segmenter.addReading (blockStart, blockEnd, sounding, state.pitch.frequencyHz, state.pitch.confidence);
        }

        if (options.runTempo)
        {
            const auto& detect = state.audioTempoDetect;
            const auto& beat = engine->getLastTempoDetectorOutput();

            // The output stays in place while listening pauses, so a beat is
            // new only when it lies later than the last one listed.
            if (beat.beatDetected && beat.beatMeasured && beat.beatSamplePosition > lastListedBeat)
            {
                report.tempo.beats.push_back ({ beat.beatSamplePosition / sampleRate,
                                                beat.beatTimestampKind == TempoTimestampSource::MeasuredSample });
                lastListedBeat = beat.beatSamplePosition;
            }

            while (blockEnd >= nextWholeSecond)
            {
                report.tempo.tempoPerSecond.push_back (detect.result.hasTempo ? std::optional<double> (detect.result.bpm) : std::nullopt);
                nextWholeSecond += 1.0;
            }

            if (options.live)
                liveReadings.follow (blockEnd, detect);
        }

        if (progress && position >= nextProgress)
        {
            progress (static_cast<double> (position) / static_cast<double> (length), report.durationSeconds);
            nextProgress = position + static_cast<long long> (sampleRate);
        }
    }

    pitchEngine.setAnalysisListener (nullptr);

    if (options.runPitch)
        report.notes = segmenter.finish();

    if (options.runTempo)
    {
        const auto& detect = engine->getWorkingState().audioTempoDetect;
        report.tempo.hasTempo = detect.result.hasTempo;
        report.tempo.bpm = detect.result.hasTempo ? detect.result.bpm : 0.0;
        report.tempo.confidence = detect.result.hasTempo ? detect.result.confidence : 0.0;
        report.tempo.status = getAudioTempoDetectStatusText (detect.status);
        report.tempo.alternates = pickAlternates (detect);
        report.tempo.acceptedBeatCount = detect.acceptedBeatCount;

        if (options.live)
        {
            report.liveAnalysed = true;
            report.liveReadings = liveReadings.getReadings();
            report.liveBeats = report.tempo.beats;
        }

        useWholeFileTempo (wholeFile.analyse (detector->getPreferredMinBpm(), detector->getPreferredMaxBpm()), report.tempo);
    }

    if (progress)
        progress (1.0, report.durationSeconds);

    outcome.ok = true;
    return outcome;
}

} // namespace tonlark::analyze
