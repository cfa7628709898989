#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The tempo of the last minute and the changes in it. Samples are taken at
// most twice a second (an unchanged tempo every 1.5 s) into a ring; a change
// detector follows small drifts slowly, ignores octave jumps, and confirms a
// move to a new tempo after four consistent samples (about two seconds),
// leaving a marker and a message.
//
// A change is only measured from a tempo that was held: while the first
// lock-in settles (the detector's first readings wander by a few BPM) the
// reference simply follows the samples. After a change the new tempo settles
// the same way, and the one message and marker of that change are brought up
// to the tempo it settles on, so a change that arrives in two steps is still
// one change. Window-free: times are seconds.
class TempoHistory
{
public:
    static constexpr int capacity = 240;
    static constexpr int markerCapacity = 32;
    static constexpr double windowSeconds = 60.0;
    static constexpr double messageSeconds = 5.0;

    // A tempo counts as held once this many samples over at least this long
    // stayed within the small-drift band of each other.
    static constexpr int holdSamples = 3;
    static constexpr double holdSeconds = 4.0;

    struct Marker
    {
        double seconds = 0.0;
        float fromBpm = 0.0f, toBpm = 0.0f;
    };

    // Offers a sample; says whether it was stored.
    bool push (float bpm, double nowSeconds);
    void clear();

    int getCount() const noexcept { return count; }

    // The index-th oldest sample; false out of range or for no tempo.
    bool getPoint (int index, float& bpm, double& seconds) const noexcept;

    int getMarkerCount() const noexcept { return markerCount; }
    Marker getMarker (int index) const noexcept; // oldest first

    const juce::String& getMessage() const noexcept { return message; }
    bool isMessageActive (double nowSeconds) const noexcept;

    float getStableTempoBpm() const noexcept { return stableBpm; }
    float getPendingTempoBpm() const noexcept { return pendingBpm; }
    bool isTempoHeld() const noexcept { return held; }

private:
    void updateChangeDetection (float bpm, double seconds);
    void settle (float bpm, double seconds);
    void confirmChange (double seconds);
    void addMarker (float fromBpm, float toBpm, double seconds) noexcept;

    std::array<float, capacity> bpms {};
    std::array<double, capacity> times {};
    int count = 0, writeIndex = 0;
    double lastPushSeconds = -1.0;

    float stableBpm = 0.0f, pendingBpm = 0.0f;
    int pendingCount = 0;

    // Settling: since when and over how many samples the reference stayed put,
    // and whether the newest marker still waits for the tempo it moves to.
    bool held = false;
    double settleStartSeconds = 0.0;
    int settleCount = 0;
    bool amendingLastChange = false;

    std::array<Marker, markerCapacity> markers {};
    int markerCount = 0, markerWriteIndex = 0;

    juce::String message;
    double messageTimeSeconds = -1.0;
};
