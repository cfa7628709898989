// What the tuner shows in the first tenths of a second of a plucked or
// struck note, after a moment of silence: the pitch a string starts with
// (sharp, easing towards its own as its swing dies down) must be followed
// closely enough that the reading settles with the string, and what rings
// along with the note at its attack (other strings a twelfth below, a bass's
// thump an octave below) must not be shown as the note.

#include "analysis/pitch/PitchDetector.h"
#include "PitchTestSignals.h"
#include "ShownPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace tonlark;
using tonlark::testing::ShownReading;

namespace
{

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double silenceSeconds = 0.25;

double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

// What rings along with a note for a moment after its attack: a tone with
// all harmonics at `fundamentalHz`, starting `levelDb` below the note and
// dying away at `decayPerSecond`.
struct Ringing
{
    double fundamentalHz = 0.0;
    double levelDb = 0.0;
    double decayPerSecond = 0.0;
};

// A plucked note after silence: harmonics falling off as 1 / k (or, with a
// weak fundamental, the fundamental `fundamentalDb` below the second
// harmonic), the upper ones dying faster, over a quiet noise floor. Its
// pitch starts `glideCents` sharp and eases towards `fundamentalHz` with a
// time constant of `glideSeconds`, as a plucked string's does.
struct PluckedNote
{
    double fundamentalHz = 0.0;
    double glideCents = 0.0;
    double glideSeconds = 0.05;
    double fundamentalDb = 0.0;
    Ringing ringing {};
    // A thump at the attack: a plain sine (an octave below the note unless
    // thumpRatio says otherwise), this far below the note's fundamental,
    // dying away at thumpDecayPerSecond.
    double thumpDb = -200.0;
    double thumpDecayPerSecond = 15.0;
    // The thump's frequency against the note's (an octave below unless told).
    double thumpRatio = 0.5;
    // The pick's or the hammer's noise at the attack, this far below the
    // note's fundamental, dying away at attackNoiseDecayPerSecond.
    double attackNoiseDb = -200.0;
    double attackNoiseDecayPerSecond = 60.0;
};

std::vector<float> render (const PluckedNote& note, double seconds, unsigned seed)
{
    const auto silence = static_cast<size_t> (silenceSeconds * sampleRate);
    const auto length = static_cast<size_t> (seconds * sampleRate);
    std::vector<double> signal (length, 0.0);
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phases (0.0, 2.0 * M_PI);
    std::normal_distribution<double> noise (0.0, 0.0003);

    const auto addTone = [&] (double fundamentalHz, double glideCents, double level, double decay, double weakFundamentalGain)
    {
        for (int k = 1; k <= 10 && fundamentalHz * k < 0.45 * sampleRate; ++k)
        {
            auto phase = phases (random);
            const auto amplitude = level / k * (k == 1 ? weakFundamentalGain : 1.0);
            const auto partialDecay = decay + 1.5 * (k - 1);

            for (size_t i = silence; i < length; ++i)
            {
                const auto t = static_cast<double> (i - silence) / sampleRate;
                const auto cents = glideCents * std::exp (-t / note.glideSeconds);
                phase += 2.0 * M_PI * fundamentalHz * k * std::pow (2.0, cents / 1200.0) / sampleRate;
                const auto attack = std::min (1.0, t / 0.002);
                signal[i] += attack * amplitude * std::exp (-partialDecay * t) * std::sin (phase);
            }
        }
    };

    addTone (note.fundamentalHz, note.glideCents, 0.25, 1.5, 2.0 * std::pow (10.0, note.fundamentalDb / 20.0));

    if (note.ringing.fundamentalHz > 0.0)
        addTone (note.ringing.fundamentalHz, 0.0, 0.25 * std::pow (10.0, note.ringing.levelDb / 20.0), note.ringing.decayPerSecond, 1.0);

    if (note.thumpDb > -100.0)
    {
        const auto amplitude = 0.5 * std::pow (10.0, (note.fundamentalDb + note.thumpDb) / 20.0);

        for (size_t i = silence; i < length; ++i)
        {
            const auto t = static_cast<double> (i - silence) / sampleRate;
            signal[i] += amplitude * std::min (1.0, t / 0.002) * std::exp (-note.thumpDecayPerSecond * t)
                         * std::sin (2.0 * M_PI * note.thumpRatio * note.fundamentalHz * t);
        }
    }

    if (note.attackNoiseDb > -100.0)
    {
        const auto amplitude = 0.5 * std::pow (10.0, (note.fundamentalDb + note.attackNoiseDb) / 20.0);
        std::normal_distribution<double> burst (0.0, amplitude);

        for (size_t i = silence; i < length; ++i)
        {
            const auto t = static_cast<double> (i - silence) / sampleRate;
            signal[i] += std::exp (-note.attackNoiseDecayPerSecond * t) * burst (random);
        }
    }

    std::vector<float> samples (length);

    for (size_t i = 0; i < length; ++i)
        samples[i] = static_cast<float> (signal[i] + noise (random));

    return samples;
}

std::vector<ShownReading> readShownPitch (const std::vector<float>& audio)
{
    return tonlark::testing::readShownPitch (audio, sampleRate, blockSize, silenceSeconds);
}

// From when on every shown reading lies within `cents` of `trueHz` (-1 for
// never).
// Every reading shown names the played note, and the first comes within
// latestSeconds of the note's start.
void expectThePlayedNoteOrNothingShownWithin (const std::vector<ShownReading>& readings, int midiNote, double latestSeconds)
{
    auto firstShown = -1.0;

    for (const auto& r : readings)
    {
        if (! r.hasPitch)
            continue;

        EXPECT_EQ (r.midiNote, midiNote) << "at " << r.seconds << " s";

        if (firstShown < 0.0)
            firstShown = r.seconds;
    }

    EXPECT_GE (firstShown, 0.0);
    EXPECT_LE (firstShown, latestSeconds);
}

double getSettlingSeconds (const std::vector<ShownReading>& readings, double trueHz, double cents)
{
    auto settled = -1.0;

    for (auto i = readings.size(); i-- > 0;)
    {
        const auto& r = readings[i];

        if (! r.hasPitch || std::abs (1200.0 * std::log2 (r.frequencyHz / trueHz)) > cents)
            break;

        settled = r.seconds;
    }

    return settled;
}

// What the tuner shows while `note` is played, after the lead-in silence.
std::vector<ShownReading> playAndRead (const PluckedNote& note, double seconds, unsigned seed)
{
    return readShownPitch (render (note, silenceSeconds + seconds, seed));
}

PluckedNote makeGlidingNote (int midiNote, double glideCents, double glideSeconds)
{
    PluckedNote note;
    note.fundamentalHz = noteHz (midiNote);
    note.glideCents = glideCents;
    note.glideSeconds = glideSeconds;
    return note;
}

// Every reading from `latestSeconds` on lies within 5 cents of the note.
void expectSettledWithin (const std::vector<ShownReading>& readings, double trueHz, double latestSeconds)
{
    const auto settled = getSettlingSeconds (readings, trueHz, 5.0);
    EXPECT_GE (settled, 0.0);
    EXPECT_LE (settled, latestSeconds);
}

} // namespace

