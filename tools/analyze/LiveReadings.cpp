#include "LiveReadings.h"

#include "plugin/editor/tempo/DisplayedTempo.h"

#include <algorithm>

namespace tonlark::analyze
{

LiveReadingRecorder::LiveReadingRecorder (double intervalSeconds) noexcept
    : interval (std::max (intervalSeconds, 0.001))
{
}

LiveReading LiveReadingRecorder::makeReading (double seconds, const AudioTempoDetectResult& detect) noexcept
{
    LiveReading reading;
    reading.seconds = seconds;
    reading.status = detect.status;

    // A file has no lock, alternate or half/double: the tempo as detected.
    if (const auto shown = DisplayedTempo::getDisplayedTempoBpm (detect.result, DisplayedTempo::Settings {}); shown > 0.0f)
    {
        reading.bpm = shown;
        reading.confidence = std::clamp (static_cast<double> (detect.result.confidence), 0.0, 1.0);
    }

    return reading;
}

void LiveReadingRecorder::follow (double blockEndSeconds, const AudioTempoDetectResult& detect)
{
    // Steps counted in whole numbers, so a reading falls on every tenth of a
    // second however long the file runs. A step inside this block still
    // shows what the block before it left.
    constexpr double sameMoment = 1.0e-9;

    for (auto step = static_cast<double> (nextStep) * interval; step <= blockEndSeconds + sameMoment;
         step = static_cast<double> (++nextStep) * interval)
        readings.push_back (makeReading (step, step >= blockEndSeconds - sameMoment ? detect : previous));

    previous = detect;
}

} // namespace tonlark::analyze
