#include "analysis/tempo/MetricalLevelChooser.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    // The detector's own tempo range, where the octave rule applies without a
    // preference.
    constexpr double defaultMinBpm = 55.0;
    constexpr double defaultMaxBpm = 210.0;

    // Another family must show this much more bar-level support than the
    // strongest periodicity's own to replace it.
    constexpr float familySwitchMargin = 1.08f;

    // Of two levels an octave apart, the faster one is the beat when the
    // slower one's half-way points carry this share of its on-beat onsets
    // (a backbeat: the snare falls half-way between the slower level's beats).
    constexpr float evenOffBeatShare = 0.62f;
    // ... and the faster one is only the subdivision of the slower one's beat
    // when nothing much falls half-way between its own pulses either.
    constexpr float emptyOffBeatShare = 0.25f;

    // A periodicity of another family is weighed as a candidate when its peak
    // is at least this share of the strongest's.
    constexpr float runnerUpShare = 0.85f;
    // Periods this close to an octave of each other (in octaves, about 6 %)
    // are one family: the shoulders of one broad peak, not two periodicities.
    constexpr double sameFamilyOctaves = 0.085;

    double bpmToPeriod (double bpm, double hopSeconds) noexcept { return 60.0 / (bpm * hopSeconds); }
    double periodToBpm (double period, double hopSeconds) noexcept { return 60.0 / (period * hopSeconds); }

    // The prior over single lags: the middle tempi are the likelier beats.
    float getLagPrior (double bpm) noexcept
    {
        if (bpm >= 82.0 && bpm <= 150.0)
            return 1.08f;

        if ((bpm >= 68.0 && bpm < 82.0) || (bpm > 150.0 && bpm <= 180.0))
            return 1.0f;

        return 0.82f;
    }

    // Whether two periods are octaves of each other.
    bool isSameFamily (double a, double b) noexcept
    {
        const auto octaves = std::log2 (a / b);
        return std::abs (octaves - std::round (octaves)) < sameFamilyOctaves;
    }

    double logDistanceToRange (double bpm, double lo, double hi) noexcept
    {
        if (bpm < lo)
            return std::log (lo / bpm);

        if (bpm > hi)
            return std::log (bpm / hi);

        return 0.0;
    }
} // namespace

float MetricalLevelChooser::getInterpolated (const Input& input, double lag) noexcept
{
    if (input.autocorrelation == nullptr || ! (lag >= 0.0) || lag > input.lagCount - 1)
        return 0.0f;

    const auto below = static_cast<int> (std::floor (lag));
    const auto above = std::min (below + 1, input.lagCount - 1);
    const auto fraction = static_cast<float> (lag - below);
    const auto value = input.autocorrelation[below] + (input.autocorrelation[above] - input.autocorrelation[below]) * fraction;
    return std::max (0.0f, value);
}

float MetricalLevelChooser::getPeakNear (const Input& input, double lag) noexcept
{
    // Whole multiples of a period drift off the true ones when the period is a
    // little off or the playing breathes; the peak is looked for nearby.
    const auto tolerance = std::max (1.0, 0.015 * lag);
    const auto first = std::max (0, static_cast<int> (std::floor (lag - tolerance)));
    const auto last = std::min (input.lagCount - 1, static_cast<int> (std::ceil (lag + tolerance)));
    auto best = 0.0f;

    for (int l = first; l <= last; ++l)
        best = std::max (best, input.autocorrelation[l]);

    return best;
}

float MetricalLevelChooser::getBarSupport (const Input& input, double period) noexcept
{
    if (! (period >= 1.0))
        return 0.0f;

    // The beat, two beats, three (a bar of three) and four (a bar of four).
    float sum = 0.0f;
    int count = 0;

    for (int multiple = 1; multiple <= 4; ++multiple)
    {
        const auto lag = multiple * period;

        if (lag > input.lagCount - 2)
            break;

        sum += getPeakNear (input, lag);
        ++count;
    }

    // Where the history is too short to see the bar, what is unseen counts as
    // no support rather than as full support.
    return count > 0 ? sum / static_cast<float> (std::max (count, 2)) : 0.0f;
}

double MetricalLevelChooser::findRunnerUpPeriod (const Input& input, int bestLag, float bestWeighted, int minLag, int maxLag) noexcept
{
    // The highest other peak, weighted by the prior like the best, that is no
    // octave of the best and nearly as high.
    const auto hop = input.hopSeconds;
    int runnerUpLag = 0;
    float runnerUpWeighted = runnerUpShare * bestWeighted;

    for (int lag = std::max (minLag, 2); lag <= maxLag && lag + 1 < input.lagCount; ++lag)
    {
        const auto value = input.autocorrelation[lag];

        if (value < input.autocorrelation[lag - 1] || value < input.autocorrelation[lag + 1])
            continue;

        if (isSameFamily (lag, bestLag))
            continue;

        const auto weighted = value * getLagPrior (periodToBpm (lag, hop));

        if (weighted > runnerUpWeighted)
        {
            runnerUpWeighted = weighted;
            runnerUpLag = lag;
        }
    }

    return runnerUpLag > 0 ? refinePeriod (input, runnerUpLag) : 0.0;
}

