/*
 * Keeps a beat clock in seconds and derives a fading glow from it. The glow is read from the beat
 * that update last stored, so update has to run first on a refresh.
 */
#include "plugin/editor/tempo/readout/TempoFlashGrid.h"

#include <cmath>

void TempoFlashGrid::update (double now, float tempoBpm, bool flashing) noexcept
{
    if (! flashing || ! (tempoBpm > 0.0f))
    {
        stop();
        return;
    }

    const auto drifted = gridTempoBpm > 0.0f && std::abs (tempoBpm - gridTempoBpm) / gridTempoBpm > restartRatio;

    if (gridTempoBpm <= 0.0f || nextBeatSeconds < 0.0 || drifted)
        nextBeatSeconds = now;

    if (now >= nextBeatSeconds)
    {
        // The last beat at or before now; beats missed while the window was
        // not refreshed are skipped, not flashed late.
        const auto period = 60.0 / tempoBpm;
        // At 120 BPM, with a beat due at 10.0 and now at 11.3, floor (1.3 / 0.5) is 2, so the last
        // beat is 11.0 and the next 11.5.
        const auto beat = nextBeatSeconds + std::floor ((now - nextBeatSeconds) / period) * period;
        lastBeatSeconds = beat;
        nextBeatSeconds = beat + period;
    }

    gridTempoBpm = tempoBpm;
}

float TempoFlashGrid::getAlpha (double now, float tempoBpm, bool flashing) const noexcept
{
    if (! flashing || ! (tempoBpm > 0.0f) || lastBeatSeconds < 0.0)
        return 0.0f;

    const auto age = now - lastBeatSeconds;

    if (age < 0.0 || age >= flashSeconds)
        return 0.0f;

    const auto fade = static_cast<float> (1.0 - age / flashSeconds);
    return fade * fade;
}

void TempoFlashGrid::stop() noexcept
{
    nextBeatSeconds = -1.0;
    gridTempoBpm = 0.0f;
}

void TempoFlashGrid::reset() noexcept
{
    stop();
    lastBeatSeconds = -1.0;
}
