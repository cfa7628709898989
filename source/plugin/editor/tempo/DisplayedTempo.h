#pragma once

#include "analysis/core/AnalysisState.h"

#include <juce_core/juce_core.h>

// The one tempo the tempo card shows, previews and copies: a lock wins; then,
// following the audio, a selected alternate or an adopted half/double; else
// the base tempo of the active source, and taps presented as the notes they
// stand for (divided by the subdivision) and, with quantising on, rounded to
// the chosen step. Window-free.
namespace DisplayedTempo
{
// Quarter, eighth and sixteenth notes; anything else counts as quarters.
int getSubdivisionDivisor (int subdivision) noexcept;

// 1, 0.5 and 0.1 BPM, and the resolution button's text for each.
float getQuantizeStep (int resolution) noexcept;
juce::String getQuantizeResolutionText (int resolution);

// The active result's rolling average when there is one, else its tempo.
float getBaseTempoBpm (const tonlark::TempoResult& active) noexcept;

struct Settings
{
    bool audioSource = true; // Analyze or Live: audio tempi are shown as they are
    int subdivision = 0;
    bool quantize = false;
    int resolution = 0;
    bool locked = false;
    float lockedBpm = 0.0f;
    float alternateBpm = 0.0f; // the alternate the Alt button selected (audio only; 0: none)
    float adoptedBpm = 0.0f; // the tempo a Half or Double click gave (audio only; 0: none)
};

// A raw tempo as the card presents it (0 for none).
float present (float bpm, const Settings&) noexcept;

// What the card shows for the active result.
float getDisplayedTempoBpm (const tonlark::TempoResult& active, const Settings&) noexcept;
} // namespace DisplayedTempo