bool MetricalLevelChooser::isSubdivisionOf (const Input& input, double fastPeriod, double slowPeriod) noexcept
{
    // A slow beat with weak off-beats under a fast pulse that is never itself
    // subdivided (eighth notes under a quarter-note beat) is the beat; where
    // the fast pulse is subdivided in turn (eighths under a half-time backbeat)
    // the fast pulse is the beat, and the slow one its half-time feel.
    const auto slow = getPhaseEvidence (input, slowPeriod);

    if (! (slow.onBeat > 0.0f) || slow.offBeat >= evenOffBeatShare * slow.onBeat)
        return false;

    const auto fast = getPhaseEvidence (input, fastPeriod);
    return fast.onBeat > 0.0f && fast.offBeat < emptyOffBeatShare * fast.onBeat;
}

double MetricalLevelChooser::refinePeriod (const Input& input, double period) noexcept
{
    // The comb of as many multiples as the autocorrelation holds (up to 16)
    // pins the period down far finer than one lag.
    const auto multiples = std::clamp (static_cast<int> ((input.lagCount - 2) / std::max (1.0, period + 1.0)), 1, 16);
    auto bestPeriod = period;
    auto bestSum = -1.0;

    for (int step = -100; step <= 100; ++step)
    {
        const auto candidate = period + step * 0.01;

        if (candidate < 1.0)
            continue;

        double sum = 0.0;

        for (int k = 1; k <= multiples; ++k)
            sum += getInterpolated (input, k * candidate);

        // Equal sums keep the candidate nearest the given period.
        if (sum > bestSum + 1.0e-9)
        {
            bestSum = sum;
            bestPeriod = candidate;
        }
    }

    return bestPeriod;
}

MetricalLevelChooser::PhaseEvidence MetricalLevelChooser::getPhaseEvidence (const Input& input, double period) noexcept
{
    PhaseEvidence evidence;

    if (input.onsets == nullptr || ! (period >= 2.0) || input.onsetCount < 2 * period)
        return evidence;

    auto meanAlong = [&] (double phase)
    {
        double sum = 0.0;
        int count = 0;

        for (auto position = phase; position < input.onsetCount - 0.5; position += period)
        {
            const auto index = static_cast<int> (std::lround (position));

            // A beat is heard over a frame or two: the larger of its neighbours.
            auto value = input.onsets[index];

            if (index + 1 < input.onsetCount)
                value = std::max (value, input.onsets[index + 1]);

            sum += value;
            ++count;
        }

        return count > 0 ? static_cast<float> (sum / count) : 0.0f;
    };

    const auto phases = static_cast<int> (std::ceil (period));

    for (int phase = 0; phase < phases; ++phase)
    {
        const auto onBeat = meanAlong (phase);

        if (onBeat > evidence.onBeat)
        {
            evidence.onBeat = onBeat;
            evidence.phase = phase;
        }
    }

    evidence.offBeat = meanAlong (evidence.phase + 0.5 * period);
    return evidence;
}

