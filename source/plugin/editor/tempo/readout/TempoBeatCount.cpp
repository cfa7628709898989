#include "plugin/editor/tempo/readout/TempoBeatCount.h"

#include "plugin/editor/tempo/DisplayedTempo.h"

#include <algorithm>

void TempoBeatCount::update (const tonlark::AudioTempoDetectResult& audio, double nowSeconds) noexcept
{
    using Status = tonlark::AudioTempoDetectStatus;
    // A tempo held from music that stopped is not counted on: the count
    // stays with it, and the new music's own tempo starts a new count.
    const auto listening = (audio.status == Status::Listening || audio.status == Status::Tracking) && ! audio.tempoHeld;
    const auto accepted = std::max (0, static_cast<int> (audio.acceptedBeatCount));

    // A new listening period (a start, a resume after silence or after the
    // host stopped) counts from zero; so does a count the engine restarted.
    if ((listening && ! wasListening) || (accepted < lastAccepted && ! audio.tempoHeld))
        beats = 0.0;

    if (listening && lastSeconds >= 0.0)
    {
        const auto bpm = static_cast<double> (DisplayedTempo::getBaseTempoBpm (audio.result));
        const auto step = std::clamp (nowSeconds - lastSeconds, 0.0, maximumStepSeconds);

        if (bpm > 0.0)
            beats += step * bpm / 60.0;
    }

    // Stopped or waiting, the count stays as it was (the last tempo stays too).
    if (listening || accepted < lastAccepted)
        beats = std::max (beats, static_cast<double> (accepted));

    wasListening = listening;
    lastAccepted = accepted;
    lastSeconds = nowSeconds;
}

void TempoBeatCount::reset() noexcept
{
    *this = {};
}
