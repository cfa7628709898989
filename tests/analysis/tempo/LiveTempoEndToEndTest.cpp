// Live tempo detection end to end: generated rhythm through the whole engine
// until the tempo card would read "Tracking" with the right tempo.
#include "BeatScoring.h"
#include "LiveTempoRun.h"
#include "RhythmSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <tuple>
#include <vector>

using namespace tonlark;
using namespace tonlark::testsignals;

namespace
{
struct LiveCase
{
    const char* pattern;
    double bpm;

    // The detector folds fast tempi onto its preferred range (an octave
    // correction that favours the slower reading when both score alike), so
    // above 145 BPM the half tempo counts as right; the card offers Double.
    // Within 4 % of that edge the rhythm decides instead: a click on every
    // beat (as loud half-way between the slower octave's beats) is the
    // faster tempo.
    double expectedBpm() const { return bpm > 145.0 * 1.04 ? bpm * 0.5 : bpm; }

    friend void PrintTo (const LiveCase& c, std::ostream* os) { *os << c.pattern << " at " << c.bpm << " BPM"; }
};

class LiveTempoEndToEnd : public ::testing::TestWithParam<LiveCase>
{
};

constexpr double sampleRate = 44100.0;
constexpr double excerptSeconds = 25.0;
constexpr double trackingDeadlineSeconds = 15.0;
} // namespace

TEST_P (LiveTempoEndToEnd, ReachesTrackingWithTheRightTempo)
{
    const auto& c = GetParam();
    const auto signal = std::string (c.pattern) == "clicks" ? makeClickTrack (sampleRate, c.bpm, excerptSeconds)
                                                            : makeDrumPattern (sampleRate, c.bpm, excerptSeconds, 0.01f, 3u);
    const auto trace = runLiveTempo (signal.samples, sampleRate);

    // Tracking, showing the right tempo, within the deadline; and still
    // showing it at the end.
    const auto expected = c.expectedBpm();
    const auto tracking = trace.firstTrackingWithin (expected);
    EXPECT_GE (tracking, 0.0) << "never read Tracking with the right tempo";
    EXPECT_LE (tracking, trackingDeadlineSeconds);
    EXPECT_NEAR (trace.finalBpm, expected, expected * 0.04);

    const auto settled = trace.settledSeconds (expected);
    EXPECT_GE (settled, 0.0) << "the shown tempo did not settle within 4 %";
    EXPECT_LE (settled, trackingDeadlineSeconds);

    std::printf ("[ timing   ] %s at %.0f BPM: Tracking at the right tempo after %.2f s, settled within 4 %% after %.2f s, final %.2f BPM\n",
                 c.pattern, c.bpm, tracking, settled, static_cast<double> (trace.finalBpm));
}

INSTANTIATE_TEST_SUITE_P (GeneratedRhythm, LiveTempoEndToEnd,
                          ::testing::Values (LiveCase { "clicks", 60.0 }, LiveCase { "clicks", 90.0 }, LiveCase { "clicks", 120.0 },
                                             LiveCase { "clicks", 150.0 }, LiveCase { "clicks", 190.0 },
                                             LiveCase { "drums", 70.0 }, LiveCase { "drums", 100.0 }, LiveCase { "drums", 128.0 },
                                             LiveCase { "drums", 160.0 }, LiveCase { "drums", 185.0 }),
                          [] (const auto& info)
                          { return std::string (info.param.pattern) + "_" + std::to_string (static_cast<int> (info.param.bpm)); });

//==============================================================================
// Audio without a beat: held tones, a swell and noise. Whatever the onset
// detector makes of them, nothing periodic, so no tempo may be claimed.
namespace
{
struct BeatlessCase
{
    const char* name;
    std::vector<float> (*make) (double sampleRate, double seconds);

    friend void PrintTo (const BeatlessCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<float> makeTones (double sampleRate, double seconds, std::initializer_list<double> frequencies,
                              double tremoloHz = 0.0, double tremoloDepth = 0.0)
{
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate));

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        double sum = 0.0;

        for (const auto frequency : frequencies)
            sum += std::sin (rhythmTwoPi * frequency * t);

        const auto swell = 1.0 - tremoloDepth * 0.5 * (1.0 + std::sin (rhythmTwoPi * tremoloHz * t));
        samples[i] = static_cast<float> (0.4 * swell * sum / static_cast<double> (frequencies.size()));
    }

    return samples;
}

