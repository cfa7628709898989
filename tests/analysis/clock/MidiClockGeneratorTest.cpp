// MIDI beat clock against a simulated band: its tempo schedule (steps, slow
// drifts, stretches where the tempo is lost), the beats it plays, the block
// sizes and sample rates of the stream. The clocks are checked for spacing
// (no lost or doubled clock, none late or early), for their tempo and for the
// quarter-note clocks landing on the band's beats.
#include "analysis/clock/MidiClockGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tonlark;
using Type = MidiClockEvent::Type;

namespace
{
struct TempoPoint
{
    double seconds;
    double bpm;
};

struct Band
{
    std::vector<TempoPoint> tempo; // linear between the points, held after the last
    double firstBeatSeconds = 0.3;
    double lostFrom = -1.0, lostUntil = -1.0; // the tempo shown is lost here (the band plays on)
    bool beatsKnown = true; // false: a tempo only (taps, a typed tempo)
    double beatNoiseSeconds = 0.0; // each beat heard up to this early or late
    int offBeatEvery = 0; // every so many beats one is heard on the off-beat (0: never)

    // The beat as the detector reports it.
    double heard (const std::vector<double>& beats, size_t i) const
    {
        auto t = beats[i] + beatNoiseSeconds * std::sin (static_cast<double> (i) * 12.9898 + 0.5);

        if (offBeatEvery > 0 && i % static_cast<size_t> (offBeatEvery) == 3 && i + 1 < beats.size())
            t += 0.5 * (beats[i + 1] - beats[i]);

        return t;
    }

    double bpmAt (double t) const
    {
        if (t <= tempo.front().seconds)
            return tempo.front().bpm;

        for (size_t i = 1; i < tempo.size(); ++i)
            if (t < tempo[i].seconds)
            {
                const auto& a = tempo[i - 1];
                const auto& b = tempo[i];
                return a.bpm + (b.bpm - a.bpm) * (t - a.seconds) / (b.seconds - a.seconds);
            }

        return tempo.back().bpm;
    }

    bool isLost (double t) const { return t >= lostFrom && t < lostUntil; }

    std::vector<double> beatTimes (double seconds) const
    {
        std::vector<double> beats;
        constexpr double dt = 1.0e-5;
        double beatPhase = 0.0;
        beats.push_back (firstBeatSeconds);

        for (auto t = firstBeatSeconds; t < seconds + 2.0; t += dt)
        {
            beatPhase += bpmAt (t) / 60.0 * dt;

            if (beatPhase >= 1.0)
            {
                beatPhase -= 1.0;
                beats.push_back (t + dt - beatPhase / (bpmAt (t) / 60.0));
            }
        }

        return beats;
    }
};

struct Run
{
    std::vector<double> clockSeconds; // every clock, in order
    std::vector<MidiClockEvent::Type> others;
    std::vector<double> beats;
};

// Plays the band into a generator that runs all the time.
Run play (const Band& band, double sampleRate, const std::vector<int>& blockSizes, double seconds)
{
    Run run;
    run.beats = band.beatTimes (seconds);
    MidiClockGenerator generator;
    int64_t position = 0;
    size_t nextBeat = 0;

    for (size_t b = 0; static_cast<double> (position) / sampleRate < seconds; ++b)
    {
        const auto numSamples = blockSizes[b % blockSizes.size()];
        const auto t = static_cast<double> (position) / sampleRate;

        while (nextBeat < run.beats.size() && run.beats[nextBeat] * sampleRate < static_cast<double> (position))
            ++nextBeat;

        MidiClockGenerator::Block block;
        block.sampleRate = sampleRate;
        block.numSamples = numSamples;
        block.run = true;
        block.bpm = band.isLost (t) ? 0.0 : band.bpmAt (t);
        block.samplesToNextBeat = band.beatsKnown && ! band.isLost (t) && nextBeat < run.beats.size()
                                      ? band.heard (run.beats, nextBeat) * sampleRate - static_cast<double> (position)
                                      : -1.0;

        const auto count = generator.process (block);

        for (int i = 0; i < count; ++i)
        {
            const auto& e = generator.getEvents()[i];
            EXPECT_GE (e.sampleOffset, 0);
            EXPECT_LT (e.sampleOffset, std::max (1, numSamples));

            if (e.type == Type::clock)
                run.clockSeconds.push_back (static_cast<double> (position + e.sampleOffset) / sampleRate);
            else
                run.others.push_back (e.type);
        }

        position += numSamples;
    }

    return run;
}

double nearestBeatDistance (const std::vector<double>& beats, double t)
{
    const auto after = std::lower_bound (beats.begin(), beats.end(), t);
    auto best = std::numeric_limits<double>::max();

    if (after != beats.end())
        best = *after - t;

    if (after != beats.begin())
        best = std::min (best, t - *(after - 1));

    return best;
}

// How far t lies after (or before, below 0) the band's nearest beat.
double signedBeatOffset (const std::vector<double>& beats, double t)
{
    const auto after = std::lower_bound (beats.begin(), beats.end(), t);

    if (after == beats.end())
        return t - beats.back();

    if (after == beats.begin() || *after - t < t - *(after - 1))
        return t - *after;

    return t - *(after - 1);
}

struct Scenario
{
    std::string name;
    double sampleRate;
    std::vector<int> blockSizes;
    Band band;
    double seconds;
    double settledFrom; // the band's tempo has been steady (and shown) since a little before this
    double onTheBeatSeconds = 0.002; // how close a quarter-note clock comes to the band's beat
    bool onTheBeats = true; // false: after a tempo step the clock keeps an offset, steady within the above
};

void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }

