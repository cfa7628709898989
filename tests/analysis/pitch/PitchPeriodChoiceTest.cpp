// Which period the pitch engine settles on when the signal offers more than
// one, and where it puts the bottom of a noisy dip: low strings whose second
// harmonic outweighs the fundamental must not read an octave high, tones whose
// fundamental is really there (or really absent) must not read an octave low,
// and low notes in noise must not read sharp.

#include "analysis/pitch/PitchEngine.h"
#include "analysis/pitch/PitchWindowAnalyzer.h"
#include "PitchTestSignals.h"
#include "StringSignals.h"
#include "ToneSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tonlark;
using namespace tonlark::testsignals;

namespace
{

constexpr double sampleRate = 44100.0;

// The unsmoothed frequency of every analysis the engine would run on a
// signal, 0 where an analysis found no pitch: the window analysis itself, on
// the newest window of the engine's size at every hop once a whole window has
// arrived, told what the analysis before found, as the engine tells it.
std::vector<double> readEveryAnalysis (const std::vector<float>& samples, double rate = sampleRate)
{
    auto analyzer = std::make_unique<PitchWindowAnalyzer>();
    constexpr auto windowSize = PitchEngine::defaultWindowSize;
    constexpr auto hop = PitchEngine::defaultHopSize;

    std::vector<double> readings;

    auto previous = 0.0f;

    for (size_t end = windowSize; end <= samples.size(); end += hop)
    {
        const auto r = analyzer->analyse (samples.data() + end - windowSize, windowSize, rate, previous);
        readings.push_back (r.hasPitch ? static_cast<double> (r.frequencyHz) : 0.0);
        previous = r.hasPitch ? r.frequencyHz : 0.0f;
    }

    return readings;
}

double centsBetween (double frequencyHz, double referenceHz)
{
    return 1200.0 * std::log2 (frequencyHz / referenceHz);
}

// Every reading that found a pitch lies within `toleranceCents` of the truth;
// returns how many found one.
int expectAllReadingsNear (const std::vector<double>& readings, double trueHz, double toleranceCents)
{
    auto voiced = 0;

    for (size_t i = 0; i < readings.size(); ++i)
    {
        if (readings[i] <= 0.0)
            continue;

        ++voiced;
        EXPECT_NEAR (centsBetween (readings[i], trueHz), 0.0, toleranceCents)
            << "analysis " << i << " of " << readings.size() << " read " << readings[i] << " Hz";
    }

    return voiced;
}

// How many readings that found a pitch lie more than `toleranceCents` from
// the truth.
int countReadingsOff (const std::vector<double>& readings, double trueHz, double toleranceCents)
{
    return static_cast<int> (std::count_if (readings.begin(), readings.end(), [=] (double reading)
                                            { return reading > 0.0 && std::abs (centsBetween (reading, trueHz)) > toleranceCents; }));
}

int countVoiced (const std::vector<double>& readings)
{
    return static_cast<int> (std::count_if (readings.begin(), readings.end(), [] (double reading)
                                            { return reading > 0.0; }));
}

double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

} // namespace

//==============================================================================
TEST (PitchPeriodChoice, LowStringsWithAStrongSecondHarmonicStayInTheirOctave)
{
    // Open low strings of bass, guitar and double bass, and their neighbours,
    // through a pickup and a small speaker (see makeLowStringNote): the
    // second harmonic starts 1.5 to 4 times the fundamental and outlasts it.
    // Two and a half seconds: the end of the note is where the fundamental
    // is weakest.
    const struct
    {
        const char* name;
        int midiNote;
    } strings[] { { "E1", 28 }, { "F1", 29 }, { "G1", 31 }, { "A1", 33 }, { "B1", 35 }, { "D2", 38 }, { "E2", 40 }, { "F2", 41 }, { "G2", 43 }, { "A2", 45 }, { "B2", 47 }, { "D3", 50 } };

    for (const auto& string : strings)
    {
        for (const auto secondToFundamental : { 1.5, 2.0, 3.0, 4.0 })
        {
            SCOPED_TRACE (std::string (string.name) + ", second harmonic " + std::to_string (secondToFundamental) + " x");
            const auto fundamentalHz = noteHz (string.midiNote);
            const auto note = makeLowStringNote (fundamentalHz, secondToFundamental, 2.5, sampleRate,
                                                 static_cast<unsigned> (string.midiNote));
            const auto readings = readEveryAnalysis (note);

            // The whole note reads its own note (a third of a semitone leaves
            // room for the string's stretched partials and the decay).
            const auto voiced = expectAllReadingsNear (readings, getStringPartialHz (fundamentalHz, 1, 1.0e-4), 35.0);
            EXPECT_GE (voiced, static_cast<int> (readings.size()) - 2);
        }
    }
}

