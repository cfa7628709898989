#pragma once

#include <array>

namespace tonlark
{

// The tempo the detector reports, steadied over its recent estimates.
//
// Each valid estimate's beat interval goes into a ring of nine; the reading is
// the median of those. A small change is followed at once; a jump (more than
// 12 %) is believed at once only from a confident estimate, else after it has
// been seen four times in a row, and each refused jump costs a little
// confidence.
//
// An estimate at twice or half the reading (or at three halves or two
// thirds of it, the dotted relation of a syncopated rhythm) is the same
// pulse read at another metrical level: it is counted at the reading's level
// (so the reading keeps following the tempo) and as a vote for that level. The reading moves to it only when the votes outweigh
// the estimates at its own level for longer the longer the tempo has been
// read, up to a few seconds: a level chosen once does not flicker with every
// bar that leans the other way, nor flick back after a move.
class TempoReading
{
public:
    static constexpr int intervalRingSize = 9;
    // Estimates come every four hops of about 11.6 ms: 64 are about 3 s.
    static constexpr int maxVotesForOtherLevel = 64;
    static constexpr int minVotesForOtherLevel = 3;
    // A new tempo starts at this share of its estimate's confidence.
    static constexpr float newTempoTrust = 0.7f;

    struct Update
    {
        bool taken = false; // the reading follows the estimate
        bool newTempo = false; // a first tempo or a jump: the beat grid starts over
    };

    Update update (double beatIntervalSeconds, float estimateConfidence) noexcept;
    void reset() noexcept;

    float getBpm() const noexcept { return bpm; }
    // The estimates' confidence, less the doubt about the level: votes for
    // another level count against it by how near they are to moving it.
    float getConfidence() const noexcept;

    void pushTempoCandidateInterval (double seconds) noexcept;
    float getTempoMedianBpm() const noexcept;

private:
    double getLevelOfReading (double beatIntervalSeconds) const noexcept;
    void moveToLevel (double factor) noexcept;
    int getVotesNeeded() const noexcept;

    std::array<double, intervalRingSize> intervalRing {};
    int intervalWriteIndex = 0;
    int intervalFill = 0;

    float bpm = 0.0f;
    float confidence = 0.0f;
    float pendingBpm = 0.0f;
    int pendingCount = 0;

    int estimatesSinceTempo = 0; // how long the reading has held this tempo, at whichever level
    double otherLevelFactor = 1.0; // 2: the votes are for an interval twice the reading's
    int otherLevelVotes = 0;
};

} // namespace tonlark