class MidiClockAgainstABand : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (MidiClockAgainstABand, ClocksAreEvenlySpacedAtTheBandsTempoAndOnItsBeats)
{
    const auto& s = GetParam();
    const auto run = play (s.band, s.sampleRate, s.blockSizes, s.seconds);
    const auto& clocks = run.clockSeconds;

    ASSERT_EQ (run.others.size(), 1u);
    EXPECT_EQ (run.others.front(), Type::start);
    ASSERT_GT (clocks.size(), 200u);

    const auto sampleSeconds = 1.0 / s.sampleRate;

    // No clock lost or doubled, none bunched: every interval lies between
    // the clock intervals of the tempi of the second before (a new tempo is
    // glided to), give or take the small bend to the beats and the sample a
    // clock is rounded to.
    for (size_t i = 1; i < clocks.size(); ++i)
    {
        const auto t = clocks[i - 1];
        auto slowest = s.band.bpmAt (t), fastest = slowest;

        for (auto back = 0.0; back <= 1.5; back += 0.01)
        {
            slowest = std::min (slowest, s.band.bpmAt (t - back));
            fastest = std::max (fastest, s.band.bpmAt (t - back));
        }

        const auto interval = clocks[i] - clocks[i - 1];
        const auto perClock = 60.0 / MidiClockGenerator::clocksPerQuarter;
        const auto bend = MidiClockGenerator::nearPhaseBend + 0.001;
        ASSERT_GE (interval, perClock / fastest / (1.0 + bend) - 2.0 * sampleSeconds) << "clock " << i << " at " << t << " s";
        ASSERT_LE (interval, perClock / slowest / (1.0 - bend) + 2.0 * sampleSeconds) << "clock " << i << " at " << t << " s";
    }

    // Settled: the tempo within 0.1 BPM over the clocks of the last stretch,
    // jitter of a clock against its neighbours well below a millisecond, and
    // every quarter-note clock on a beat of the band.
    std::vector<double> settled;
    size_t firstSettled = 0;

    for (size_t i = 0; i < clocks.size(); ++i)
        if (clocks[i] >= s.settledFrom)
        {
            if (settled.empty())
                firstSettled = i;
            settled.push_back (clocks[i]);
        }

