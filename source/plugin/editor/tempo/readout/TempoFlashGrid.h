#pragma once

// The beat grid the tempo card flashes on while the host plays: a flash at
// every beat of the displayed tempo, fading over 0.24 s. The grid runs on its
// own clock and keeps its phase through small tempo drifts (1.5 % or less), so
// a tempo estimate that wobbles does not make the flash stutter; a real tempo
// change restarts it with a flash at once. Window-free: times are seconds.
class TempoFlashGrid
{
public:
    static constexpr double flashSeconds = 0.24;
    static constexpr double restartRatio = 0.015;

    // Once per refresh. Flashing needs the Flash switch on, the host playing
    // and a tempo; without any of them the grid stops.
    void update (double nowSeconds, float tempoBpm, bool flashing) noexcept;

    // The glow's strength now, 0 to 1.
    float getAlpha (double nowSeconds, float tempoBpm, bool flashing) const noexcept;

    // Forgets the grid (the next update restarts it); reset() also forgets
    // the last flash.
    void stop() noexcept;
    void reset() noexcept;

    double getLastBeatSeconds() const noexcept { return lastBeatSeconds; }
    double getNextBeatSeconds() const noexcept { return nextBeatSeconds; }

private:
    double lastBeatSeconds = -1.0;
    double nextBeatSeconds = -1.0;
    float gridTempoBpm = 0.0f;
};
