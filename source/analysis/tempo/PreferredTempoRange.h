#pragma once

namespace tonlark
{

// The band of tempi a player wants the tempo read in. A rhythm supports
// several readings a simple ratio apart (half, two thirds, the beat, three
// halves, double ...); with a band, the reading is the one inside it, so a
// drum-and-bass player can ask for 174 where the usual choice is 87.
// Automatic (no band) leaves the choice to the detector's own rule.
struct PreferredTempoRange
{
    static constexpr double lowestBpm = 30.0;
    static constexpr double highestBpm = 300.0;

    double minBpm = 0.0; // both 0: automatic
    double maxBpm = 0.0;

    bool isAutomatic() const noexcept { return ! (minBpm > 0.0 && maxBpm > minBpm); }

    // A band from two numbers as anyone may give them. Either one not above 0
    // (or not a number) means automatic; otherwise both are clamped to
    // lowestBpm..highestBpm and put in order, and a band that has no width
    // left (both ends clamped onto the same limit, or given equal) is
    // automatic too. Whole numbers stay whole.
    static PreferredTempoRange fromBpm (double a, double b) noexcept;

    bool operator== (const PreferredTempoRange& o) const noexcept { return minBpm == o.minBpm && maxBpm == o.maxBpm; }
    bool operator!= (const PreferredTempoRange& o) const noexcept { return ! operator== (o); }
};

} // namespace tonlark
