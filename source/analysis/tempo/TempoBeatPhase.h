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
        // What the onsets on the beat are like: their mean strength times their
        // mean breadth (the share of the spectrum that rose), when a ring of
        // breadths beside the onsets is given. A drum hit is strong and broad;
        // the periodic ripple of a held sound is faint or narrow.
        float beatEvidence = 0.0f;
    };

    // breadths: a ring laid out like `ring` (the same capacity and indices), or nullptr.
    static Phase find (const float* ring, int capacity, int fill, int writeIndex, double periodFrames,
                       const float* breadths = nullptr) noexcept;
};

} // namespace tonlark