// Naive (aliasing) waveforms at full scale: their aliased partials beat
// against each other and against the hop, a periodic ripple with no onset.
std::vector<float> makeNaiveWave (double sampleRate, double seconds, double frequency, bool square,
                                  double vibratoHz = 0.0, double tremoloHz = 0.0)
{
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate));
    double phase = 0.0;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        phase += frequency * (1.0 + 0.01 * std::sin (rhythmTwoPi * vibratoHz * t)) / sampleRate;
        phase -= std::floor (phase);
        const auto wave = square ? (phase < 0.5 ? 1.0 : -1.0) : 2.0 * phase - 1.0;
        const auto tremolo = 1.0 - 0.3 * (0.5 + 0.5 * std::sin (rhythmTwoPi * tremoloHz * t));
        samples[i] = static_cast<float> (wave * (tremoloHz > 0.0 ? tremolo : 1.0));
    }

    return samples;
}

// An organ chord swelling in and out over seven seconds.
std::vector<float> makeSwell (double sampleRate, double seconds)
{
    auto samples = makeTones (sampleRate, seconds, { 130.8, 196.0, 261.6, 329.6 });

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] *= static_cast<float> (0.55 - 0.45 * std::cos (rhythmTwoPi * static_cast<double> (i) / sampleRate / 7.0));

    return samples;
}

// Speech-like syllables: a voiced buzz of changing pitch in bursts of
// irregular length and spacing.
std::vector<float> makeSyllables (double sampleRate, double seconds)
{
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate), 0.0f);
    uint32_t state = 12345u;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double> (state >> 8) / 16777216.0;
    };

    for (auto start = 0.2; start < seconds - 0.5;)
    {
        const auto length = 0.08 + 0.27 * next();
        const auto pitch = 100.0 + 80.0 * next();
        const auto loudness = 0.2 + 0.3 * next();
        const auto first = static_cast<size_t> (start * sampleRate);

        for (size_t i = 0; i < static_cast<size_t> (length * sampleRate) && first + i < samples.size(); ++i)
        {
            const auto t = static_cast<double> (i) / sampleRate;
            const auto envelope = std::pow (std::sin (3.141592653589793 * t / length), 2.0);
            double buzz = 0.0;

            for (int harmonic = 1; harmonic <= 11; ++harmonic)
                buzz += std::sin (rhythmTwoPi * pitch * harmonic * t) / harmonic;

            samples[first + i] += static_cast<float> (loudness * envelope * buzz);
        }

        start += length + 0.03 + 0.2 * next() + (next() < 0.15 ? 0.3 + 0.5 * next() : 0.0);
    }

    return samples;
}

std::vector<float> makeNoise (double sampleRate, double seconds, float level)
{
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate), 0.0f);
    addNoise (samples, level, 29u);
    return samples;
}

const BeatlessCase beatlessCases[] {
    { "sine_82Hz", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 82.0 }); } },
    { "sine_440Hz", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 440.0 }); } },
    { "sine_1kHz", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 1000.0 }); } },
    { "sine_3520Hz", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 3520.0 }); } },
    { "C_major_chord", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 261.63, 329.63, 392.0 }); } },
    { "sine_with_slow_tremolo", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 440.0 }, 3.0, 0.6); } },
    { "square_110Hz_full_scale", [] (double rate, double seconds)
      { return makeNaiveWave (rate, seconds, 110.0, true); } },
    { "square_233Hz", [] (double rate, double seconds)
      { return makeNaiveWave (rate, seconds, 233.08, true); } },
    { "sawtooth_98Hz", [] (double rate, double seconds)
      { return makeNaiveWave (rate, seconds, 98.0, false); } },
    { "sawtooth_vibrato_and_tremolo", [] (double rate, double seconds)
      { return makeNaiveWave (rate, seconds, 147.0, false, 5.5, 4.0); } },
    { "sine_with_fast_deep_tremolo", [] (double rate, double seconds)
      { return makeTones (rate, seconds, { 440.0 }, 6.0, 0.8); } },
    { "organ_chord_swelling", [] (double rate, double seconds)
      { return makeSwell (rate, seconds); } },
    { "speech_like_syllables", [] (double rate, double seconds)
      { return makeSyllables (rate, seconds); } },
    { "white_noise", [] (double rate, double seconds)
      { return makeNoise (rate, seconds, 0.3f); } },
    { "noise_floor", [] (double rate, double seconds)
      { return makeNoise (rate, seconds, 0.003f); } }, // about -55 dBFS
};

class BeatlessAudio : public ::testing::TestWithParam<std::tuple<BeatlessCase, TempoRunMode>>
{
};
} // namespace

