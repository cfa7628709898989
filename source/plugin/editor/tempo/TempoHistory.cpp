/*
 * Keeps tempo samples and change markers in two rings and runs each stored sample through a change
 * detector. Samples that push rejects never reach the detector, so its count of agreeing samples
 * is also a measure of time. A candidate tempo has to hold before it replaces the stable one.
 */
#include "plugin/editor/tempo/TempoHistory.h"

#include <cmath>

bool TempoHistory::push (float bpm, double now)
{
    if (! (bpm > 0.0f))
        return false;

    const auto sinceLast = now - lastPushSeconds;

    if (lastPushSeconds > 0.0 && sinceLast < 0.5)
        return false;

    if (count > 0)
    {
        // Adding capacity before the 1 is taken off keeps the index from going negative: with
        // writeIndex 0 the newest slot is 239.
        const auto newest = bpms[(size_t) ((writeIndex + capacity - 1) % capacity)];

        if (newest > 0.0f && std::abs (newest - bpm) < 0.01f && sinceLast < 1.5)
            return false;
    }

    bpms[(size_t) writeIndex] = bpm;
    times[(size_t) writeIndex] = now;
    writeIndex = (writeIndex + 1) % capacity;
    count = std::min (count + 1, capacity);
    lastPushSeconds = now;
    updateChangeDetection (bpm, now);
    return true;
}

void TempoHistory::clear()
{
    *this = TempoHistory();
}

bool TempoHistory::getPoint (int index, float& bpm, double& seconds) const noexcept
{
    if (index < 0 || index >= count)
        return false;

    // A full ring's next slot to overwrite holds its oldest sample; before that the oldest is in
    // slot 0.
    const auto oldest = count == capacity ? writeIndex : 0;
    const auto slot = (size_t) ((oldest + index) % capacity);
    bpm = bpms[slot];
    seconds = times[slot];
    return bpm > 0.0f;
}

TempoHistory::Marker TempoHistory::getMarker (int index) const noexcept
{
    if (index < 0 || index >= markerCount)
        return {};

    const auto oldest = markerCount == markerCapacity ? markerWriteIndex : 0;
    return markers[(size_t) ((oldest + index) % markerCapacity)];
}

bool TempoHistory::isMessageActive (double now) const noexcept
{
    return message.isNotEmpty() && messageTimeSeconds > 0.0 && now - messageTimeSeconds < messageSeconds;
}

void TempoHistory::updateChangeDetection (float c, double seconds)
{
    if (! (c > 0.0f))
        return;

    const auto e = stableBpm;
    const auto clearCandidate = [this]
    {
        pendingBpm = 0.0f;
        pendingCount = 0;
    };

    if (e <= 0.0f)
    {
        stableBpm = c;
        clearCandidate();
        return;
    }

    // Half or double the tempo is the detector changing its mind about the
    // meter, not the music changing its tempo.
    if (std::abs (c / std::max (0.5f * e, 1.0f) - 1.0f) < 0.035f || std::abs (c / std::max (2.0f * e, 1.0f) - 1.0f) < 0.035f)
    {
        // An octave reading also ends a candidate's run. With 120 stable, 61 is within 3.5 % of 60
        // and leaves the stable tempo alone.
        clearCandidate();
        return;
    }

    const auto d = c - e;

    // Below 100 BPM the fixed 1.2 is the wider limit, above it the 1.2 %: at 150 a move of just
    // under 1.8 is still drift.
    if (std::abs (d) < 1.2f || std::abs (d) / std::max (e, 1.0f) < 0.012f)
    {
        stableBpm = e + 0.04f * d;
        clearCandidate();
        return;
    }

    if (pendingBpm <= 0.0f || std::abs (pendingBpm - c) > 0.8f)
    {
        pendingBpm = c;
        pendingCount = 1;
        return;
    }

    // The candidate moves a quarter of the way to each agreeing sample, so one outlier weighs less
    // in the new tempo.
    pendingBpm += (c - pendingBpm) * 0.25f;

    // The count is compared before it goes up: samples two and three see 1 and 2 and return, the
    // fourth sees 3.
    if (pendingCount++ < 3)
        return;

    // The fourth sample in a row that agrees: the tempo has changed.
    const auto from = stableBpm;
    stableBpm = pendingBpm;
    clearCandidate();
    message = "Tempo Change: " + juce::String (from, 1) + " -> " + juce::String (stableBpm, 1) + " BPM";
    messageTimeSeconds = seconds;
    addMarker (from, stableBpm, seconds);
}

void TempoHistory::addMarker (float fromBpm, float toBpm, double seconds) noexcept
{
    markers[(size_t) markerWriteIndex] = { seconds, fromBpm, toBpm };
    markerWriteIndex = (markerWriteIndex + 1) % markerCapacity;
    markerCount = std::min (markerCount + 1, markerCapacity);
}
