/*
 * Keeps a half or double choice together with the tempo it was taken from, so that a later move of
 * the detector can void it. While locked, adopt stores nothing and hands the rescaled lock back to
 * the caller; otherwise it returns 0 and the result is read through getAdoptedBpm.
 */
#include "plugin/editor/tempo/choices/TempoHalfDouble.h"

#include <cmath>

float TempoHalfDouble::getFactor (TempoSuggestion s) noexcept
{
    return s == TempoSuggestion::halfTime ? 0.5f : (s == TempoSuggestion::doubleTime ? 2.0f : 1.0f);
}

float TempoHalfDouble::adopt (TempoSuggestion s, const Context& c) noexcept
{
    const auto presented = c.presentedBaseBpm > 0.0f ? c.presentedBaseBpm : 0.0f;
    const auto from = c.locked && c.lockedBpm > 0.0f ? c.lockedBpm : presented;

    if (! c.followingAudio || ! (from > 0.0f) || s == TempoSuggestion::none)
        return 0.0f;

    const auto value = from * getFactor (s);

    // A lock is rescaled each time: Double twice on 100 locks 400.
    if (c.locked)
        return value;

    adopted = s;
    adoptedFromBpm = from;
    adoptedBpm = value;
    return 0.0f;
}

void TempoHalfDouble::dropIfDrifted (float base) noexcept
{
    if (adopted == TempoSuggestion::none)
        return;

    // Measured from the tempo at the click, so slow drift adds up: from 120, a base of 124 keeps
    // the choice and 125 drops it.
    if (! (base > 0.0f) || (adoptedFromBpm > 0.0f && std::abs (base - adoptedFromBpm) / adoptedFromBpm > 0.035f))
        clear();
}

void TempoHalfDouble::clear() noexcept
{
    adopted = TempoSuggestion::none;
    adoptedBpm = 0.0f;
    adoptedFromBpm = 0.0f;
}

float TempoHalfDouble::getReferenceBpm (bool locked, float lockedBpm, float baseBpm) const noexcept
{
    if (locked && lockedBpm > 0.0f)
        return lockedBpm;

    if (! (baseBpm > 0.0f))
        return 0.0f;

    return getAdoptedBpm() > 0.0f ? adoptedBpm : baseBpm;
}
