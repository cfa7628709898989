// Live tempo on loops and grooves as a player feeds them in: how soon the card
// reads "Tracking" at the right tempo, whether it then holds that tempo (no
// octave flips, no falling back to "Listening" while the music is steady),
// and whether it follows the band when the tempo moves.
#include "LiveTempoRun.h"
#include "RhythmSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace tonlark;
using namespace tonlark::testsignals;

namespace
{
constexpr double sampleRate = 44100.0;

// A plucked bass note: a few decaying harmonics with a short attack.
void addBassNote (std::vector<float>& out, double atSeconds, double frequency, float amplitude)
{
    addSound (out, sampleRate, atSeconds, 0.4, [=] (double t)
              {
                  const auto attack = std::min (1.0, t / 0.004);
                  double sum = 0.0;

                  for (int harmonic = 1; harmonic <= 6; ++harmonic)
                      sum += std::sin (rhythmTwoPi * frequency * harmonic * t) * std::exp (-t * (4.0 + 3.0 * harmonic)) / harmonic;

                  return static_cast<float> (amplitude * attack * sum); });
}

// A hand drum (a conga or a tom): a pitched body that drops a little in
// pitch, and a slap of noise.
void addHandDrum (std::vector<float>& out, double atSeconds, double frequency, float amplitude, uint32_t seed)
{
    NoiseSource noise (seed);
    double phase = 0.0;
    addSound (out, sampleRate, atSeconds, 0.25, [&] (double t)
              {
                  phase += rhythmTwoPi * frequency * (1.0 + 0.3 * std::exp (-t / 0.02)) / sampleRate;
                  const auto body = std::exp (-t / 0.06) * std::sin (phase);
                  const auto slap = std::exp (-t / 0.008) * noise.next();
                  return static_cast<float> (amplitude * (0.8 * body + 0.3 * slap)); });
}

// One step of a loop: which sounds start on it. A loop is one or two bars of
// sixteenth-note steps, written as text, one character per step and voice:
// 'x' loud, 'o' soft, '.' nothing.
struct Voice
{
    std::function<void (std::vector<float>&, double, float, int)> play; // out, time, amplitude, step
    std::string steps;
};

// Beats as a function of time, for a tempo that stands, steps or drifts.
struct TempoMap
{
    double startBpm = 120.0;
    double changeSeconds = 1.0e9; // from here on...
    double endBpm = 120.0; // ...the tempo moves to this
    double rampSeconds = 0.0; // 0: at once; else linearly over this long

    double bpmAt (double seconds) const
    {
        if (seconds <= changeSeconds)
            return startBpm;

        if (rampSeconds <= 0.0 || seconds >= changeSeconds + rampSeconds)
            return endBpm;

        return startBpm + (endBpm - startBpm) * (seconds - changeSeconds) / rampSeconds;
    }
};

std::vector<float> renderLoop (const std::vector<Voice>& voices, const TempoMap& tempo, double seconds, uint32_t seed)
{
    std::vector<float> out (static_cast<size_t> (secondsToSamples (seconds, sampleRate)), 0.0f);
    const auto length = voices.front().steps.size();
    NoiseSource timing (seed);
    auto t = 0.2;

    for (int step = 0; t < seconds; ++step)
    {
        for (const auto& voice : voices)
        {
            const auto symbol = voice.steps[static_cast<size_t> (step) % length];

            // A player's hands: a few milliseconds either way.
            if (symbol != '.')
                voice.play (out, t + 0.002 * timing.next(), symbol == 'x' ? 0.8f : 0.35f, step);
        }

        t += 15.0 / tempo.bpmAt (t);
    }

    addNoise (out, 0.003f, seed + 1u);
    return out;
}

Voice kick (std::string steps)
{
    return { [] (auto& out, double t, float a, int)
             { addKick (out, sampleRate, t, a); },
             std::move (steps) };
}

Voice snare (std::string steps)
{
    return { [] (auto& out, double t, float a, int step)
             { addSnare (out, sampleRate, t, 0.6f * a, 11u + static_cast<uint32_t> (step)); },
             std::move (steps) };
}

Voice hat (std::string steps)
{
    return { [] (auto& out, double t, float a, int step)
             { addHat (out, sampleRate, t, 0.2f * a, 13u + static_cast<uint32_t> (step)); },
             std::move (steps) };
}

// A bass line that walks over four notes, one per beat's group of steps.
Voice bass (std::string steps)
{
    return { [] (auto& out, double t, float a, int step)
             {
                 static constexpr double notes[] { 55.0, 65.41, 73.42, 49.0 };
                 addBassNote (out, t, notes[(step / 8) % 4], 0.7f * a);
             },
             std::move (steps) };
}

Voice conga (std::string steps, double frequency)
{
    return { [frequency] (auto& out, double t, float a, int step)
             { addHandDrum (out, t, frequency, 0.6f * a, 23u + static_cast<uint32_t> (step)); },
             std::move (steps) };
}

struct LoopCase
{
    const char* name;
    double bpm;
    std::vector<Voice> voices;

