#pragma once

#include "PartialsMeter.h"
#include "PitchSegmenter.h"

#include "analysis/pitch/PitchEngine.h"

namespace tonlark::analyze
{

// Hands the pitch engine's analyses of a file to the note segmenter as
// window estimates, each with the window's place in the file, its level and,
// when it has a pitch, its upper partials. Every analysis is told, however
// many one block holds. A young note is analysed twice as often as a steady
// one; the note's measures take windows about a steady hop apart, so that
// every stretch of a note counts alike.
class WindowEstimateRecorder : public PitchEngine::AnalysisListener
{
public:
    WindowEstimateRecorder (PitchSegmenter& segmenter, double sampleRate, int windowSize, int steadyHopSize);

    void windowAnalysed (const PitchWindowReading& reading, const float* window, int numSamples, int64_t endSample) override;

private:
    PitchSegmenter& segmenter;
    PartialsMeter partialsMeter;
    double sampleRate;
    int64_t minSpacing;
    int64_t lastRecordedEnd;
};

} // namespace tonlark::analyze
