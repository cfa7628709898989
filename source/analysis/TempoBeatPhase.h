#pragma once

namespace tonlark
{

// Where the beat falls, from the rhythm of the last few seconds.
//
// Laid over the onset history at the beat period, the comb of beat positions
// that gathers the most onset strength is the beat: in a backbeat groove the
// kick and the snare, not the hi-hat between them or the one loud ghost note
// that happened last. Recent beats weigh more, so a tempo that drifts a
// little still lands. Works in place on the detector's ring of onset values
// and allocates nothing (the audio thread calls it).
class TempoBeatPhase
{
public:
    struct Phase
    {
        bool valid = false;
        double framesBeforeNewest = 0.0; // the newest beat position, in frames before the newest frame
        float contrast = 0.0f; // the best comb's strength over the mean of all combs; 1 means no preference
    };

    static Phase find (const float* ring, int capacity, int fill, int writeIndex, double periodFrames) noexcept;
};

} // namespace tonlark