TEST (PitchPeriodChoice, OtherSampleRates)
{
    // At 48 kHz the low strings stay in their octave as at 44.1 kHz. At 96
    // and 192 kHz the window holds few periods of a bass note, and twice its
    // period comes near the end of the window: pure and rich tones must still
    // not be read an octave low (from 47 Hz up, the lowest note the window
    // holds at 192 kHz).
    for (const auto midiNote : { 28, 40, 45 })
    {
        SCOPED_TRACE ("48 kHz, note " + std::to_string (midiNote));
        const auto fundamentalHz = noteHz (midiNote);
        const auto string = makeLowStringNote (fundamentalHz, 3.0, 2.0, 48000.0, 5);
        expectAllReadingsNear (readEveryAnalysis (string, 48000.0), getStringPartialHz (fundamentalHz, 1, 1.0e-4), 35.0);
    }

    for (const auto rate : { 96000.0, 192000.0 })
    {
        for (const auto midiNote : { 31, 40, 45, 52 })
        {
            for (const auto kind : { ToneKind::sine, ToneKind::sawtooth })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, note " + std::to_string (midiNote) + ", " + getToneKindName (kind));
                std::mt19937 random (3);
                const auto tone = makeTone (kind, noteHz (midiNote), rate, static_cast<int> (rate), random);
                const auto readings = readEveryAnalysis (tone, rate);
                EXPECT_EQ (expectAllReadingsNear (readings, noteHz (midiNote), 35.0), static_cast<int> (readings.size()));
            }
        }
    }
}

TEST (PitchPeriodChoice, ATremoloKeepsTheReading)
{
    // An amplifier's tremolo swells and fades the note 4 or 7 times a second
    // by 6 dB, or 4 times by 12 dB: the level changes within one analysis
    // window as it does
    // where a note starts or stops, yet the note goes on and must be read.
    for (const auto midiNote : { 28, 40, 45, 57 })
    {
        for (const auto [ratePerSecond, depth] : { std::pair { 4.0, 0.5 }, { 7.0, 0.5 }, { 4.0, 0.75 } })
        {
            SCOPED_TRACE ("note " + std::to_string (midiNote) + ", tremolo " + std::to_string (ratePerSecond) + " Hz");
            const auto fundamentalHz = noteHz (midiNote);
            auto note = makeLowStringNote (fundamentalHz, 1.5, 1.5, sampleRate, 9);

            for (size_t i = 0; i < note.size(); ++i)
                note[i] *= static_cast<float> (1.0 - depth * 0.5 * (1.0 + std::sin (2.0 * M_PI * ratePerSecond * static_cast<double> (i) / sampleRate)));

            // One analysis may slip: a lone reading that disagrees with its
            // neighbours is the display's to settle.
            const auto readings = readEveryAnalysis (note);
            EXPECT_GE (countVoiced (readings), static_cast<int> (readings.size()) - 2);
            EXPECT_LE (countReadingsOff (readings, getStringPartialHz (fundamentalHz, 1, 1.0e-4), 35.0), 1);
        }
    }
}

