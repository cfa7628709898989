#pragma once

// Runs the analysis engine in Live mode (or in Analyze mode under a playing
// host) over a mono signal, block by block, and follows what the tempo card
// would show.

#include "analysis/core/AnalysisEngine.h"
#include "FakePlayHead.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tonlark::testsignals
{

struct TracedBeat
{
    double seconds = 0.0;
    bool measured = true; // false: carried on by the detector's grid
};

struct LiveTempoTrace
{
    std::vector<TracedBeat> beats; // every beat the detector placed, in order
    std::vector<double> blockEndSeconds;
    std::vector<float> shownBpm; // 0 while no tempo is shown
    std::vector<AudioTempoDetectStatus> status;
    std::vector<float> shownConfidence;
    double firstTrackingSeconds = -1.0; // when the status first read Tracking
    float finalBpm = 0.0f;
    float finalConfidence = 0.0f;
    AudioTempoDetectStatus finalStatus = AudioTempoDetectStatus::Idle;

    // When the status first read Tracking while showing a tempo within
    // `tolerance` of `bpm`; -1 when it never did.
    double firstTrackingWithin (double bpm, double tolerance = 0.04) const
    {
        for (size_t i = 0; i < shownBpm.size(); ++i)
            if (status[i] == AudioTempoDetectStatus::Tracking && shownBpm[i] > 0.0f && std::abs (shownBpm[i] - bpm) / bpm <= tolerance)
                return blockEndSeconds[i];

        return -1.0;
    }

    // The earliest time from which the shown tempo stays within `tolerance`
    // of `bpm` up to the end; -1 when it does not end there.
    double settledSeconds (double bpm, double tolerance = 0.04) const
    {
        double since = -1.0;

        for (size_t i = 0; i < shownBpm.size(); ++i)
        {
            const auto close = shownBpm[i] > 0.0f && std::abs (shownBpm[i] - bpm) / bpm <= tolerance;

            if (! close)
                since = -1.0;
            else if (since < 0.0)
                since = i == 0 ? 0.0 : blockEndSeconds[i - 1];
        }

        return since;
    }
};

enum class TempoRunMode
{
    live,
    analyzeWhileHostPlays
};

inline LiveTempoTrace runLiveTempo (const std::vector<float>& mono, double sampleRate, int blockSize = 512,
                                    TempoRunMode mode = TempoRunMode::live)
{
    auto engine = std::make_unique<AnalysisEngine>();
    engine->setAnalysisSectionEnabled (false, true, false);
    engine->prepare (sampleRate, blockSize, 2);
    test::FakePlayHead host;
    host.setPlaying (mode == TempoRunMode::analyzeWhileHostPlays);

    if (mode == TempoRunMode::live)
        engine->startLiveAudioTempoDetect();
    else
        engine->startAudioTempoDetect();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    LiveTempoTrace trace;
    double lastBeatSample = -1.0;
    const auto total = static_cast<int> (mono.size());

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        buffer.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, mono.data() + start, n);

        engine->analyzeBlock (buffer, midi, 2, mode == TempoRunMode::live ? nullptr : &host);

        const auto& beat = engine->getLastTempoDetectorOutput();

        if (beat.beatDetected && beat.beatMeasured && beat.beatSamplePosition > lastBeatSample)
        {
            trace.beats.push_back ({ beat.beatSamplePosition / sampleRate, beat.beatTimestampKind == TempoTimestampSource::MeasuredSample });
            lastBeatSample = beat.beatSamplePosition;
        }

        const auto& detect = engine->getWorkingState().audioTempoDetect;
        const auto end = static_cast<double> (start + n) / sampleRate;
        trace.blockEndSeconds.push_back (end);
        trace.shownBpm.push_back (detect.result.hasTempo ? detect.result.bpm : 0.0f);
        trace.status.push_back (detect.status);
        trace.shownConfidence.push_back (detect.result.hasTempo ? detect.result.confidence : 0.0f);

        if (trace.firstTrackingSeconds < 0.0 && detect.status == AudioTempoDetectStatus::Tracking)
            trace.firstTrackingSeconds = end;
    }

    const auto& detect = engine->getWorkingState().audioTempoDetect;
    trace.finalBpm = detect.result.hasTempo ? detect.result.bpm : 0.0f;
    trace.finalConfidence = detect.result.confidence;
    trace.finalStatus = detect.status;
    return trace;
}

} // namespace tonlark::testsignals
