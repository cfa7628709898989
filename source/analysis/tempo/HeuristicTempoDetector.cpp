#include "analysis/tempo/HeuristicTempoDetector.h"
#include "analysis/tempo/TempoBeatPhase.h"
#include "analysis/core/VectorClones.h"
#include "analysis/tempo/WholeFileTempoAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tonlark
{

namespace
{
    // Samples are treated as audio up to 60 dB over full scale; anything beyond
    // that (or not a number at all) must not overflow the filters and the FFT.
    constexpr float maxConditionedMagnitude = 1000.0f;

    // Onset evidence (TempoOnsetFunction::getOnsetEvidence) below which the
    // onsets are no beat at all, and from which they are believed in full.
    constexpr float noOnsetEvidence = 0.12f;
    constexpr float fullOnsetEvidence = 0.165f;
    // The same for the onsets on the beat (TempoBeatPhase's beat evidence), as
    // the whole-file analysis judges its beats.
    constexpr float noBeatEvidence = 0.08f;
    constexpr float fullBeatEvidence = 0.15f;
    constexpr double secondsToEstablishBeats = 1.0;
    // Onsets on the beat believed in full on their own, however soft the
    // onsets around them, for this long: a soft loop (brushes, a quiet kit)
    // whose running onset evidence stays under its floor. A steady tone's
    // ripple lands on a comb now and then, for a few seconds at most.
    constexpr double secondsToEstablishBeatsOnTheBeatAlone = 8.0;

    bool isUsableRate (double rate) noexcept
    {
        return std::isfinite (rate) && rate > 0.0;
    }

    // Which of the beats decided within one block the block reports: a
    // measured beat before a grid beat before a refused candidate. Beats are
    // at least 0.45 of a period apart, so a block holds more than one only
    // when it is longer than that.
    int getBeatRank (const TempoDetectorOutput& beat) noexcept
    {
        if (! beat.beatDetected)
            return 0;

        if (! beat.beatMeasured)
            return 1;

        return beat.beatTimestampKind == TempoTimestampSource::MeasuredSample ? 3 : 2;
    }

    void reportBeat (const TempoDetectorOutput& beat, TempoDetectorOutput& output) noexcept
    {
        const auto rank = getBeatRank (beat);
        const auto reportedRank = getBeatRank (output);

        if (rank > reportedRank || (rank == 1 && reportedRank == 1 && beat.beatStrength > output.beatStrength))
            output = beat;
    }
} // namespace

HeuristicTempoDetector::HeuristicTempoDetector()
{
    prepare (referenceSampleRate, 512, 2);
}

HeuristicTempoDetector::~HeuristicTempoDetector() = default;

void HeuristicTempoDetector::prepare (double newSampleRate, int, int newNumChannels)
{
    sampleRate = isUsableRate (newSampleRate) ? newSampleRate : referenceSampleRate;
    numChannels = std::clamp (newNumChannels, 0, maxAnalyzedChannels);
    hopSamples = getHopSamplesForSampleRate (sampleRate);
    hopSeconds = hopSamples / sampleRate;
    onsetFunction.setSampleRate (sampleRate);
    onsetFunction.updateTempoAnalysisFilterCoefficients();
    estimator.setHopSeconds (hopSeconds);
    beatTracker.prepare (sampleRate, hopSamples);
    reset();
}

void HeuristicTempoDetector::reset()
{
    onsetFunction.reset();
    breadthHistory.fill (0.0f);
    beatBelief = 0.0f;
    beatsEstablished = false;
    fullBeliefSeconds = 0.0;
    fullBeatBeliefSeconds = 0.0;
    estimator.reset();
    reading.reset();
    beatTracker.reset();
    hopCountdown = hopSamples;
    hopStartPending = true;
    hopStartSeconds = 0.0;
    framesSinceEstimate = 0;
}

void HeuristicTempoDetector::setTempoAnalysisFilterSettings (bool shouldCutLows, float requestedLowCutHz,
                                                             bool shouldCutHighs, float requestedHighCutHz)
{
    onsetFunction.setTempoAnalysisFilterSettings (shouldCutLows, requestedLowCutHz, shouldCutHighs, requestedHighCutHz);
}

void HeuristicTempoDetector::setSpectralLiftSettings (bool enabled, int octaves, float weight)
{
    spectralLiftEnabled = enabled;
    spectralLiftOctaves = octaves < 2 ? 1 : 2;
    spectralLiftWeight = std::isnan (weight) ? 0.0f : std::clamp (weight, 0.0f, 0.5f);
}

void HeuristicTempoDetector::setPreferredTempoRange (double minBpm, double maxBpm)
{
    // Anything but a usable range means no preference.
    const auto usable = std::isfinite (minBpm) && std::isfinite (maxBpm) && minBpm > 0.0 && maxBpm > minBpm;
    preferredMinBpm.store (usable ? minBpm : 0.0);
    preferredMaxBpm.store (usable ? maxBpm : 0.0);
}

void HeuristicTempoDetector::applyPreferredTempoRange() noexcept
{
    const auto minBpm = preferredMinBpm.load();
    const auto maxBpm = preferredMaxBpm.load();

    if (minBpm == appliedMinBpm && maxBpm == appliedMaxBpm)
        return;

    // A reading taken under the old range may sit at another level: the
    // next estimates form the reading anew.
    appliedMinBpm = minBpm;
    appliedMaxBpm = maxBpm;
    estimator.setPreferredTempoRange (minBpm, maxBpm);
    reading.reset();
    beatTracker.setTempo (0.0f, 0.0f);
    beatTracker.restartGrid();
}

int HeuristicTempoDetector::getHopSamplesForSampleRate (double rate) noexcept
{
    // Every time constant counted in frames (the history, the lag range, the
    // normaliser rates) then means the same at every sample rate.
    if (! isUsableRate (rate))
        return referenceHopSamples;

    const auto hop = std::round (referenceHopSamples * rate / referenceSampleRate);
    return static_cast<int> (std::clamp (hop, 1.0, static_cast<double> (sampleRingSize)));
}

//==============================================================================
TONLARK_WIDE_VECTOR_CLONES
void HeuristicTempoDetector::mixToMono (const AudioFrame& frame, int start, int count, double channelScale) noexcept
{
    const auto channelCount = std::min (frame.numChannels, maxAnalyzedChannels);

    // A sample that is not a number (or infinite) counts as silence.
    auto finiteOrZero = [] (float value)
    { return std::abs (value) <= std::numeric_limits<float>::max() ? value : 0.0f; };
    auto covers = [start, count] (const AudioChannelView& view)
    { return view.samples != nullptr && view.numSamples >= start + count; };

    // Stereo, the usual case, in one pass: the same sums as below.
    if (channelCount == 2 && covers (frame.channels[0]) && covers (frame.channels[1]))
    {
        const auto* left = frame.channels[0].samples + start;
        const auto* right = frame.channels[1].samples + start;

        for (int i = 0; i < count; ++i)
        {
            const auto sum = static_cast<double> (finiteOrZero (left[i])) + static_cast<double> (finiteOrZero (right[i]));
            const auto mono = static_cast<float> (sum * channelScale);
            monoSamples[static_cast<size_t> (i)] = std::clamp (mono, -maxConditionedMagnitude, maxConditionedMagnitude);
        }

        return;
    }

    std::fill_n (channelSums.begin(), count, 0.0);

    for (int ch = 0; ch < channelCount; ++ch)
    {
        const auto& view = frame.channels[ch];

        if (view.samples == nullptr)
            continue;

        // A channel shorter than the block counts as silent past its end.
        const auto available = std::clamp (view.numSamples - start, 0, count);
        const auto* samples = view.samples + start;

        for (int i = 0; i < available; ++i)
            channelSums[static_cast<size_t> (i)] += finiteOrZero (samples[i]);
    }

    for (int i = 0; i < count; ++i)
    {
        const auto mono = static_cast<float> (channelSums[static_cast<size_t> (i)] * channelScale);
        monoSamples[static_cast<size_t> (i)] = std::clamp (mono, -maxConditionedMagnitude, maxConditionedMagnitude);
    }
}

void HeuristicTempoDetector::followSampleRate (double frameSampleRate) noexcept
{
    if (! isUsableRate (frameSampleRate) || frameSampleRate == sampleRate)
        return;

    sampleRate = frameSampleRate;
    hopSamples = getHopSamplesForSampleRate (sampleRate);
    hopCountdown = std::min (hopCountdown, hopSamples);
    hopSeconds = hopSamples / sampleRate;
    onsetFunction.setSampleRate (sampleRate);
    estimator.setHopSeconds (hopSeconds);
    beatTracker.prepare (sampleRate, hopSamples);
}

bool HeuristicTempoDetector::runAnalysisFrame() noexcept
{
    if (! onsetFunction.processAnalysisFrame())
        return false;

    // Each frame's breadth; a strike, known two frames later, counts as broad.
    auto slotFramesBack = [this] (int frames) -> float&
    {
        return breadthHistory[static_cast<size_t> ((onsetFunction.getOdfWriteIndex() + TempoOnsetFunction::historySize - 1 - frames)
                                                   % TempoOnsetFunction::historySize)];
    };
    slotFramesBack (0) = onsetFunction.getOnsetBreadth();
    slotFramesBack (2) = std::max (slotFramesBack (2), onsetFunction.getSettledStrikeShare());

    if (++framesSinceEstimate < framesPerEstimate)
        return true;

    framesSinceEstimate = 0;
    const auto estimate = estimator.estimateTempo (onsetFunction.getOdfHistory(), onsetFunction.getOdfFill(),
                                                   onsetFunction.getOdfWriteIndex());

    if (estimate.valid)
    {
        const auto update = reading.update (estimate.refinedLag * hopSeconds, estimate.confidence);

        if (update.newTempo)
            beatTracker.restartGrid();
    }

    beatTracker.setTempo (reading.getBpm(), getReportedTempoConfidence());
    alignBeatGrid();
    return true;
}

void HeuristicTempoDetector::alignBeatGrid() noexcept
{
    const auto bpm = reading.getBpm();

    if (! (bpm > 0.0f))
    {
        beatBelief = 0.0f;
        beatsEstablished = false;
        return;
    }

    const auto periodFrames = 60.0 / (bpm * hopSeconds);
    const auto phase = TempoBeatPhase::find (onsetFunction.getOdfHistory().data(), TempoOnsetFunction::historySize,
                                             onsetFunction.getOdfFill(), onsetFunction.getOdfWriteIndex(), periodFrames,
                                             breadthHistory.data());

    // Once the onsets have shown themselves to be beats, drum hits on the
    // beat keep the beat believed through a passage of narrower onsets around
    // them (a ride pattern after a fill, say), where the running average of
    // all onsets alone would lose it. They establish it on their own only
    // when they hold for many seconds on end: the ripple of a held sound can
    // land on a comb as well, for a while.
    beatBelief = phase.valid ? std::clamp ((phase.beatEvidence - noBeatEvidence) / (fullBeatEvidence - noBeatEvidence), 0.0f, 1.0f)
                             : 0.0f;

    // Believed in full for a couple of seconds more than not, not for a
    // moment: a buzzing wave's ripple can touch full belief now and then, but
    // a soft note or a beat a hair off the comb here and there (a bass line)
    // does not start the count over.
    // Onsets on the beat that are broad or struck in full vouch for running
    // onsets that are believed only in part (a bass line's soft notes pull
    // their average down).
    const auto evidenceBelief = getOnsetEvidenceBelief();
    const auto believed = evidenceBelief >= 1.0f || (evidenceBelief >= 0.5f && beatBelief >= 1.0f);
    const auto step = framesPerEstimate * hopSeconds;
    fullBeliefSeconds = believed ? fullBeliefSeconds + step : std::max (0.0, fullBeliefSeconds - step);

    fullBeatBeliefSeconds = beatBelief >= 1.0f ? fullBeatBeliefSeconds + step : 0.0;

    if (fullBeliefSeconds >= secondsToEstablishBeats || fullBeatBeliefSeconds >= secondsToEstablishBeatsOnTheBeatAlone)
        beatsEstablished = true;
    else if (beatBelief <= 0.0f)
        beatsEstablished = false;

    if (getOnsetBelief() < 0.5f)
        return;

    if (phase.valid && phase.contrast >= minBeatPhaseContrast)
        beatTracker.alignGrid (newestFrameEndSeconds - phase.framesBeforeNewest * hopSeconds
                               - WholeFileTempoAnalyzer::onsetLatencySeconds);
}

float HeuristicTempoDetector::getOnsetBelief() const noexcept
{
    return std::max (beatsEstablished ? beatBelief : 0.0f, getOnsetEvidenceBelief());
}

float HeuristicTempoDetector::getOnsetEvidenceBelief() const noexcept
{
    const auto evidence = onsetFunction.getOnsetEvidence();
    return std::clamp ((evidence - noOnsetEvidence) / (fullOnsetEvidence - noOnsetEvidence), 0.0f, 1.0f);
}

TempoDetectorOutput HeuristicTempoDetector::process (const AudioFrame& frame, AnalysisState&,
                                                     double blockStartSeconds, double blockStartSamples)
{
    TempoDetectorOutput output;
    applyPreferredTempoRange();

    if (frame.numChannels > 0 && frame.numSamples > 0)
    {
        followSampleRate (frame.sampleRate);
        onsetFunction.updateTempoAnalysisFilterCoefficients();

        const auto channelScale = 1.0 / std::min (frame.numChannels, maxAnalyzedChannels);
        const auto secondsPerSample = 1.0 / sampleRate;

        const TempoBeatTracker::SampleClock clock { blockStartSeconds, secondsPerSample, blockStartSamples };

        // The block in stretches that end where a hop ends (or the block does).
        for (int i = 0; i < frame.numSamples;)
        {
            if (std::exchange (hopStartPending, false))
                hopStartSeconds = blockStartSeconds + i * secondsPerSample;

            const auto count = std::min (frame.numSamples - i, hopCountdown);
            mixToMono (frame, i, count, channelScale);
            onsetFunction.processTempoAnalysisFilters (monoSamples.data(), count);
            onsetFunction.pushMonoSamples (monoSamples.data(), count);
            beatTracker.processSamples (monoSamples.data(), count, i, clock);
            i += count;
            hopCountdown -= count;

            if (hopCountdown <= 0)
            {
                const auto t = blockStartSeconds + (i - 1) * secondsPerSample; // the hop's last sample
                hopCountdown = hopSamples;
                hopStartPending = true;
                newestFrameEndSeconds = t;
                const auto frameMade = runAnalysisFrame();

                if (frameMade && onsetRecorder != nullptr)
                    onsetRecorder->addOnsetFrame (onsetFunction.getNewestWholeFileOnsetValue(), onsetFunction.getOnsetBreadth(), t);

                auto beat = beatTracker.decideBeatOfHop (onsetFunction.takeSpectralLeap (frameMade), hopStartSeconds);

                // Onsets that are no beats (a tremolo, a beating) are heard
                // but never measured.
                if (beat.beatTimestampKind == TempoTimestampSource::MeasuredSample && getOnsetBelief() < 0.5f)
                    beat.beatMeasured = false;

                reportBeat (beat, output);
            }
        }
    }

    // The tempo stands even for a block without samples, so a reader of the
    // last output never sees it drop out for one block.
    output.periodicityBpm = reading.getBpm();
    output.periodicityConfidence = getReportedTempoConfidence();
    output.candidateCount = estimator.getTempoCandidateCount();
    std::copy_n (estimator.getTempoCandidates(), maxTempoCandidates, std::begin (output.candidates));
    return output;
}

} // namespace tonlark