TEST (PitchPeriodChoice, ALowStringStoppedWhileItRingsStaysInItsOctave)
{
    // The same strings, stopped by the hand (40 ms from full level to
    // silence) after 0.7 to 1.5 s, when the second harmonic already
    // outweighs the fundamental several times: the analyses whose window
    // holds the stop see less and less of the note, and must not take the
    // half period for it. The lowest strings, stopped late, may still slip
    // once, in the last window that holds any of the note.
    for (const auto midiNote : { 28, 31, 33, 38, 40, 43, 45, 50 })
    {
        for (const auto [secondToFundamental, seconds] : { std::pair { 1.5, 0.7 }, { 3.0, 0.7 }, { 1.5, 1.0 }, { 3.0, 1.0 }, { 1.5, 1.5 }, { 3.0, 1.5 } })
        {
            SCOPED_TRACE (std::to_string (midiNote) + ", second harmonic " + std::to_string (secondToFundamental) + " x, stopped after "
                          + std::to_string (seconds) + " s");
            const auto fundamentalHz = noteHz (midiNote);
            auto note = makeLowStringNote (fundamentalHz, secondToFundamental, seconds, sampleRate, static_cast<unsigned> (midiNote));
            const auto dampingSamples = static_cast<int> (0.04 * sampleRate);

            for (int i = 0; i < dampingSamples; ++i)
                note[note.size() - 1 - static_cast<size_t> (i)] *= static_cast<float> (i) / static_cast<float> (dampingSamples);

            tonlark::testing::append (note, std::vector<float> (static_cast<size_t> (0.5 * sampleRate), 0.0f));
            EXPECT_LE (countReadingsOff (readEveryAnalysis (note), getStringPartialHz (fundamentalHz, 1, 1.0e-4), 35.0), 1);
        }
    }
}

TEST (PitchPeriodChoice, TonesWhoseFundamentalIsThereAreNotReadAnOctaveLow)
{
    struct Case
    {
        const char* name;
        ToneKind kind;
        double noiseSnrDb; // 0: clean
    };

    // Pure tones (whose lags and doubled lags match equally well), tones rich
    // in harmonics, and a tone with its fundamental 20 dB down: none may take
    // twice its period.
    const Case kinds[] { { "sine", ToneKind::sine, 0.0 },
                         { "sine in noise", ToneKind::sine, 20.0 },
                         { "sine in strong noise", ToneKind::sine, 10.0 },
                         { "sawtooth", ToneKind::sawtooth, 0.0 },
                         { "weak fundamental", ToneKind::weakFundamental, 0.0 },
                         { "weak fundamental in noise", ToneKind::weakFundamental, 20.0 },
                         { "plucked string", ToneKind::pluckedString, 0.0 } };

    // 41 to 1500 Hz, then high notes up to the top of the range, and periods
    // of exactly 400, 100 and 20 samples, where a lag and its double both
    // fit the period to the last sample.
    auto frequencies = getToneTestFrequencies();
    for (const auto high : { 1760.0, 2093.0, 2637.0, 3136.0, 3520.0, 3951.0 })
        frequencies.push_back (high);
    for (const auto period : { 400.0, 100.0, 20.0 })
        frequencies.push_back (sampleRate / period);

    for (const auto& kind : kinds)
    {
        std::mt19937 random (11);

        for (const auto frequencyHz : frequencies)
        {
            if (kind.kind == ToneKind::weakFundamental && frequencyHz > 2000.0)
                continue; // its upper harmonics would be folded or above the range

            SCOPED_TRACE (std::string (kind.name) + " at " + std::to_string (frequencyHz) + " Hz");
            auto tone = makeTone (kind.kind, frequencyHz, sampleRate, 22050, random);

            if (kind.noiseSnrDb > 0.0)
                addWhiteNoise (tone, kind.noiseSnrDb, random);

            // Within a semitone: no octave (or other gross) error; the fine
            // accuracy is the accuracy report's business.
            const auto readings = readEveryAnalysis (tone);
            EXPECT_GT (expectAllReadingsNear (readings, frequencyHz, 100.0), 0);
        }
    }
}

