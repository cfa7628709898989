#include "analysis/WholeFileTempoAnalyzer.h"
#include "analysis/MetricalLevelChooser.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tonlark
{

namespace
{
    // Less than this much onset material says nothing about a tempo.
    constexpr double minAnalysedSeconds = 4.0;
    // The autocorrelation reaches four beats at the slowest level.
    constexpr double maxLagSeconds = 4.0 * 60.0 / MetricalLevelChooser::minLevelBpm;
    // How strictly the beats keep to the period: the cost of an interval
    // off the period by a factor f is tightness × log² f (in onset deviations).
    constexpr double tightness = 60.0;

    // Support of the rhythm at which the tempo is believed in full, and below
    // which it is not believed at all.
    constexpr float fullSupport = 0.42f;
    constexpr float noSupport = 0.12f;
    // The same for the strength times the breadth of the onsets at the beats.
    constexpr float fullBeatEvidence = 0.2f;
    constexpr float noBeatEvidence = 0.1f;
    constexpr float weakOnsetsConfidence = 0.25f;
    // Where another family of levels (a dotted relation, a 3 against 2) has
    // nearly the chosen one's bar-level support, the metre is in doubt and so
    // is the tempo: below this margin of support it is not read confidently.
    constexpr float doubtfulMetreMargin = 0.07f;
    constexpr float clearMetreMargin = 0.1f;
    constexpr float doubtfulMetreConfidence = 0.45f;
} // namespace

double WholeFileTempoAnalyzer::getPooledBeatSlope (const std::vector<Beat>& beats, double periodSeconds)
{
    // A fill or a loud off-beat can pull the beat chain half a beat off for a
    // while. Counting periods across such a slip would tilt the slope by the
    // slip over the whole file, so the chain is cut into runs of beats one
    // period apart and the slope is fitted within the runs (one line per run,
    // one slope for all).
    double sumKT = 0.0, sumKK = 0.0;
    int pooledBeats = 0;
    size_t runStart = 0;

    auto addRun = [&] (size_t begin, size_t end)
    {
        const auto count = static_cast<double> (end - begin);

        if (count < 3)
            return;

        const auto meanK = (count - 1.0) / 2.0;
        double meanT = 0.0;

        for (auto i = begin; i < end; ++i)
            meanT += beats[i].seconds;

        meanT /= count;

        for (auto i = begin; i < end; ++i)
        {
            const auto k = static_cast<double> (i - begin) - meanK;
            sumKT += k * (beats[i].seconds - meanT);
            sumKK += k * k;
        }

        pooledBeats += static_cast<int> (count);
    };

    for (size_t i = 1; i <= beats.size(); ++i)
    {
        const auto continues = i < beats.size()
                               && std::abs ((beats[i].seconds - beats[i - 1].seconds) / periodSeconds - 1.0) <= 0.08;

        if (! continues)
        {
            addRun (runStart, i);
            runStart = i;
        }
    }

    return pooledBeats >= 8 && sumKK > 0.0 ? sumKT / sumKK : 0.0;
}

void WholeFileTempoAnalyzer::addOnsetFrame (float onsetValue, float breadth, double frameEndSeconds)
{
    breadths.push_back (std::isfinite (breadth) ? breadth : 0.0f);
    onsets.push_back (std::isfinite (onsetValue) ? onsetValue : 0.0f);
    frameTimes.push_back (frameEndSeconds);
}

void WholeFileTempoAnalyzer::clear()
{
    onsets.clear();
    breadths.clear();
    frameTimes.clear();
}

WholeFileTempoAnalyzer::Result WholeFileTempoAnalyzer::analyse (double minPreferredBpm, double maxPreferredBpm) const
{
    Result result;
    const auto n = static_cast<int> (onsets.size());

    if (n < 16)
        return result;

    const auto hop = (frameTimes.back() - frameTimes.front()) / (n - 1);

    if (! (hop > 0.0) || n * hop < minAnalysedSeconds)
        return result;

    // Centred onsets and their autocorrelation, normalised per overlap so
    // that long lags are not penalised for their shorter overlap.
    const auto mean = std::accumulate (onsets.begin(), onsets.end(), 0.0) / n;
    std::vector<float> centred (static_cast<size_t> (n));

    for (int i = 0; i < n; ++i)
        centred[static_cast<size_t> (i)] = static_cast<float> (onsets[static_cast<size_t> (i)] - mean);

    const auto lagCount = std::min (n / 2, static_cast<int> (std::ceil (maxLagSeconds / hop)) + 2);
    std::vector<float> autocorrelation (static_cast<size_t> (lagCount), 0.0f);
    double energy = 0.0;

    for (auto v : centred)
        energy += static_cast<double> (v) * v;

    if (! (energy > 0.0))
        return result;

    for (int lag = 0; lag < lagCount; ++lag)
    {
        const auto count = n - lag;
        const auto* a = centred.data();
        const auto* b = centred.data() + lag;
        float partial[8] {};
        int j = 0;

        for (; j + 8 <= count; j += 8)
            for (int k = 0; k < 8; ++k)
                partial[k] += a[j + k] * b[j + k];

        double sum = 0.0;

        for (auto p : partial)
            sum += p;

        for (; j < count; ++j)
            sum += static_cast<double> (a[j]) * b[j];

        autocorrelation[static_cast<size_t> (lag)] = static_cast<float> ((sum / count) / (energy / n));
    }

    MetricalLevelChooser::Input input;
    input.autocorrelation = autocorrelation.data();
    input.lagCount = lagCount;
    input.onsets = onsets.data();
    input.onsetCount = n;
    input.hopSeconds = hop;
    input.minPreferredBpm = minPreferredBpm;
    input.maxPreferredBpm = maxPreferredBpm;
    const auto choice = MetricalLevelChooser::choose (input);

    if (! choice.valid)
        return result;

    // Beats by dynamic programming over the onsets in units of their deviation.
    const auto period = choice.period;
    const auto deviation = std::sqrt (energy / n);
    std::vector<double> score (static_cast<size_t> (n));
    std::vector<int> previous (static_cast<size_t> (n), -1);
    const auto earliest = static_cast<int> (std::round (2.0 * period));
    const auto latest = std::max (1, static_cast<int> (std::round (0.5 * period)));

    // The cost of each interval the chain may take, worked out once.
    std::vector<double> intervalCost (static_cast<size_t> (std::max (earliest, latest) + 1), 0.0);

    for (int interval = latest; interval <= earliest; ++interval)
    {
        const auto ratio = std::log (interval / period);
        intervalCost[static_cast<size_t> (interval)] = tightness * ratio * ratio;
    }

    for (int t = 0; t < n; ++t)
    {
        const auto onset = centred[static_cast<size_t> (t)] / deviation;
        auto best = 0.0;
        auto bestFrom = -1;

        for (int from = std::max (0, t - earliest); from <= t - latest; ++from)
        {
            const auto candidate = score[static_cast<size_t> (from)] - intervalCost[static_cast<size_t> (t - from)];

            if (bestFrom < 0 || candidate > best)
            {
                best = candidate;
                bestFrom = from;
            }
        }

        score[static_cast<size_t> (t)] = onset + (bestFrom >= 0 ? std::max (0.0, best) : 0.0);
        previous[static_cast<size_t> (t)] = bestFrom >= 0 && best > 0.0 ? bestFrom : -1;
    }

    // The best chain ends within the last period.
    auto end = n - 1;

    for (int t = std::max (0, n - static_cast<int> (std::ceil (period))); t < n; ++t)
        if (score[static_cast<size_t> (t)] > score[static_cast<size_t> (end)])
            end = t;

    std::vector<int> beatFrames;

    for (auto t = end; t >= 0; t = previous[static_cast<size_t> (t)])
        beatFrames.push_back (t);

    std::reverse (beatFrames.begin(), beatFrames.end());

    for (const auto frame : beatFrames)
        result.beats.push_back ({ frameTimes[static_cast<size_t> (frame)] - onsetLatencySeconds,
                                  std::clamp (onsets[static_cast<size_t> (frame)], 0.0f, 1.0f) });

    // The tempo is the slope of the beats against their count of periods.
    auto bpm = choice.bpm;
    const auto slope = getPooledBeatSlope (result.beats, period * hop);

    if (slope > 0.0 && std::abs (slope - period * hop) / (period * hop) <= 0.04)
        bpm = 60.0 / slope;

    // Is it a beat at all? Beats land on onsets that are strong and broad
    // (a drum, a strum, a struck note), where the periodic ripple of a held
    // sound (a tremolo, the aliasing of a naive square wave beating against
    // the hop) is faint or confined to a few bins.
    double onsetAtBeats = 0.0, breadthAtBeats = 0.0;

    for (const auto frame : beatFrames)
    {
        const auto next = std::min (n - 1, frame + 1);
        onsetAtBeats += std::max (onsets[static_cast<size_t> (frame)], onsets[static_cast<size_t> (next)]);
        breadthAtBeats += std::max (breadths[static_cast<size_t> (frame)], breadths[static_cast<size_t> (next)]);
    }

    const auto beatCount = static_cast<double> (std::max<size_t> (1, beatFrames.size()));
    const auto beatEvidence = static_cast<float> ((onsetAtBeats / beatCount) * (breadthAtBeats / beatCount));

    // How periodic the onsets are: the strongest support any level of the
    // chosen family shows (a groove may recur most clearly at the bar).
    auto periodicity = std::max (choice.familySupport, choice.strength);

    for (int octave = 1; octave <= 3; ++octave)
        periodicity = std::max (periodicity, MetricalLevelChooser::getPeakNear (input, period * std::pow (2.0, octave)));

    auto ramp = [] (float value, float none, float full)
    { return std::clamp ((value - none) / (full - none), 0.0f, 1.0f); };

    result.hasTempo = true;
    result.bpm = bpm;
    // Periodic onsets that are neither strong nor broad (a bass line alone,
    // or a held sound's ripple) still give their tempo, but never confidently.
    result.confidence = ramp (periodicity, noSupport, fullSupport)
                        * std::max (weakOnsetsConfidence, ramp (beatEvidence, noBeatEvidence, fullBeatEvidence))
                        * (doubtfulMetreConfidence
                           + (1.0f - doubtfulMetreConfidence) * ramp (choice.metreMargin, doubtfulMetreMargin, clearMetreMargin));

    for (int i = 0; i < choice.alternateCount; ++i)
    {
        const auto alternatePeriod = 60.0 / (choice.alternateBpms[i] * hop);
        result.alternates.push_back ({ choice.alternateBpms[i] * bpm / choice.bpm,
                                       std::clamp (MetricalLevelChooser::getBarSupport (input, alternatePeriod), 0.0f, 1.0f) });
    }

    return result;
}

} // namespace tonlark
