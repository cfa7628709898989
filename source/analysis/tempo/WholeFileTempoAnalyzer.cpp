#include "analysis/tempo/WholeFileTempoAnalyzer.h"
#include "analysis/tempo/MetricalLevelChooser.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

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

namespace
{
    // One line per run of beats, one slope for all: the period that fits the
    // beats' times against their counts of periods, each run free to lie at
    // a phase of its own. Runs of fewer than three beats say nothing of the
    // slope. Gives 0 when fewer than eight beats lie in runs.
    double fitPooledSlope (const std::vector<double>& counts, const std::vector<WholeFileTempoAnalyzer::Beat>& beats, const std::vector<bool>& startsRun)
    {
        double sumKT = 0.0, sumKK = 0.0;
        int pooledBeats = 0;
        size_t runStart = 0;

        for (size_t end = 1; end <= beats.size(); ++end)
        {
            if (end < beats.size() && ! startsRun[end])
                continue;

            const auto count = end - runStart;

            if (count >= 3)
            {
                double meanK = 0.0, meanT = 0.0;

                for (auto i = runStart; i < end; ++i)
                {
                    meanK += counts[i];
                    meanT += beats[i].seconds;
                }

                meanK /= static_cast<double> (count);
                meanT /= static_cast<double> (count);

                for (auto i = runStart; i < end; ++i)
                {
                    sumKT += (counts[i] - meanK) * (beats[i].seconds - meanT);
                    sumKK += (counts[i] - meanK) * (counts[i] - meanK);
                }

                pooledBeats += static_cast<int> (count);
            }

            runStart = end;
        }

        return pooledBeats >= 8 && sumKK > 0.0 ? sumKT / sumKK : 0.0;
    }
} // namespace

double WholeFileTempoAnalyzer::getPooledBeatSlope (const std::vector<Beat>& beats, double periodSeconds)
{
    // An interval off the grid (not a whole number of periods) is either a
    // slip of the beat chain or a beat of the music off the grid. A fill or
    // a loud off-beat can pull the chain a quarter or half a beat off for a
    // while; counting periods across such a slip would tilt the slope by the
    // slip over the whole file, so the chain is cut there into runs, each
    // fitted at its own phase. But a syncopated kick, or a sampled break
    // played a little slower than its loop runs (its beats lag more and more
    // until the loop starts again on time), leaves the phase where it was
    // over the beats around it: cutting there would keep only the long
    // intervals in the runs and read the break a few per cent slow, so such
    // an interval is counted through.
    constexpr double onGrid = 0.08; // of a period, from a whole number of them
    constexpr double countable = 0.35; // beyond this the number of periods is a guess
    constexpr double slip = 0.125; // of a period: a lasting change of phase
    constexpr size_t phaseBeats = 8; // the beats on each side that tell the phase

    if (beats.size() < 2 || ! (periodSeconds > 0.0))
        return 0.0;

    std::vector<double> counts (beats.size(), 0.0);
    // startsRun: the chain is cut before this beat; inDoubt: the interval to
    // it is off the grid but countable, and whether it is a slip is judged.
    std::vector<bool> startsRun (beats.size(), false), inDoubt (beats.size(), false);

    for (size_t i = 1; i < beats.size(); ++i)
    {
        const auto periods = (beats[i].seconds - beats[i - 1].seconds) / periodSeconds;
        const auto whole = std::max (1.0, std::round (periods));
        const auto off = std::abs (periods - whole);
        counts[i] = counts[i - 1] + whole;
        startsRun[i] = off > countable;
        inDoubt[i] = off > onGrid && ! startsRun[i];
    }

    // Which off-grid intervals change the phase for good: judged on the line
    // through the runs found so far, twice, as the slope firms up.
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto slope = fitPooledSlope (counts, beats, startsRun);

        if (! (slope > 0.0))
            return 0.0;

        const auto meanPhase = [&] (size_t from, size_t to)
        {
            double sum = 0.0;

            for (auto i = from; i < to; ++i)
                sum += beats[i].seconds - slope * counts[i];

            return sum / static_cast<double> (to - from);
        };

        for (size_t i = 1; i < beats.size(); ++i)
        {
            if (! inDoubt[i])
                continue;

            const auto before = meanPhase (i >= phaseBeats ? i - phaseBeats : 0, i);
            const auto after = meanPhase (i, std::min (beats.size(), i + phaseBeats));
            startsRun[i] = std::abs (after - before) > slip * periodSeconds;
        }
    }

    return fitPooledSlope (counts, beats, startsRun);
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

    // The tempo is the slope of the beats against their count of periods:
    // the tempo of the beats reported. The chain keeps close to the period it
    // was built with, but where that period is a little off (a bass line's
    // autocorrelation peaks a few per cent wide) the beats still find the
    // music's; a slope far off the period is no beat chain to trust.
    constexpr double trustedSlopeDeviation = 0.08;
    auto bpm = choice.bpm;
    const auto slope = getPooledBeatSlope (result.beats, period * hop);

    if (slope > 0.0 && std::abs (slope - period * hop) / (period * hop) <= trustedSlopeDeviation)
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