//==============================================================================
TEST (PitchAttack, APluckedNoteThatStartsSharpIsFollowedAsItSettles)
{
    // Strings from a bass's E1 to a guitar's high E, plucked hard enough to
    // start 12 to 25 cents sharp. The string is within 5 cents of its pitch
    // 0.045 to 0.08 s after the pluck; the mean over the whole analysis
    // window (93 ms) gets there only some 50 ms later, which the reading
    // must not wait for (a hop, 23 ms, is the reading's own step).
    const struct
    {
        int midiNote;
        double glideCents;
        double glideSeconds;
        double settledBy; // seconds after the pluck
    } notes[] { { 28, 12.0, 0.05, 0.15 }, { 40, 15.0, 0.05, 0.155 }, { 45, 20.0, 0.05, 0.13 }, { 52, 20.0, 0.04, 0.15 }, { 55, 25.0, 0.04, 0.125 }, { 64, 25.0, 0.04, 0.13 } };

    for (const auto& n : notes)
    {
        SCOPED_TRACE ("note " + std::to_string (n.midiNote) + ", " + std::to_string (n.glideCents) + " cents sharp");
        const auto note = makeGlidingNote (n.midiNote, n.glideCents, n.glideSeconds);
        expectSettledWithin (playAndRead (note, 1.2, static_cast<unsigned> (n.midiNote)), note.fundamentalHz, n.settledBy);
    }
}

