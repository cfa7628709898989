#pragma once

#include <vector>

namespace tonlark
{

// The tempo and the beats of a whole recording, found after it has been heard
// to the end: for offline tools, which may look ahead where Live cannot.
//
// It is fed the detector's onset values, one per analysis frame, then
// estimates one tempo for the whole file from the autocorrelation of all of
// them, chooses its metrical level from the evidence of the rhythm (see
// MetricalLevelChooser), and places the beats by dynamic programming: the
// sequence of beats, about one period apart, that lies on the most onset
// strength over the whole file. The tempo is then the slope of those beats,
// so it rests on every beat of the file rather than on a few seconds of it.
//
// Allocates as it grows: never use it on the audio thread.
class WholeFileTempoAnalyzer
{
public:
    struct Beat
    {
        double seconds = 0.0;
        float strength = 0.0f; // the onset value at the beat, 0..1
    };

    struct Result
    {
        bool hasTempo = false;
        double bpm = 0.0;
        float confidence = 0.0f;
        struct Alternate
        {
            double bpm = 0.0;
            float score = 0.0f; // the level's bar-level support, 0..1
        };

        std::vector<Alternate> alternates; // the other metrical levels, nearest first
        std::vector<Beat> beats;
    };

    // frameEndSeconds: the time of the newest sample the frame saw.
    void addOnsetFrame (float onsetValue, float breadth, double frameEndSeconds);
    void clear();

    // The preferred tempo range, as the detector's (see HeuristicTempoDetector).
    Result analyse (double minPreferredBpm, double maxPreferredBpm) const;

    int getFrameCount() const noexcept { return static_cast<int> (onsets.size()); }

    // How far an onset lies before the end of the frame whose value shows it
    // most: the analysis window's centre of weight, in seconds at the
    // reference hop. Used to put beats on the audio's time line.
    static constexpr double onsetLatencySeconds = 0.025;

    // The beat period, in seconds, fitted to the beats against their counts
    // of periods, within runs cut where the chain's phase slipped for good;
    // 0 when fewer than eight beats lie in such runs.
    static double getPooledBeatSlope (const std::vector<Beat>& beats, double periodSeconds);

private:
    std::vector<float> onsets;
    std::vector<float> breadths;
    std::vector<double> frameTimes;
};

} // namespace tonlark