TEST (PitchPeriodChoice, AMissingFundamentalIsStillHeard)
{
    // Harmonics 2 to 12 of the note and nothing at the fundamental (a small
    // speaker playing a low note, a telephone): the ear hears the fundamental
    // and so must the tuner; the engine must neither double the period again
    // nor halve it to the second harmonic.
    for (const auto fundamentalHz : { 55.0, 82.4, 110.0, 146.8, 220.0, 440.0 })
    {
        SCOPED_TRACE (fundamentalHz);
        std::vector<float> tone (22050, 0.0f);

        for (int k = 2; k <= 12; ++k)
        {
            const auto partial = tonlark::testing::makeSine (fundamentalHz * k, sampleRate, 22050, 0.3f / (k - 1), k * 0.7);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] += partial[i];
        }

        const auto readings = readEveryAnalysis (tone);
        EXPECT_GT (expectAllReadingsNear (readings, fundamentalHz, 10.0), 0);
    }
}

TEST (PitchPeriodChoice, LowSinesInNoiseAreNotReadSharp)
{
    // A bass note at 20 dB SNR: the dip of the difference function is broad
    // and its floor ragged, so where its bottom is taken decides the reading.
    // The mean over a second of analyses is the bias; the spread of single
    // readings is allowed to be larger.
    for (const auto frequencyHz : { 41.0, 45.0, 55.0 })
    {
        for (const unsigned seed : { 1u, 2u, 3u, 4u, 5u })
        {
            SCOPED_TRACE (std::to_string (frequencyHz) + " Hz, noise seed " + std::to_string (seed));
            std::mt19937 random (seed);
            auto tone = makeTone (ToneKind::sine, frequencyHz, sampleRate, 44100, random);
            addWhiteNoise (tone, 20.0, random);

            const auto readings = readEveryAnalysis (tone);
            auto sum = 0.0;
            auto voiced = 0;

            for (const auto reading : readings)
            {
                if (reading <= 0.0)
                    continue;

                sum += centsBetween (reading, frequencyHz);
                ++voiced;
            }

            ASSERT_GE (voiced, static_cast<int> (readings.size()) - 1);
            EXPECT_NEAR (sum / voiced, 0.0, 3.0);
            expectAllReadingsNear (readings, frequencyHz, 20.0);
        }
    }
}

TEST (PitchPeriodChoice, ANoteFadingIntoNoiseIsNotReadAtAMultipleOfItsPeriod)
{
    // Picked notes ringing on until they are lost in a noise floor 30 dB
    // below their peak. Near the end, the note's dip barely shows above the
    // noise, and the longest lags (which sum the fewest sample pairs) dip a
    // little deeper than the rest: the reading must stay the note or stop.
    for (const auto midiNote : { 40, 52, 57, 64, 69, 76, 81 })
    {
        SCOPED_TRACE (midiNote);
        const auto note = makePickedNote (noteHz (midiNote), 4.0, 1.5, 30.0, sampleRate, 1);
        const auto readings = readEveryAnalysis (note);

        // From the second analysis on: the first window holds the attack.
        const std::vector<double> afterTheAttack (readings.begin() + 1, readings.end());
        expectAllReadingsNear (afterTheAttack, noteHz (midiNote), 50.0);
    }
}

TEST (PitchPeriodChoice, ASampledLowNoteIsNotReadAnOctaveLow)
{
    // Bass and tuba notes from a sample player (see makeSampledLowNote): the
    // fundamental is weaker than the second harmonic and dies first, the
    // attack thumps an octave below, and from 0.6 or 0.9 s on the sustain
    // is a loop that repeats every two periods. Twice the period matches
    // such a note a little better than the period both at the onset and
    // through the loop, yet nothing in the note sounds an octave lower: the
    // note must read as itself from its first analysis to its last.
    for (const auto midiNote : { 40, 43, 45, 46, 48, 50, 52, 55 })
    {
        for (const auto loopStartSeconds : { 0.6, 0.9 })
        {
            SCOPED_TRACE ("note " + std::to_string (midiNote) + ", loop from " + std::to_string (loopStartSeconds) + " s");
            const auto fundamentalHz = noteHz (midiNote);
            const auto note = makeSampledLowNote (fundamentalHz, 2.0, loopStartSeconds, sampleRate, static_cast<unsigned> (midiNote));
            const auto readings = readEveryAnalysis (note);

            EXPECT_EQ (expectAllReadingsNear (readings, getStringPartialHz (fundamentalHz, 1, 1.0e-4), 35.0),
                       static_cast<int> (readings.size()));
        }
    }
}
