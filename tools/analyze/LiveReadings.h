#pragma once

#include "analysis/core/AnalysisState.h"

#include <optional>
#include <vector>

namespace tonlark::analyze
{

// What the tempo card shows at one moment while Live listens to a file.
struct LiveReading
{
    double seconds = 0.0;
    std::optional<double> bpm; // the big display's tempo; none while it shows "-- BPM"
    AudioTempoDetectStatus status = AudioTempoDetectStatus::Idle;
    double confidence = 0.0; // of the tempo shown, 0 without one
};

// Follows the engine block by block and keeps a reading every `interval`
// seconds of audio: the tempo the card's big display would show (the
// displayed-tempo rule without the user's own actions, which a file has
// none of), its status and confidence, as the newest block that ended by
// then left them.
class LiveReadingRecorder
{
public:
    static constexpr double defaultIntervalSeconds = 0.1;

    explicit LiveReadingRecorder (double intervalSeconds = defaultIntervalSeconds) noexcept;

    void follow (double blockEndSeconds, const AudioTempoDetectResult& detect);
    const std::vector<LiveReading>& getReadings() const noexcept { return readings; }

    // What the card shows of a result, at a moment.
    static LiveReading makeReading (double seconds, const AudioTempoDetectResult& detect) noexcept;

private:
    double interval;
    long long nextStep = 1;
    AudioTempoDetectResult previous {};
    std::vector<LiveReading> readings;
};

} // namespace tonlark::analyze