TEST_P (BeatlessAudio, GivesNoTempoAndNeverTracks)
{
    const auto& [c, mode] = GetParam();
    const auto trace = runLiveTempo (c.make (sampleRate, 30.0), sampleRate, 512, mode);

    int blocksWithTempo = 0;

    for (size_t i = 0; i < trace.status.size(); ++i)
    {
        EXPECT_NE (trace.status[i], AudioTempoDetectStatus::Tracking) << "at " << trace.blockEndSeconds[i] << " s";
        blocksWithTempo += trace.shownBpm[i] > 0.0f ? 1 : 0;
    }

    EXPECT_EQ (blocksWithTempo, 0) << "a tempo was shown, the last " << trace.finalBpm << " BPM";
    EXPECT_EQ (trace.finalStatus, AudioTempoDetectStatus::Listening);
}

INSTANTIATE_TEST_SUITE_P (HeldTonesAndNoise, BeatlessAudio,
                          ::testing::Combine (::testing::ValuesIn (beatlessCases),
                                              ::testing::Values (TempoRunMode::live, TempoRunMode::analyzeWhileHostPlays)),
                          [] (const auto& info)
                          {
                              return std::string (std::get<0> (info.param).name)
                                     + (std::get<1> (info.param) == TempoRunMode::live ? "_Live" : "_Analyze");
                          });

//==============================================================================
// The audio device's buffer size and sample rate are the user's business: the
// same music must give the same tempo and the same beats under any of them.
namespace
{
RhythmSignal makeBlockSizeExcerpt (double rate)
{
    return makeDrumPattern (rate, 112.0, 20.0, 0.01f, 5u);
}
} // namespace

TEST (TempoUnderAnyDeviceSetting, BlockSizeChangesNeitherTempoNorBeats)
{
    const auto excerpt = makeBlockSizeExcerpt (sampleRate);
    const auto reference = runLiveTempo (excerpt.samples, sampleRate, 512);
    const auto hopSeconds = 512.0 / sampleRate;
    ASSERT_NEAR (reference.finalBpm, 112.0f, 112.0f * 0.04f);
    ASSERT_GE (reference.beats.size(), 30u);

    for (int blockSize = 32; blockSize <= 4096; blockSize *= 2)
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        const auto trace = runLiveTempo (excerpt.samples, sampleRate, blockSize);
        EXPECT_NEAR (trace.finalBpm, reference.finalBpm, 0.1f);
        ASSERT_EQ (trace.beats.size(), reference.beats.size());

        for (size_t i = 0; i < trace.beats.size(); ++i)
        {
            EXPECT_NEAR (trace.beats[i].seconds, reference.beats[i].seconds, hopSeconds) << "beat " << i;
            EXPECT_EQ (trace.beats[i].measured, reference.beats[i].measured) << "beat " << i;
        }
    }
}

TEST (TempoUnderAnyDeviceSetting, SampleRateChangesNotTheTempo)
{
    const auto reference = runLiveTempo (makeBlockSizeExcerpt (44100.0).samples, 44100.0);
    ASSERT_NEAR (reference.finalBpm, 112.0f, 112.0f * 0.04f);

    for (const auto rate : { 48000.0, 96000.0 })
    {
        const auto trace = runLiveTempo (makeBlockSizeExcerpt (rate).samples, rate);
        EXPECT_NEAR (trace.finalBpm, reference.finalBpm, reference.finalBpm * 0.002f) << rate << " Hz";
    }
}

//==============================================================================
// The beats themselves, scored the way beat trackers are: within 70 ms of a
// true beat, one to one.
namespace
{
// Kicks louder off the beat (the a of 1, the and of 2 and of 3) than on it,
// the snare on the backbeat and sixteenth hats accented on the beat: the
// loudest recent onset is seldom the beat, though the beat gathers the most.
RhythmSignal makeLoudOffBeatGroove (double bpm, double seconds)
{
    RhythmSignal signal;
    signal.sampleRate = sampleRate;
    signal.samples.assign (static_cast<size_t> (secondsToSamples (seconds, sampleRate)), 0.0f);
    const auto sixteenth = 15.0 / bpm;
    int step = 0;

    for (auto t = 0.25; t < seconds; t = 0.25 + (++step) * sixteenth)
    {
        const auto inBar = step % 16;

        if (inBar % 4 == 0)
            signal.beatSeconds.push_back (t);

        if (inBar == 0)
            addKick (signal.samples, sampleRate, t, 0.6f);

        if (inBar == 3 || inBar == 6 || inBar == 10)
            addKick (signal.samples, sampleRate, t, 0.9f);

        if (inBar == 4 || inBar == 12)
            addSnare (signal.samples, sampleRate, t, 0.55f, static_cast<uint32_t> (step));

        addHat (signal.samples, sampleRate, t, inBar % 4 == 0 ? 0.25f : (inBar % 2 == 0 ? 0.16f : 0.07f), 3u + static_cast<uint32_t> (step));
    }

    addNoise (signal.samples, 0.01f, 29u);
    return signal;
}

struct BeatCase
{
    const char* name;
    RhythmSignal (*make)();

