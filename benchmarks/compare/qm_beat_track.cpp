// The two-stage beat tracker of Debian's libqm-dsp-dev, driven the way its own
// beat-tracking plug-in drives it: a complex-spectral-difference onset
// function (steps of 11.61 ms, frames of two steps), then TempoTrackV2's beat
// period estimation and its dynamic-programming beat placement with the
// default settings (input tempo 120, unconstrained, alpha 0.9, tightness 4).
//
//   qm_beat_track SAMPLE_RATE < mono.f32
//
// Reads raw 32-bit float mono samples from stdin. Prints the tempo (60 / the
// median inter-beat interval, or "none") on the first line, then one beat
// time in seconds per line.

#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<double> readSamples()
{
    std::vector<double> samples;
    float buffer[4096];
    size_t count = 0;
    while ((count = std::fread (buffer, sizeof (float), 4096, stdin)) > 0)
        samples.insert (samples.end(), buffer, buffer + count);
    return samples;
}

std::vector<double> onsetFunction (const std::vector<double>& samples, const DFConfig& config)
{
    DetectionFunction detectionFunction (config);
    std::vector<double> frame (config.frameLength, 0.0);
    std::vector<double> values;
    for (size_t start = 0; start < samples.size(); start += config.stepSize)
    {
        const size_t available = std::min<size_t> (config.frameLength, samples.size() - start);
        std::fill (frame.begin(), frame.end(), 0.0);
        std::copy (samples.begin() + (long) start, samples.begin() + (long) (start + available), frame.begin());
        values.push_back (detectionFunction.processTimeDomain (frame.data()));
    }
    return values;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: qm_beat_track SAMPLE_RATE < mono.f32\n");
        return 2;
    }
    const double sampleRate = std::atof (argv[1]);
    const auto samples = readSamples();

    DFConfig config;
    config.stepSize = (unsigned int) (sampleRate * 0.01161 + 0.0001);
    config.frameLength = 2 * config.stepSize;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;

    const auto output = onsetFunction (samples, config);

    // As the plug-in does: drop the trailing zeros and the first two values.
    size_t nonZero = output.size();
    while (nonZero > 0 && output[nonZero - 1] <= 0.0)
        --nonZero;
    std::vector<double> df, beatPeriod, tempi, beats;
    for (size_t i = 2; i < nonZero; ++i)
    {
        df.push_back (output[i]);
        beatPeriod.push_back (0.0);
    }
    if (df.empty())
    {
        std::printf ("none\n");
        return 0;
    }

    TempoTrackV2 tracker ((float) sampleRate, config.stepSize);
    tracker.calculateBeatPeriod (df, beatPeriod, tempi, 120.0, false);
    tracker.calculateBeats (df, beatPeriod, beats, 0.9, 4.0);

    std::vector<double> times;
    for (double beat : beats)
        times.push_back (std::floor (beat * config.stepSize) / sampleRate);

    std::vector<double> intervals;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1])
            intervals.push_back (times[i] - times[i - 1]);
    if (intervals.empty())
        std::printf ("none\n");
    else
    {
        std::nth_element (intervals.begin(), intervals.begin() + (long) (intervals.size() / 2), intervals.end());
        double median = intervals[intervals.size() / 2];
        if (intervals.size() % 2 == 0)
            median = 0.5 * (median + *std::max_element (intervals.begin(), intervals.begin() + (long) (intervals.size() / 2)));
        std::printf ("%.4f\n", 60.0 / median);
    }
    for (double time : times)
        std::printf ("%.5f\n", time);
    return 0;
}
