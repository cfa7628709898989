// Where the beat falls in the onset history: the comb over kick and snare,
// not over the hi-hat or the last loud note.
#include "analysis/tempo/TempoBeatPhase.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using tonlark::TempoBeatPhase;

namespace
{
constexpr int capacity = 512;
constexpr double periodFrames = 43.0; // about 120 BPM at the reference hop

struct Hit
{
    double sixteenth;
    float strength;
};

// A ring of onset values holding a bar pattern; the newest frame lies
// `newestAfterBeat` frames after a beat.
struct Ring
{
    std::array<float, capacity> values {};
    int writeIndex = 0;

    Ring (const std::vector<Hit>& bar, double newestAfterBeat, int fill = capacity)
    {
        // Frame f (0 = oldest) of `fill`; the newest is fill - 1.
        const auto firstBeat = std::fmod (fill - 1 - newestAfterBeat, 4.0 * periodFrames);

        for (double barStart = firstBeat - 4.0 * periodFrames * 8; barStart < fill; barStart += 4.0 * periodFrames)
            for (const auto& hit : bar)
            {
                const auto frame = static_cast<int> (std::lround (barStart + hit.sixteenth * periodFrames / 4.0));

                if (frame >= 0 && frame < fill)
                    values[static_cast<size_t> (frame)] = std::max (values[static_cast<size_t> (frame)], hit.strength);
            }

        writeIndex = fill % capacity;
    }

    TempoBeatPhase::Phase find (int fill = capacity) const
    {
        return TempoBeatPhase::find (values.data(), capacity, fill, writeIndex, periodFrames);
    }
};

// Kick on 1 and 3, snare on 2 and 4, hi-hat on the eighths.
const std::vector<Hit> rock { { 0, 1.0f }, { 4, 0.9f }, { 8, 1.0f }, { 12, 0.9f }, { 2, 0.4f }, { 6, 0.4f }, { 10, 0.4f }, { 14, 0.4f } };

// Syncopated kicks (on the a of 1 and the and of 2), snare on the backbeat,
// sixteenth hats with accents on the eighths.
const std::vector<Hit> funk { { 0, 1.0f }, { 3, 0.8f }, { 6, 0.8f }, { 10, 0.7f }, { 4, 0.9f }, { 12, 0.9f }, { 2, 0.45f }, { 8, 0.45f }, { 14, 0.45f }, { 1, 0.2f }, { 5, 0.2f }, { 7, 0.2f }, { 9, 0.2f }, { 11, 0.2f }, { 13, 0.2f }, { 15, 0.2f } };

double distanceInFrames (double a, double b)
{
    const auto d = std::fmod (std::abs (a - b), periodFrames);
    return std::min (d, periodFrames - d);
}
} // namespace

TEST (TempoBeatPhase, FindsTheBeatOfTheGroove)
{
    struct Case
    {
        const char* name;
        const std::vector<Hit>* bar;
        double newestAfterBeat;
    };

    const Case cases[] {
        { "rock, newest frame on a beat", &rock, 0.0 },
        { "rock, newest frame just before the and", &rock, 20.0 },
        { "rock, newest frame late in the beat", &rock, 40.0 },
        { "funk, newest frame on a beat", &funk, 0.0 },
        { "funk, newest frame on a syncopated kick", &funk, 32.0 },
    };

    for (const auto& c : cases)
    {
        const Ring ring (*c.bar, c.newestAfterBeat);
        const auto phase = ring.find();
        ASSERT_TRUE (phase.valid) << c.name;
        EXPECT_LE (distanceInFrames (phase.framesBeforeNewest, c.newestAfterBeat), 1.0) << c.name << ": " << phase.framesBeforeNewest;
        EXPECT_GT (phase.contrast, 1.3f) << c.name;
    }
}

TEST (TempoBeatPhase, OneLoudNoteOffTheBeatDoesNotMoveIt)
{
    // The newest beat lies 10 frames before the newest frame; a crash on the
    // and before it, twice as loud as anything else.
    Ring ring (rock, 10.0);
    const auto newestBeat = capacity - 1 - 10;
    ring.values[static_cast<size_t> (newestBeat - 43 + 22)] = 2.0f;
    const auto phase = ring.find();
    ASSERT_TRUE (phase.valid);
    EXPECT_LE (distanceInFrames (phase.framesBeforeNewest, 10.0), 1.0) << phase.framesBeforeNewest;
}

TEST (TempoBeatPhase, EvenOnsetsOrTooLittleHistoryGiveNoClearPhase)
{
    std::array<float, capacity> even {};
    even.fill (0.5f);
    const auto flat = TempoBeatPhase::find (even.data(), capacity, capacity, 0, periodFrames);
    ASSERT_TRUE (flat.valid);
    EXPECT_NEAR (flat.contrast, 1.0f, 0.01f);

    const Ring ring (rock, 0.0, 100);
    EXPECT_FALSE (ring.find (100).valid); // fewer than three beats
    EXPECT_FALSE (TempoBeatPhase::find (nullptr, capacity, capacity, 0, periodFrames).valid);
    EXPECT_FALSE (TempoBeatPhase::find (even.data(), capacity, capacity, 0, 0.0).valid);
}