    friend void PrintTo (const BeatCase& c, std::ostream* os) { *os << c.name; }
};

const BeatCase beatCases[] {
    { "clicks_at_90", []
      { return makeClickTrack (sampleRate, 90.0, 30.0); } },
    { "drums_at_104", []
      { return makeDrumPattern (sampleRate, 104.0, 30.0, 0.01f, 9u); } },
    // Kicks off the beat (the a of 1, the and of 2) pull a grid that follows
    // the last loud onset onto the sixteenths.
    { "syncopated_funk_at_98", []
      { return makeSyncopatedFunkPattern (sampleRate, 98.0, 30.0, 0.01f, 5u); } },
    { "loud_offbeat_kicks_at_104", []
      { return makeLoudOffBeatGroove (104.0, 30.0); } },
    { "swung_drums_at_112", []
      { return makeSwungDrumPattern (sampleRate, 112.0, 30.0); } },
};

class BeatTimes : public ::testing::TestWithParam<BeatCase>
{
};
} // namespace

TEST_P (BeatTimes, FMeasureAtSeventyMillisecondsIsAtLeastNineTenths)
{
    const auto excerpt = GetParam().make();
    const auto trace = runLiveTempo (excerpt.samples, sampleRate);

    std::vector<double> beats;

    for (const auto& beat : trace.beats)
        beats.push_back (beat.seconds);

    const auto fMeasure = getBeatFMeasure (beats, excerpt.beatSeconds);
    EXPECT_GE (fMeasure, 0.9) << beats.size() << " beats against " << excerpt.beatSeconds.size();
    std::printf ("[ beats    ] %s: F-measure %.3f, %d beats listed, %d true\n", GetParam().name, fMeasure,
                 static_cast<int> (beats.size()), static_cast<int> (excerpt.beatSeconds.size()));
}

INSTANTIATE_TEST_SUITE_P (GeneratedRhythm, BeatTimes, ::testing::ValuesIn (beatCases),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

//==============================================================================
// Syncopated funk: kicks on the sixteenths 0, 3, 6 and 10 correlate at the
// dotted quarter as strongly as the beat does. The reading may be the beat,
// half or double it, but not two thirds of it.
namespace
{
struct SyncopatedCase
{
    double bpm;
    bool withSnare;

    friend void PrintTo (const SyncopatedCase& c, std::ostream* os)
    {
        *os << c.bpm << " BPM" << (c.withSnare ? " with snare" : "");
    }
};

class SyncopatedFunk : public ::testing::TestWithParam<SyncopatedCase>
{
};
} // namespace

TEST_P (SyncopatedFunk, ReadsARelatedTempo)
{
    const auto& c = GetParam();
    const auto excerpt = makeSyncopatedFunkPattern (sampleRate, c.bpm, 30.0, 0.01f, 1u, 0.25, c.withSnare);
    const auto trace = runLiveTempo (excerpt.samples, sampleRate);

    const auto related = [&] (double factor)
    { return std::abs (trace.finalBpm - c.bpm * factor) <= c.bpm * factor * 0.04; };

    EXPECT_TRUE (related (0.5) || related (1.0) || related (2.0)) << "read " << trace.finalBpm << " BPM";
}

INSTANTIATE_TEST_SUITE_P (KickOnZeroThreeSixTen, SyncopatedFunk,
                          ::testing::Values (SyncopatedCase { 128.0, false }, SyncopatedCase { 136.0, false },
                                             SyncopatedCase { 160.0, false }, SyncopatedCase { 128.0, true },
                                             SyncopatedCase { 136.0, true }, SyncopatedCase { 160.0, true }),
                          [] (const auto& info)
                          {
                              return std::to_string (static_cast<int> (info.param.bpm))
                                     + (info.param.withSnare ? "_with_snare" : "_kick_and_hats");
                          });