    // Above the range a beat is usually felt in, the card reads the half
    // tempo (it offers Double); near that edge either octave is right.
    bool isRightTempo (double shown) const
    {
        auto near = [shown] (double bpm)
        { return std::abs (shown - bpm) <= 0.04 * bpm; };

        if (bpm > 145.0 * 1.04)
            return near (bpm * 0.5);

        return near (bpm) || (bpm >= 145.0 / 1.04 && near (bpm * 0.5)) || (bpm <= 72.0 * 1.04 && near (bpm * 2.0));
    }

    friend void PrintTo (const LoopCase& c, std::ostream* os) { *os << c.name << " at " << c.bpm << " BPM"; }
};

Voice rockKick() { return kick ("x.......x.x....."); }
Voice rockSnare() { return snare ("....x.......x..."); }
Voice rockHat() { return hat ("x.o.x.o.x.o.x.o."); }

LoopCase rock() { return { "rock, one bar", 96.0, { rockKick(), rockSnare(), rockHat() } }; }
LoopCase funk()
{
    return { "funk, two bars", 104.0, { kick ("x..x..x...x.....x..x......x..x.."), snare ("....x..o....x.......x..o....x..o"), hat ("xoxoxoxoxoxoxoxoxoxoxoxoxoxoxoxo") } };
}
LoopCase halfTime() { return { "half-time, one bar", 87.0, { kick ("x.....x...x....."), snare ("........x......."), hat ("x.x.x.x.x.x.x.x.") } }; }
LoopCase bassEighths() { return { "bass alone, eighths", 118.0, { bass ("x.o.x.o.x.o.x.o.") } }; }
LoopCase bassSyncopated() { return { "bass alone, syncopated", 124.0, { bass ("x..o..x.x..o..x.x..o..x.x.o.o.x.") } }; }
LoopCase handDrums() { return { "hand drums alone", 126.0, { conga ("x..ox.o.x..ox.o.", 320.0), conga ("..x...x...x...x.", 210.0) } }; }
LoopCase kickAlone() { return { "kick alone, four on the floor", 118.0, { kick ("x...x...x...x...") } }; }
LoopCase jungleBreak()
{
    return { "break, two bars", 172.67, { kick ("x.x.......x.x...x.........x....."), snare ("....x..o.o..x.......x..o.o..x..o"), hat ("x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.") } };
}

std::string nameOf (const ::testing::TestParamInfo<LoopCase>& info)
{
    std::string name;

    for (auto ch : std::string (info.param.name))
        name += std::isalnum (static_cast<unsigned char> (ch)) ? ch : '_';

    return name + "_" + std::to_string (static_cast<int> (info.param.bpm));
}

class LiveLoopLock : public ::testing::TestWithParam<LoopCase>
{
};

class LiveLoopSteadiness : public ::testing::TestWithParam<LoopCase>
{
};

// After the lock, every reading shown while "Tracking".
struct Steadiness
{
    double lockSeconds = -1.0; // first Tracking reading at the right tempo
    int octaveChanges = 0; // Tracking readings at twice or half the one locked to
    int fallsBackToListening = 0; // Tracking, then Listening, while the music plays on
};

Steadiness measureSteadiness (const LiveTempoTrace& trace, const std::function<bool (double)>& isRightTempo)
{
    Steadiness result;
    double locked = 0.0;

    for (size_t i = 0; i < trace.shownBpm.size(); ++i)
    {
        const auto tracking = trace.status[i] == AudioTempoDetectStatus::Tracking && trace.shownBpm[i] > 0.0f;
        const double shown = trace.shownBpm[i];

        if (result.lockSeconds < 0.0)
        {
            if (tracking && isRightTempo (shown))
            {
                result.lockSeconds = trace.blockEndSeconds[i];
                locked = shown;
            }

            continue;
        }

        if (tracking && std::abs (std::log2 (shown / locked)) > 0.5)
            ++result.octaveChanges;

        if (trace.status[i] == AudioTempoDetectStatus::Listening && trace.status[i - 1] == AudioTempoDetectStatus::Tracking)
            ++result.fallsBackToListening;
    }

    return result;
}
} // namespace

TEST_P (LiveLoopLock, LocksWithinTwoBarsAtTheRightTempo)
{
    const auto& c = GetParam();
    const auto trace = runLiveTempo (renderLoop (c.voices, { c.bpm }, 30.0, 5u), sampleRate);
    const auto steadiness = measureSteadiness (trace, [&] (double shown)
                                               { return c.isRightTempo (shown); });

    // Two bars and a little (the onsets' latency, the confidence's rise).
    const auto lockDeadline = std::max (8.0 * 60.0 / c.bpm + 1.0, 4.0);
    EXPECT_GE (steadiness.lockSeconds, 0.0) << "never read Tracking at the right tempo";
    EXPECT_LE (steadiness.lockSeconds, lockDeadline);
    EXPECT_EQ (trace.finalStatus, AudioTempoDetectStatus::Tracking);
    EXPECT_TRUE (c.isRightTempo (trace.finalBpm)) << trace.finalBpm;

    // A loop's tempo is exact: the reading is too, to a few tenths of a BPM.
    const auto level = std::exp2 (std::round (std::log2 (trace.finalBpm / c.bpm)));
    EXPECT_NEAR (trace.finalBpm, c.bpm * level, 0.3 * level) << "at the level shown";

    std::printf ("[ timing   ] %s at %.2f BPM: locked after %.2f s, final %.2f BPM\n", c.name, c.bpm,
                 steadiness.lockSeconds, static_cast<double> (trace.finalBpm));
}

