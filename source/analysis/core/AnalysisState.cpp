/*
 * Turns a detection status into fixed display text, and stops the build if the state record gains
 * a member that a plain byte copy cannot carry.
 */
#include "analysis/core/AnalysisState.h"

#include <type_traits>

namespace tonlark
{

static_assert (std::is_trivially_copyable_v<AnalysisState>,
               "snapshots are copied byte-wise between threads");

const char* getAudioTempoDetectStatusText (AudioTempoDetectStatus status) noexcept
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // status added without its text.
    switch (status)
    {
        case AudioTempoDetectStatus::Idle:
        case AudioTempoDetectStatus::WaitingForPlayback:
            return "Waiting";
        case AudioTempoDetectStatus::WaitingForAudio:
            return "Waiting for Audio";
        case AudioTempoDetectStatus::Evaluating:
            return "Evaluating";
        case AudioTempoDetectStatus::Listening:
            return "Listening";
        case AudioTempoDetectStatus::Tracking:
            return "Tracking";
        case AudioTempoDetectStatus::MusicStopped:
            return "Music Stopped";
    }

    // A value from a newer or damaged snapshot: say nothing runs.
    return "Idle";
}

} // namespace tonlark
