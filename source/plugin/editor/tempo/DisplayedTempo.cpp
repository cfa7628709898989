/*
 * Picks the tempo to show in a fixed order of precedence and converts tapped tempi to the chosen
 * note value and rounding step. getDisplayedTempoBpm() falls through from the lock to the audio
 * choices and then to present(), with 0 standing for no tempo throughout.
 */
#include "plugin/editor/tempo/DisplayedTempo.h"

#include <cmath>

int DisplayedTempo::getSubdivisionDivisor (int subdivision) noexcept
{
    return subdivision == 1 ? 2 : (subdivision == 2 ? 4 : 1);
}

float DisplayedTempo::getQuantizeStep (int resolution) noexcept
{
    return resolution == 1 ? 0.5f : (resolution == 2 ? 0.1f : 1.0f);
}

juce::String DisplayedTempo::getQuantizeResolutionText (int resolution)
{
    return resolution == 1 ? "0.5" : (resolution == 2 ? "0.1" : "1");
}

float DisplayedTempo::getBaseTempoBpm (const tonlark::TempoResult& active) noexcept
{
    if (! active.hasTempo)
        return 0.0f;

    return active.rollingAverageBpm > 0.0f ? active.rollingAverageBpm : juce::jmax (0.0f, active.bpm);
}

float DisplayedTempo::present (float bpm, const Settings& s) noexcept
{
    // Written as a negated test so that NaN gives 0 as well.
    if (! (bpm > 0.0f))
        return 0.0f;

    if (s.audioSource)
        return bpm;

    // Division comes before rounding: 241 tapped as eighths is 120.5, which a step of 1 then takes
    // to 121.
    const auto v = bpm / static_cast<float> (getSubdivisionDivisor (s.subdivision));

    if (! s.quantize)
        return v;

    // Halves away from zero: 120.25 at a 0.5 step is 120.5.
    const auto step = static_cast<double> (getQuantizeStep (s.resolution));
    return static_cast<float> (std::floor (static_cast<double> (v) / step + 0.5) * step);
}

float DisplayedTempo::getDisplayedTempoBpm (const tonlark::TempoResult& active, const Settings& s) noexcept
{
    // A lock holds even when the detector has lost its tempo; its value is returned as stored,
    // neither divided nor rounded again.
    if (s.locked && s.lockedBpm > 0.0f)
        return s.lockedBpm;

    const auto base = getBaseTempoBpm (active);

    // A chosen alternate or half/double is already in the form shown; it
    // stands for the detector's tempo, so it goes when that goes.
    if (s.audioSource && base > 0.0f && s.alternateBpm > 0.0f)
        return s.alternateBpm;

    if (s.audioSource && base > 0.0f && s.adoptedBpm > 0.0f)
        return s.adoptedBpm;

    return present (base, s);
}