MetricalLevelChooser::Choice MetricalLevelChooser::choose (const Input& input) noexcept
{
    Choice choice;
    const auto hop = input.hopSeconds;

    if (input.autocorrelation == nullptr || input.lagCount < 8 || ! (hop > 0.0))
        return choice;

    // 1. The strongest periodicity within the detector's range.
    const auto minLag = std::max (2, static_cast<int> (std::floor (bpmToPeriod (defaultMaxBpm, hop))));
    const auto maxLag = std::min (input.lagCount - 2, static_cast<int> (std::ceil (bpmToPeriod (defaultMinBpm, hop))));
    int bestLag = 0;
    float bestWeighted = 0.0f;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const auto weighted = input.autocorrelation[lag] * getLagPrior (periodToBpm (lag, hop));

        if (weighted > bestWeighted)
        {
            bestWeighted = weighted;
            bestLag = lag;
        }
    }

    if (bestLag == 0)
        return choice;

    const auto strongest = refinePeriod (input, bestLag);

    // 2. The family of levels with the most bar-level support: the strongest
    // periodicity's own octaves, or those of two thirds or three quarters of
    // it (the beat under a dotted periodicity, or the dotted one under a beat).
    struct Family
    {
        double base;
        float support;
    };

    // A family's support is that of all its levels in 40..240 BPM: a dotted
    // family may meet the bar at its slowest level, but not at its others.
    auto supportOf = [&] (double base)
    {
        auto sum = 0.0f;
        int count = 0;

        for (int octave = -3; octave <= 3; ++octave)
        {
            const auto period = base * std::pow (2.0, octave);
            const auto bpm = periodToBpm (period, hop);

            if (bpm >= minLevelBpm && bpm <= maxLevelBpm)
            {
                sum += getBarSupport (input, period);
                ++count;
            }
        }

        return count > 0 ? sum / static_cast<float> (count) : 0.0f;
    };

    Family chosen { strongest, supportOf (strongest) };
    auto rivalSupport = 0.0f;

    // Besides the dotted relations, the runner-up periodicity of another
    // family: a small change to the sound (an encoder's smearing, a quieter
    // copy) can swap two peaks of nearly equal height that no simple ratio
    // relates, and the bar-level support, not the swap, should decide.
    const auto runnerUp = findRunnerUpPeriod (input, bestLag, bestWeighted, minLag, maxLag);

    for (const auto ratio : { 2.0 / 3.0, 3.0 / 4.0, runnerUp > 0.0 ? runnerUp / strongest : 0.0 })
    {
        if (ratio <= 0.0)
            continue;

        const auto base = refinePeriod (input, strongest * ratio);

        // The runner-up may lie in a family already weighed.
        if (! (getPeakNear (input, base) > 0.0f) || isSameFamily (base, chosen.base) || isSameFamily (base, strongest))
            continue;

        const auto support = supportOf (base);

        if (support > familySwitchMargin * chosen.support)
        {
            rivalSupport = std::max (rivalSupport, chosen.support);
            chosen = { base, support };
        }
        else
        {
            rivalSupport = std::max (rivalSupport, support);
        }
    }

    // 3. The level of that family inside the preferred range.
    double levels[maxLevels] {};
    int levelCount = 0;

    for (int octave = -3; octave <= 3 && levelCount < maxLevels; ++octave)
    {
        const auto period = chosen.base * std::pow (2.0, octave);
        const auto bpm = periodToBpm (period, hop);

        if (bpm >= minLevelBpm && bpm <= maxLevelBpm)
            levels[levelCount++] = period; // fastest first
    }

    if (levelCount == 0)
        return choice;

    const auto hasPreference = input.minPreferredBpm > 0.0 && input.maxPreferredBpm > input.minPreferredBpm;
    const auto lo = hasPreference ? input.minPreferredBpm : defaultMinBpm;
    const auto hi = hasPreference ? input.maxPreferredBpm : defaultMaxBpm;

    int inRange[maxLevels] {};
    int inRangeCount = 0;

    for (int i = 0; i < levelCount; ++i)
        if (logDistanceToRange (periodToBpm (levels[i], hop), lo, hi) == 0.0)
            inRange[inRangeCount++] = i;

    int pick = 0;

    if (inRangeCount == 0)
    {
        // Nothing inside: the level nearest to the range.
        auto nearest = 1.0e9;

        for (int i = 0; i < levelCount; ++i)
        {
            const auto distance = logDistanceToRange (periodToBpm (levels[i], hop), lo, hi);

            if (distance < nearest)
            {
                nearest = distance;
                pick = i;
            }
        }
    }
    else if (inRangeCount == 1)
    {
        pick = inRange[0];
    }
    else
    {
        // Several inside: the octave rule's level where there is exactly one,
        // else the phase evidence between the two nearest the rule's range.
        int ruled[maxLevels] {};
        int ruledCount = 0;

        for (int j = 0; j < inRangeCount; ++j)
        {
            const auto bpm = periodToBpm (levels[inRange[j]], hop);

            if (isNearOctaveRule (bpm))
                ruled[ruledCount++] = inRange[j];
        }

        if (ruledCount == 1)
        {
            pick = ruled[0];
        }
        else
        {
            // The faster of the pair nearest the rule's centre, unless the
            // slower one's off-beats are weak (then the slower is the beat).
            const auto centre = std::sqrt (octaveRuleMinBpm * octaveRuleMaxBpm);
            int fast = inRange[0];
            auto nearest = 1.0e9;

            for (int j = 0; j + 1 < inRangeCount; ++j)
            {
                const auto a = periodToBpm (levels[inRange[j]], hop);
                const auto b = periodToBpm (levels[inRange[j + 1]], hop);
                const auto distance = std::abs (std::log (std::sqrt (a * b) / centre));

                if (distance < nearest)
                {
                    nearest = distance;
                    fast = inRange[j];
                }
            }

            const auto slow = fast + 1;
            const auto evidence = getPhaseEvidence (input, levels[slow]);
            pick = isSubdivisionOf (input, levels[fast], levels[slow]) ? slow : fast;
        }
    }

    choice.valid = true;
    choice.period = levels[pick];
    choice.bpm = periodToBpm (choice.period, hop);
    choice.familySupport = std::clamp (getBarSupport (input, choice.period), 0.0f, 1.0f);
    choice.strength = std::clamp (getPeakNear (input, choice.period), 0.0f, 1.0f);
    choice.metreMargin = std::clamp (chosen.support - rivalSupport, 0.0f, 1.0f);

    for (int i = 0; i < levelCount && choice.alternateCount < maxLevels; ++i)
        if (i != pick)
            choice.alternateBpms[choice.alternateCount++] = periodToBpm (levels[i], hop);

    // Nearest levels first: an octave before two.
    std::sort (choice.alternateBpms, choice.alternateBpms + choice.alternateCount, [&] (double a, double b)
               { return std::abs (std::log (a / choice.bpm)) < std::abs (std::log (b / choice.bpm)); });
    return choice;
}

} // namespace tonlark