TEST (PitchAttack, WhatRingsAlongWithTheAttackIsNotShownAsTheNote)
{
    // Guitar notes from D#4 to A4 set an open string a twelfth below ringing
    // (E4 is the open A string's third harmonic), and bass notes thump an
    // octave below, for a few tens of milliseconds: the ringing starts 3 to
    // 10 dB below the note and dies away within about 0.1 s. From its very
    // first reading the tuner shows the played note or nothing; and it shows
    // it soon after the attack.
    const struct
    {
        int midiNote;
        int ringingBelow; // semitones
        double levelDb;
        double fundamentalDb; // of the note, against its second harmonic
    } notes[] { { 63, 19, -3.0, 0.0 }, { 64, 19, -3.0, 0.0 }, { 66, 19, -6.0, 0.0 }, { 67, 19, -3.0, 0.0 }, { 69, 19, -3.0, 0.0 }, { 69, 12, -6.0, 0.0 }, { 45, 12, -10.0, -6.0 } };

    for (const auto& n : notes)
    {
        SCOPED_TRACE ("note " + std::to_string (n.midiNote) + ", ringing " + std::to_string (n.ringingBelow) + " semitones below at "
                      + std::to_string (n.levelDb) + " dB");
        PluckedNote note;
        note.fundamentalHz = noteHz (n.midiNote);
        note.fundamentalDb = n.fundamentalDb;
        note.ringing = { noteHz (n.midiNote - n.ringingBelow), n.levelDb, 40.0 };

        expectThePlayedNoteOrNothingShownWithin (playAndRead (note, 0.8, static_cast<unsigned> (n.midiNote)), n.midiNote, 0.15);
    }
}

TEST (PitchAttack, ABassWhoseAttackThumpsAnOctaveBelowShowsNoWrongOctave)
{
    // A plucked double bass's attack thumps at half its frequency: a plain
    // tone, 6 to 14 dB below the note's fundamental, gone within about 0.2 s.
    // Over that time twice the note's period matches the window better than
    // the period itself, yet nothing sounds an octave lower than the note
    // (there are no partials between the note's). From its very first reading
    // the tuner shows the played note or nothing, and it shows it soon.
    const struct
    {
        int midiNote;
        double thumpDb;
        double thumpDecayPerSecond;
    } notes[] { { 42, -6.0, 15.0 }, { 45, -10.0, 15.0 }, { 47, -8.0, 20.0 }, { 50, -12.0, 12.0 }, { 52, -14.0, 10.0 }, { 55, -12.0, 15.0 } };

    for (const auto& n : notes)
    {
        SCOPED_TRACE ("note " + std::to_string (n.midiNote) + ", thump " + std::to_string (n.thumpDb) + " dB");
        PluckedNote note;
        note.fundamentalHz = noteHz (n.midiNote);
        note.thumpDb = n.thumpDb;
        note.thumpDecayPerSecond = n.thumpDecayPerSecond;

        expectThePlayedNoteOrNothingShownWithin (playAndRead (note, 0.8, static_cast<unsigned> (n.midiNote)), n.midiNote, 0.25);
    }
}

TEST (PitchAttack, APluckedNoteGlidingDownSettlesWithinATenthOfASecond)
{
    // Plucked strings that start 10 to 30 cents sharp and come within 5
    // cents of their pitch 35 to 55 ms after the pluck: the reading comes
    // within 5 cents of the pitch at most 60 ms after the string does (a
    // young note's period is measured over its newest 46 ms, and read every
    // 11.6 ms), under a tenth of a second after the pluck for most. The
    // lowest strings take longer: four of their periods, which a young
    // note's period is measured over, span 73 ms, and a note that low waits
    // for a second reading that agrees with its first.
    const struct
    {
        int midiNote;
        double glideCents;
        double glideSeconds;
        double extraSeconds;
    } notes[] { { 33, 14.0, 0.04, 0.09 }, { 40, 18.0, 0.035, 0.0 }, { 47, 10.0, 0.05, 0.0 }, { 52, 20.0, 0.03, 0.0 }, { 57, 30.0, 0.03, 0.0 }, { 64, 15.0, 0.04, 0.0 }, { 69, 12.0, 0.05, 0.0 }, { 76, 20.0, 0.03, 0.0 } };

    for (const auto& n : notes)
    {
        SCOPED_TRACE ("note " + std::to_string (n.midiNote) + ", " + std::to_string (n.glideCents) + " cents sharp");
        const auto note = makeGlidingNote (n.midiNote, n.glideCents, n.glideSeconds);
        const auto stringSettled = n.glideSeconds * std::log (n.glideCents / 5.0);
        expectSettledWithin (playAndRead (note, 1.0, static_cast<unsigned> (n.midiNote) + 7u), note.fundamentalHz,
                             stringSettled + 0.06 + n.extraSeconds);
    }
}