    ASSERT_GT (settled.size(), 48u);
    const auto span = settled.back() - settled.front();
    const auto measuredBpm = static_cast<double> (settled.size() - 1) / span * 60.0 / MidiClockGenerator::clocksPerQuarter;
    EXPECT_NEAR (measuredBpm, s.band.bpmAt (s.seconds), 0.1);

    // However the clock bends to meet the beats, no interval strays from the
    // tempo's by more than a fraction of a millisecond (a drum machine's
    // jitter budget), at slow tempi as at fast ones.
    const auto settledInterval = 60.0 / (s.band.bpmAt (s.seconds) * MidiClockGenerator::clocksPerQuarter);

    for (size_t i = 1; i < settled.size(); ++i)
        EXPECT_NEAR (settled[i] - settled[i - 1], settledInterval, MidiClockGenerator::nearIntervalBendSeconds + 2.0 * sampleSeconds);

    if (s.band.beatsKnown)
    {
        auto earliest = 1.0e9, latest = -1.0e9;

        for (size_t i = 0; i < settled.size(); ++i)
            if ((firstSettled + i) % MidiClockGenerator::clocksPerQuarter == 0)
            {
                const auto offset = signedBeatOffset (run.beats, settled[i]);
                earliest = std::min (earliest, offset);
                latest = std::max (latest, offset);

                if (s.onTheBeats)
                    EXPECT_LT (std::abs (offset), s.onTheBeatSeconds) << "quarter clock at " << settled[i] << " s";
            }

        // Locked to the beats: the quarter-note clocks keep their place
        // against them.
        EXPECT_LT (latest - earliest, 2.0 * s.onTheBeatSeconds);
    }
}

const std::vector<int> evenBlocks { 512 };
const std::vector<int> oddBlocks { 1, 97, 333, 1024, 7, 0, 2048, 61 };

INSTANTIATE_TEST_SUITE_P (
    Scenarios, MidiClockAgainstABand,
    ::testing::Values (
        Scenario { "steady120_48k", 48000.0, evenBlocks, { { { 0.0, 120.0 } } }, 12.0, 4.0 },
        Scenario { "steady97_44k1_oddBlocks", 44100.0, oddBlocks, { { { 0.0, 97.0 } } }, 12.0, 4.0 },
        Scenario { "steady174_96k_smallBlocks", 96000.0, { 64 }, { { { 0.0, 174.0 } } }, 10.0, 4.0 },
        Scenario { "steady90_192k_largeBlocks", 192000.0, { 4096 }, { { { 0.0, 90.0 } } }, 12.0, 4.0 },
        Scenario { "steady60_88k2", 88200.0, { 256, 100 }, { { { 0.0, 60.0 } } }, 20.0, 6.0 },
        Scenario { "step120to128", 48000.0, evenBlocks, { { { 0.0, 120.0 }, { 8.0, 120.0 }, { 8.001, 128.0 } } }, 24.0, 16.0, 0.002, false },
        Scenario { "step140to70_oddBlocks", 44100.0, oddBlocks, { { { 0.0, 140.0 }, { 8.0, 140.0 }, { 8.001, 70.0 } } }, 80.0, 70.0, 0.002, false },
        Scenario { "step100to150_192k", 192000.0, { 1024 }, { { { 0.0, 100.0 }, { 6.0, 100.0 }, { 6.001, 150.0 } } }, 40.0, 32.0, 0.002, false },
        Scenario { "slowDrift100to104", 48000.0, evenBlocks, { { { 0.0, 100.0 }, { 2.0, 100.0 }, { 22.0, 104.0 } } }, 32.0, 26.0 },
        Scenario { "slowDriftDown_oddBlocks", 96000.0, oddBlocks, { { { 0.0, 132.0 }, { 20.0, 126.0 } } }, 30.0, 24.0 },
        Scenario { "lostTempo", 48000.0, { 480 }, { { { 0.0, 110.0 } }, 0.3, 5.0, 12.0 }, 20.0, 14.0 },
        Scenario { "lostTempo_oddBlocks_44k1", 44100.0, oddBlocks, { { { 0.0, 125.0 } }, 0.5, 4.0, 9.0 }, 18.0, 12.0 },
        Scenario { "beatsHeardLooselyAndOnTheOffBeat", 48000.0, evenBlocks, { { { 0.0, 118.0 } }, 0.3, -1.0, -1.0, true, 0.010, 7 }, 24.0, 8.0, 0.006 },
        Scenario { "looseBeatsAfterAStep_oddBlocks", 44100.0, oddBlocks, { { { 0.0, 90.0 }, { 6.0, 90.0 }, { 6.001, 96.0 } }, 0.3, -1.0, -1.0, true, 0.008, 0 }, 30.0, 20.0, 0.006, false },
        Scenario { "tempoOnly", 48000.0, evenBlocks, { { { 0.0, 120.0 }, { 6.0, 120.0 }, { 6.001, 133.0 } }, 0.3, -1.0, -1.0, false }, 16.0, 9.0 }),
    [] (const ::testing::TestParamInfo<Scenario>& info)
    { return info.param.name; });

