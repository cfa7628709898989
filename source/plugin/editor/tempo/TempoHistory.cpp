#include "plugin/editor/tempo/TempoHistory.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

namespace
{
// Close enough to count as the same tempo: a small drift, not a change.
bool isWithinDrift (float bpm, float reference) noexcept
{
    const auto d = std::abs (bpm - reference);
    return d < 1.2f || d / std::max (reference, 1.0f) < 0.012f;
}

// Half or double the tempo is the detector changing its mind about the
// meter, not the music changing its tempo.
bool isOctaveOf (float bpm, float reference) noexcept
{
    return std::abs (bpm / std::max (0.5f * reference, 1.0f) - 1.0f) < 0.035f
           || std::abs (bpm / std::max (2.0f * reference, 1.0f) - 1.0f) < 0.035f;
}

juce::String formatChangeMessage (float fromBpm, float toBpm)
{
    return "Tempo Change: " + juce::String (fromBpm, 1) + " -> " + juce::String (toBpm, 1) + " BPM";
}
} // namespace

void TempoHistory::updateChangeDetection (float c, double seconds)
{
    if (! (c > 0.0f))
        return;

    if (! held)
    {
        settle (c, seconds);
        return;
    }

    const auto e = stableBpm;
    const auto clearCandidate = [this]
    {
        pendingBpm = 0.0f;
        pendingCount = 0;
    };

    if (isOctaveOf (c, e))
    {
        clearCandidate();
        return;
    }

    if (isWithinDrift (c, e))
    {
        stableBpm = e + 0.04f * (c - e);
        clearCandidate();
        return;
    }

    if (pendingBpm <= 0.0f || std::abs (pendingBpm - c) > 0.8f)
    {
        pendingBpm = c;
        pendingCount = 1;
        return;
    }

    pendingBpm += (c - pendingBpm) * 0.25f;

    if (pendingCount++ < 3)
        return;

    // The fourth sample in a row that agrees: the tempo has changed.
    confirmChange (seconds);
}

void TempoHistory::confirmChange (double seconds)
{
    const auto from = stableBpm;
    stableBpm = pendingBpm;
    pendingBpm = 0.0f;
    pendingCount = 0;
    message = formatChangeMessage (from, stableBpm);
    messageTimeSeconds = seconds;
    addMarker (from, stableBpm, seconds);

    // The new tempo has yet to settle; until it has, it is the same change.
    held = false;
    settleStartSeconds = seconds;
    settleCount = 1;
    amendingLastChange = true;
}

// Until a tempo has been held the reference follows the samples: a reading
// that leaves the drift band starts the settling over from it.
void TempoHistory::settle (float c, double seconds)
{
    if (stableBpm <= 0.0f || ! isWithinDrift (c, stableBpm))
    {
        stableBpm = c;
        settleStartSeconds = seconds;
        settleCount = 1;
        return;
    }

    ++settleCount;
    stableBpm += (c - stableBpm) / static_cast<float> (settleCount);

    if (settleCount < holdSamples || seconds - settleStartSeconds < holdSeconds)
        return;

    held = true;

    if (! std::exchange (amendingLastChange, false) || markerCount == 0)
        return;

    // The change was announced as soon as it was certain; now the message
    // and marker tell where it led (unless it led back where it came from,
    // or to half or double the tempo announced: the detector's mind about
    // the meter, not the music).
    auto& last = markers[(size_t) ((markerWriteIndex + markerCapacity - 1) % markerCapacity)];

    if (! isWithinDrift (stableBpm, last.fromBpm) && ! isOctaveOf (stableBpm, last.toBpm))
    {
        last.toBpm = stableBpm;
        message = formatChangeMessage (last.fromBpm, stableBpm);
    }
}

void TempoHistory::addMarker (float fromBpm, float toBpm, double seconds) noexcept
{
    markers[(size_t) markerWriteIndex] = { seconds, fromBpm, toBpm };
    markerWriteIndex = (markerWriteIndex + 1) % markerCapacity;
    markerCount = std::min (markerCount + 1, markerCapacity);
}
