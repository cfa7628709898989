#pragma once

namespace tonlark
{

// The frequency of a clean, nearly sinusoidal tone from the mean interval
// between its rising zero crossings: for such a tone it is steadier than
// the refined YIN period, and for anything else it is refused.
struct ZeroCrossingFrequency
{
    // How far the estimate may lie from the YIN frequency (a share of it),
    // and how much the intervals may vary (their deviation over their mean).
    static constexpr double maxDeviation = 0.035;
    static constexpr double maxJitter = 0.003;

    // Scans samples[from..n-1] of a window of n samples at sampleRate. The
    // outputs are the estimate, the intervals' relative jitter and how many
    // intervals were counted (0, 1 and 0 when nothing could be counted).
    // True when the estimate lies within minHz..maxHz, close to
    // yinFrequencyHz, and the intervals hardly vary.
    static bool tryEstimate (const double* samples, int from, int n, double sampleRate, double yinFrequencyHz, double minHz,
                             double maxHz, double& frequencyHz, double& relativeJitter, int& intervalCount) noexcept;
};

} // namespace tonlark