// While the tempo is lost the clock goes on at the last tempo shown.
TEST (MidiClockGenerator, KeepsTheLastTempoWhileNoneIsGiven)
{
    MidiClockGenerator generator;
    MidiClockGenerator::Block block;
    block.sampleRate = 48000.0;
    block.numSamples = 480;
    block.run = true;
    block.bpm = 130.0;

    for (int i = 0; i < 400; ++i)
        generator.process (block);

    int clocks = 0;

    for (const auto lost : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        block.bpm = lost;

        for (int i = 0; i < 100; ++i) // one second each
        {
            const auto count = generator.process (block);

            for (int e = 0; e < count; ++e)
                clocks += generator.getEvents()[e].type == Type::clock ? 1 : 0;
        }
    }

    EXPECT_NEAR (generator.getCurrentBpm(), 130.0, 1.0e-6);
    EXPECT_NEAR (clocks, 4 * 130.0 / 60.0 * 24.0, 1.0);
}

struct Collected
{
    std::vector<MidiClockEvent> events;
    std::vector<int64_t> at; // absolute sample of each
};

void collect (MidiClockGenerator& generator, const MidiClockGenerator::Block& block, int64_t& position, Collected& into)
{
    const auto count = generator.process (block);

    for (int i = 0; i < count; ++i)
    {
        into.events.push_back (generator.getEvents()[i]);
        into.at.push_back (position + generator.getEvents()[i].sampleOffset);
    }

    position += block.numSamples;
}

// Start, then the first clock on the next beat; Stop when the clock is no
// longer wanted, and nothing after it; nothing at all before a tempo is known.
TEST (MidiClockGenerator, StartsOnTheNextBeatAndStops)
{
    MidiClockGenerator generator;
    MidiClockGenerator::Block block;
    block.sampleRate = 48000.0;
    block.numSamples = 256;
    block.run = true;

    Collected got;
    int64_t position = 0;
    collect (generator, block, position, got); // no tempo yet
    EXPECT_TRUE (got.events.empty());
    EXPECT_FALSE (generator.isRunning());

    block.bpm = 120.0;
    block.samplesToNextBeat = 10000.0; // from this block's start
    const auto beatAt = position + 10000;
    collect (generator, block, position, got);
    block.samplesToNextBeat = -1.0;

    for (int i = 0; i < 200; ++i)
        collect (generator, block, position, got);

    ASSERT_GE (got.events.size(), 2u);
    EXPECT_EQ (got.events[0].type, Type::start);
    EXPECT_EQ (got.events[1].type, Type::clock);
    EXPECT_NEAR (static_cast<double> (got.at[1]), static_cast<double> (beatAt), 1.0);

    block.run = false;
    const auto before = got.events.size();
    collect (generator, block, position, got);
    ASSERT_EQ (got.events.size(), before + 1);
    EXPECT_EQ (got.events.back().type, Type::stop);

    for (int i = 0; i < 50; ++i)
        collect (generator, block, position, got);

    EXPECT_EQ (got.events.size(), before + 1);
    EXPECT_FALSE (generator.isRunning());
}