TEST (PitchAttack, AnAttackThatSoundsBelowTheNoteAsLoudAsItShowsNoWrongNote)
{
    // Some strings' attacks sound an octave or a twelfth below the note as
    // loud as the note itself, amid the pick's noise, and that dies away
    // within a few tens of milliseconds: over the first windows, which hold
    // the attack, twice or three times the note's period explains the most.
    // The tuner shows the played note or nothing, and shows it soon.
    const struct
    {
        int midiNote;
        int ringingBelow; // semitones: 12 for a plain tone an octave below
        double levelDb;
        double decayPerSecond;
    } notes[] { { 59, 19, 0.0, 80.0 }, { 62, 12, 0.0, 60.0 }, { 64, 12, 0.0, 60.0 }, { 67, 12, 0.0, 60.0 }, { 69, 12, -3.0, 60.0 }, { 72, 12, 0.0, 60.0 } };

    for (const auto& n : notes)
    {
        SCOPED_TRACE ("note " + std::to_string (n.midiNote) + ", ringing " + std::to_string (n.ringingBelow) + " semitones below at "
                      + std::to_string (n.levelDb) + " dB");
        PluckedNote note;
        note.fundamentalHz = noteHz (n.midiNote);
        note.attackNoiseDb = -6.0;

        if (n.ringingBelow == 12)
        {
            note.thumpDb = n.levelDb;
            note.thumpDecayPerSecond = n.decayPerSecond;
        }
        else
        {
            note.ringing = { noteHz (n.midiNote - n.ringingBelow), n.levelDb, n.decayPerSecond };
        }

        expectThePlayedNoteOrNothingShownWithin (playAndRead (note, 0.8, static_cast<unsigned> (n.midiNote)), n.midiNote, 0.15);
    }
}

TEST (PitchAttack, ATonePullingAtALowNotesFundamentalShowsNoWrongNote)
{
    // Some low strings' attacks sound another tone three to five semitones
    // below the note, as loud as its fundamental, for a tenth of a second or
    // two: the two beat, and the whole waveform repeats best at a period
    // between them (a semitone flat), while the note's upper partials keep
    // to its own. The tuner shows the played note or nothing, and shows it
    // soon.
    const struct
    {
        int midiNote;
        int toneBelow; // semitones
        double levelDb; // against the note's fundamental
        double decayPerSecond;
    } notes[] { { 40, 3, 0.0, 8.0 }, { 40, 3, 0.0, 15.0 }, { 44, 3, 0.0, 15.0 }, { 40, 4, -3.0, 8.0 }, { 40, 4, 0.0, 8.0 }, { 45, 4, 0.0, 15.0 } };

    for (const auto& n : notes)
    {
        SCOPED_TRACE ("note " + std::to_string (n.midiNote) + ", a tone " + std::to_string (n.toneBelow) + " semitones below at "
                      + std::to_string (n.levelDb) + " dB");
        PluckedNote note;
        note.fundamentalHz = noteHz (n.midiNote);
        note.thumpDb = n.levelDb;
        note.thumpRatio = std::pow (2.0, -n.toneBelow / 12.0);
        note.thumpDecayPerSecond = n.decayPerSecond;
        note.attackNoiseDb = -10.0;

        expectThePlayedNoteOrNothingShownWithin (playAndRead (note, 0.8, static_cast<unsigned> (n.midiNote)), n.midiNote, 0.2);
    }
}