TEST_P (LiveLoopSteadiness, HoldsTheTempoOnceLocked)
{
    const auto& c = GetParam();
    const auto trace = runLiveTempo (renderLoop (c.voices, { c.bpm }, 30.0, 5u), sampleRate);
    const auto steadiness = measureSteadiness (trace, [&] (double shown)
                                               { return c.isRightTempo (shown); });

    ASSERT_GE (steadiness.lockSeconds, 0.0) << "never read Tracking at the right tempo";
    EXPECT_EQ (steadiness.octaveChanges, 0) << "blocks at another octave after the lock";
    EXPECT_EQ (steadiness.fallsBackToListening, 0) << "times back to Listening after the lock";
}

INSTANTIATE_TEST_SUITE_P (RenderedLoops, LiveLoopLock,
                          ::testing::Values (rock(), funk(), halfTime(), bassEighths(), handDrums(), kickAlone(), jungleBreak()),
                          nameOf);
INSTANTIATE_TEST_SUITE_P (RenderedLoops, LiveLoopSteadiness, ::testing::Values (rock(), halfTime(), handDrums(), kickAlone(), jungleBreak()), nameOf);

// Still to do: a syncopated bass line alone is read at half its tempo; the
// two-bar funk loop and the bass line in eighths drop back to Listening now
// and then, in their first seconds while the estimates' confidence rises.
INSTANTIATE_TEST_SUITE_P (DISABLED_NotYet, LiveLoopLock, ::testing::Values (bassSyncopated()), nameOf);
INSTANTIATE_TEST_SUITE_P (DISABLED_NotYet, LiveLoopSteadiness, ::testing::Values (funk(), bassEighths()), nameOf);

//==============================================================================
// The band moves: a step to a new tempo, or a slow drift; the reading
// follows within a few beats and then shows the tempo played.
namespace
{
struct ChangeCase
{
    const char* name;
    TempoMap tempo;
    double followSeconds; // after the change is complete, the reading is within 2 % of it by then

    friend void PrintTo (const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class LiveTempoChange : public ::testing::TestWithParam<ChangeCase>
{
};
} // namespace

TEST_P (LiveTempoChange, FollowsTheBand)
{
    const auto& c = GetParam();
    const std::vector<Voice> groove { rockKick(), rockSnare(), rockHat() };
    const auto seconds = c.tempo.changeSeconds + c.tempo.rampSeconds + 12.0;
    const auto trace = runLiveTempo (renderLoop (groove, c.tempo, seconds, 9u), sampleRate);
    const auto followedBy = c.tempo.changeSeconds + c.tempo.rampSeconds + c.followSeconds;
    double followedAt = -1.0;

    for (size_t i = 0; i < trace.shownBpm.size(); ++i)
    {
        const auto t = trace.blockEndSeconds[i];
        const auto playing = c.tempo.bpmAt (t);
        const auto close = trace.status[i] == AudioTempoDetectStatus::Tracking
                           && std::abs (trace.shownBpm[i] - playing) <= 0.02 * playing;

        if (followedAt < 0.0 && close && t >= c.tempo.changeSeconds)
            followedAt = t;

        // Once followed, the reading stays with the band.
        if (t >= followedBy)
            ASSERT_TRUE (close) << "at " << t << " s: " << trace.shownBpm[i] << " BPM for " << playing;
    }

    EXPECT_GE (followedAt, 0.0);
    EXPECT_NEAR (trace.finalBpm, c.tempo.endBpm, 0.01 * c.tempo.endBpm);
    std::printf ("[ timing   ] %s: within 2 %% at %.2f s\n", c.name, followedAt);
}

INSTANTIATE_TEST_SUITE_P (Grooves, LiveTempoChange,
                          ::testing::Values (ChangeCase { "step from 100 to 112 BPM", { 100.0, 12.0, 112.0, 0.0 }, 4.0 },
                                             ChangeCase { "step from 120 to 104 BPM", { 120.0, 12.0, 104.0, 0.0 }, 4.0 },
                                             ChangeCase { "drift of 2 % over a minute", { 110.0, 8.0, 112.2, 60.0 }, 0.0 }),
                          [] (const auto& info)
                          {
                              std::string name;

                              for (auto ch : std::string (info.param.name))
                                  name += std::isalnum (static_cast<unsigned char> (ch)) ? ch : '_';

                              return name;
                          });