// A listener that comes in while the clock runs (a port connected later) is
// told where the song is: song position and Continue on a sixteenth, then the
// clocks; the count went on meanwhile.
TEST (MidiClockGenerator, ALateListenerGetsTheSongPositionAndContinue)
{
    MidiClockGenerator generator;
    MidiClockGenerator::Block block;
    block.sampleRate = 44100.0;
    block.numSamples = 333;
    block.run = true;
    block.bpm = 100.0;
    block.heard = false;

    Collected got;
    int64_t position = 0;

    for (int i = 0; i < 300; ++i)
        collect (generator, block, position, got);

    EXPECT_TRUE (got.events.empty());
    const auto counted = generator.getClockCount();
    EXPECT_NEAR (static_cast<double> (counted), 300.0 * 333.0 / 44100.0 * 100.0 / 60.0 * 24.0, 2.0);

    block.heard = true;

    for (int i = 0; i < 40; ++i)
        collect (generator, block, position, got);

    ASSERT_GE (got.events.size(), 3u);
    EXPECT_EQ (got.events[0].type, Type::songPosition);
    EXPECT_EQ (got.events[1].type, Type::continuePlaying);
    EXPECT_EQ (got.events[2].type, Type::clock);
    EXPECT_EQ (got.at[0], got.at[2]);

    // The position is the sixteenth the next clock begins, at or after where
    // the count had reached.
    const auto sixteenth = static_cast<int64_t> (got.events[0].songPositionSixteenths);
    EXPECT_GE (sixteenth * 6, counted);
    EXPECT_LT (sixteenth * 6, counted + 12);

    for (size_t i = 3; i < got.events.size(); ++i)
        EXPECT_EQ (got.events[i].type, Type::clock);

    uint8_t bytes[3] {};
    ASSERT_EQ (got.events[0].toBytes (bytes), 3);
    EXPECT_EQ (bytes[0], 0xf2);
    EXPECT_EQ (bytes[1] | (bytes[2] << 7), static_cast<int> (sixteenth));
    EXPECT_EQ (got.events[2].toBytes (bytes), 1);
    EXPECT_EQ (bytes[0], 0xf8);
}

// Blocks that cannot be timed give nothing and leave the clock as it was.
TEST (MidiClockGenerator, UnusableBlocksAreSkipped)
{
    MidiClockGenerator generator;
    MidiClockGenerator::Block block;
    block.numSamples = 512;
    block.run = true;
    block.bpm = 120.0;

    for (const auto rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        block.sampleRate = rate;
        EXPECT_EQ (generator.process (block), 0);
        EXPECT_FALSE (generator.isRunning());
    }

    block.sampleRate = 48000.0;
    block.numSamples = -5;
    EXPECT_EQ (generator.process (block), 0);
}

// One huge block at a fast tempo: every clock of it is sent, in order.
TEST (MidiClockGenerator, AHugeBlockCarriesAllItsClocks)
{
    MidiClockGenerator generator;
    MidiClockGenerator::Block block;
    block.sampleRate = 44100.0;
    block.numSamples = 65536;
    block.run = true;
    block.bpm = 300.0;

    const auto count = generator.process (block);
    ASSERT_GT (count, 1);
    EXPECT_NEAR (count - 1, 65536.0 / 44100.0 * 300.0 / 60.0 * 24.0, 1.0);

    for (int i = 2; i < count; ++i)
        EXPECT_GT (generator.getEvents()[i].sampleOffset, generator.getEvents()[i - 1].sampleOffset);
}
} // namespace
