// tonlark-analyze's notes on rendered material: each short note of a melody
// is read from that note alone, and drums without a steady pitch give no
// notes at all.
#include "AnalyzeOptions.h"
#include "FileAnalyzer.h"
#include "RhythmSignals.h"
#include "StringSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tonlark::analyze;

namespace
{
constexpr double rate = 44100.0;

double midiToHz (int note, double referenceHz = 440.0)
{
    return referenceHz * std::pow (2.0, (note - 69) / 12.0);
}

// Picked notes one after the other, each `seconds` long and cut off by the
// next, with half a second of room noise after the last.
std::vector<float> makeMelody (const std::vector<int>& notes, double seconds, double decayPerSecond, unsigned seed,
                               double sampleRate = rate)
{
    std::vector<float> samples;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto note = tonlark::testsignals::makePickedNote (midiToHz (notes[i]), seconds, decayPerSecond, 60.0, sampleRate,
                                                                seed + static_cast<unsigned> (i));
        samples.insert (samples.end(), note.begin(), note.end());
    }

    const auto tail = tonlark::testsignals::makePickedNote (midiToHz (notes.back()), 0.5, 200.0, 60.0, sampleRate, seed + 99u);
    for (auto s : tail)
        samples.push_back (0.02f * s);

    return samples;
}

// Picked notes `seconds` apart, each left to ring `ringSeconds` under the
// ones after it (notes on different strings, a held piano pedal).
std::vector<float> makeRingingMelody (const std::vector<int>& notes, double seconds, double ringSeconds, double decayPerSecond,
                                      unsigned seed)
{
    const auto step = static_cast<size_t> (seconds * rate);
    std::vector<float> samples (step * notes.size() + static_cast<size_t> (ringSeconds * rate), 0.0f);

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto note = tonlark::testsignals::makePickedNote (midiToHz (notes[i]), ringSeconds, decayPerSecond, 60.0, rate,
                                                                seed + static_cast<unsigned> (i));

        for (size_t j = 0; j < note.size(); ++j)
            samples[i * step + j] += 0.6f * note[j];
    }

    return samples;
}

// A sampled bass's notes, `seconds` apart and each ringing on under the
// next: each note grows in over its first tens of milliseconds under a thump
// an octave below it, louder than the note at first, that dies within a
// fifth of a second.
std::vector<float> makeThumpingBassLine (const std::vector<int>& notes, double seconds)
{
    const auto step = static_cast<size_t> (seconds * rate);
    const auto ring = static_cast<size_t> (1.0 * rate);
    std::vector<float> samples (step * notes.size() + ring, 0.0f);

    for (size_t n = 0; n < notes.size(); ++n)
    {
        const auto hz = midiToHz (notes[n]);

        for (size_t i = 0; i < ring; ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            auto note = 0.0;

            for (int k = 1; k <= 8; ++k)
                note += std::sin (6.283185307179586 * hz * k * t + 0.4 * k) / k;

            const auto grow = 1.0 - std::exp (-t / 0.04);
            const auto thump = 1.5 * std::exp (-t / 0.05) * std::sin (3.141592653589793 * hz * t);
            samples[n * step + i] += static_cast<float> (0.12 * (grow * std::exp (-2.0 * t) * note + thump));
        }
    }

    return samples;
}

// Nearly pure tones (the second harmonic 25 dB down unless told), each `seconds` long,
// dying at `decayDbPerSecond` and cut off by the next: a flute, a whistle, a
// high piano's struck strings.
std::vector<float> makePureMelody (const std::vector<int>& notes, double seconds, double decayDbPerSecond,
                                   double secondHarmonicDb = -25.0)
{
    const auto second = std::pow (10.0, secondHarmonicDb / 20.0);
    std::vector<float> samples (static_cast<size_t> (0.2 * rate), 0.0f);
    const auto perNote = static_cast<int> (seconds * rate);
    const auto rateOfDecay = decayDbPerSecond / (20.0 / std::log (10.0));

    for (auto note : notes)
    {
        const auto hz = midiToHz (note);

        for (int i = 0; i < perNote; ++i)
        {
            const auto t = i / rate;
            const auto phase = 6.283185307179586 * hz * t;
            const auto envelope = (1.0 - std::exp (-t / 0.003)) * std::exp (-rateOfDecay * t);
            samples.push_back (static_cast<float> (0.3 * envelope * (std::sin (phase) + second * std::sin (2.0 * phase))));
        }
    }

    samples.resize (samples.size() + static_cast<size_t> (0.3 * rate), 0.0f);
    return samples;
}

FileReport analyseFile (const std::vector<float>& samples, int blockSize = AnalyzeOptions {}.blockSize, double sampleRate = rate)
{
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        stream.release();
        const float* channels[] { samples.data() };
        writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size()));
    }

    AnalyzeOptions options;
    options.runTempo = false;
    options.blockSize = blockSize;
    FileAnalyzer analyzer (options);
    const auto outcome = analyzer.analyse (file, nullptr);
    file.deleteFile();
    EXPECT_TRUE (outcome.ok) << outcome.error;
    return outcome.report;
}

std::vector<PitchSegment> analyseNotes (const std::vector<float>& samples, int blockSize = AnalyzeOptions {}.blockSize)
{
    return analyseFile (samples, blockSize).notes;
}

// Exactly the notes played, each within 2 cents of in tune.
void expectTheNotesInTune (const std::vector<PitchSegment>& notes, const std::vector<int>& played)
{
    ASSERT_EQ (notes.size(), played.size());

    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].midiNote, played[i]);
        EXPECT_NEAR (notes[i].cents, 0.0, 2.0);
    }
}

juce::String describe (const std::vector<PitchSegment>& notes)
{
    juce::String text;

    for (const auto& n : notes)
        text << n.noteName << " " << juce::String (n.cents, 1) << " (" << juce::String (n.startSeconds, 2) << "-"
             << juce::String (n.endSeconds, 2) << " s)  ";

    return text;
}
} // namespace

TEST (NoteAnalysis, EachShortNoteOfAMelodyIsReadFromItselfAlone)
{
    const struct
    {
        const char* name;
        std::vector<int> notes;
        double seconds;
        double decayPerSecond;
    } cases[] {
        { "E3 G3 A3 C4 of a quarter second, going up", { 52, 55, 57, 60 }, 0.25, 3.0 },
        { "the same going down", { 60, 57, 55, 52 }, 0.25, 3.0 },
        { "fast-dying plucks of a quarter second", { 52, 55, 57, 60 }, 0.25, 9.0 },
        { "half-second notes going up", { 52, 55, 57, 60 }, 0.5, 3.0 },
        { "half-second notes going down", { 60, 57, 55, 52 }, 0.5, 3.0 },
        { "a bass line of half-second notes", { 40, 43, 45, 47 }, 0.5, 2.0 },
        { "wide leaps of a quarter second", { 45, 64, 48, 67 }, 0.25, 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto notes = analyseNotes (makeMelody (c.notes, c.seconds, c.decayPerSecond, 5u));
        SCOPED_TRACE (describe (notes).toStdString());
        expectTheNotesInTune (notes, c.notes);
    }
}

TEST (NoteAnalysis, ShortNotesAreReadWhateverTheBlockSize)
{
    // A block longer than a hop holds several analyses of the input, and
    // every one counts.
    const std::vector<int> melody { 52, 55, 57, 60 };
    const auto samples = makeMelody (melody, 0.25, 3.0, 5u);

    for (const auto blockSize : { 16, 64, 1000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        const auto notes = analyseNotes (samples, blockSize);
        SCOPED_TRACE (describe (notes).toStdString());
        expectTheNotesInTune (notes, melody);
    }
}

TEST (NoteAnalysis, ShortNotesAreReadAtLowSampleRates)
{
    // The analysis's window of 4096 samples lasts 0.19 s at 22.05 kHz and
    // half a second at 8 kHz, longer than these notes.
    const std::vector<int> melody { 52, 55, 57, 60 };

    for (const auto sampleRate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto samples = makeMelody (melody, 0.25, 3.0, 5u, sampleRate);
        const auto report = analyseFile (samples, AnalyzeOptions {}.blockSize, sampleRate);
        SCOPED_TRACE (describe (report.notes).toStdString());

        expectTheNotesInTune (report.notes, melody);
        EXPECT_DOUBLE_EQ (report.sampleRate, sampleRate);
        EXPECT_EQ (report.lengthSamples, static_cast<long long> (samples.size()));
    }
}

TEST (NoteAnalysis, NotesLeftRingingUnderTheNextAreEachReadFromThemselves)
{
    // Two notes sounding together repeat only at their common period, far
    // below either, or not at all: the notes still ringing are taken out.
    const struct
    {
        const char* name;
        std::vector<int> notes;
        double seconds;
    } cases[] {
        { "E3 G3 A3 C4 of a quarter second, going up", { 52, 55, 57, 60 }, 0.25 },
        { "the same going down", { 60, 57, 55, 52 }, 0.25 },
        { "half-second notes going up", { 52, 55, 57, 60, 62, 64 }, 0.5 },
        { "a bass line of half-second notes", { 40, 43, 45, 47 }, 0.5 },
        { "a turn back to the note still ringing", { 47, 48, 47, 45 }, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto notes = analyseNotes (makeRingingMelody (c.notes, c.seconds, 1.5, 2.0, 11u));
        SCOPED_TRACE (describe (notes).toStdString());
        expectTheNotesInTune (notes, c.notes);
    }
}

TEST (NoteAnalysis, AnAttackThatSoundsAnOctaveBelowItsNoteIsNoNoteOfItsOwn)
{
    const std::vector<int> line { 40, 43, 45, 47, 48, 47, 45, 43 };
    const auto notes = analyseNotes (makeThumpingBassLine (line, 0.5));
    SCOPED_TRACE (describe (notes).toStdString());
    ASSERT_EQ (notes.size(), line.size());

    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (notes[i].midiNote, line[i]);
}

TEST (NoteAnalysis, ShortNearlyPureNotesThatRingOnAreNotes)
{
    const struct
    {
        const char* name;
        std::vector<int> notes;
        double seconds, decayDbPerSecond, secondHarmonicDb;
    } cases[] {
        { "steady beeps of a quarter second", { 69, 71, 72, 74 }, 0.25, 0.0, -25.0 },
        { "high struck strings dying as a piano's do", { 72, 74, 76, 77 }, 0.25, 30.0, -25.0 },
        // An acoustic bass's low notes are nearly sines too, but longer than a kick's ring.
        { "a bass line of half-second near-sines", { 40, 43, 45, 48 }, 0.5, 15.0, -13.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto notes = analyseNotes (makePureMelody (c.notes, c.seconds, c.decayDbPerSecond, c.secondHarmonicDb));
        SCOPED_TRACE (describe (notes).toStdString());
        expectTheNotesInTune (notes, c.notes);
    }
}

TEST (NoteAnalysis, DrumsAndNoiseWithoutASteadyPitchGiveNoNotes)
{
    using namespace tonlark::testsignals;

    auto noiseBursts = makeClicksAt (rate, {}, 6.0);
    for (int i = 0; i < 12; ++i)
        addSnare (noiseBursts.samples, rate, 0.3 + 0.45 * i, 0.6f, 40u + static_cast<uint32_t> (i));

    auto kicksOnly = makeClicksAt (rate, {}, 6.0);
    for (int i = 0; i < 12; ++i)
        addKick (kicksOnly.samples, rate, 0.25 + 0.5 * i);

    // Drums whose heads ring at one steady pitch: nearly sines, short.
    auto ringingKicks = makeClicksAt (rate, {}, 6.0);
    for (int i = 0; i < 12; ++i)
        addRingingDrum (ringingKicks.samples, rate, 0.25 + 0.5 * i, 55.0, 0.35);

    auto tomFills = makeClicksAt (rate, {}, 6.0);
    const double toms[] { 196.0, 165.0, 131.0, 98.0 };
    for (int i = 0; i < 16; ++i)
        addRingingDrum (tomFills.samples, rate, 0.25 + 0.3 * i, toms[i % 4], 0.3, 0.7f, 60u + static_cast<uint32_t> (i));

    auto grooveOverRingingKicks = makeDrumPattern (rate, 120.0, 8.0);
    for (int i = 0; i < 8; ++i)
        addRingingDrum (grooveOverRingingKicks.samples, rate, 0.5 + 1.0 * i, 48.0, 0.4);

    // A kick let ring longer, with a little more of its second harmonic, still
    // dies from the stroke on as fast as a head does.
    auto longKicks = makeClicksAt (rate, {}, 8.0);
    for (int i = 0; i < 8; ++i)
        addRingingDrum (longKicks.samples, rate, 0.25 + 0.9 * i, 52.0, 0.6, 0.8f, 90u + static_cast<uint32_t> (i), 0.2);

    // High percussion: pure too, but gone within a quarter second.
    auto blocksAndBells = makeClicksAt (rate, {}, 6.0);
    for (int i = 0; i < 12; ++i)
        addRingingDrum (blocksAndBells.samples, rate, 0.25 + 0.45 * i, i % 2 == 0 ? 760.0 : 415.0, 0.25, 0.5f,
                        80u + static_cast<uint32_t> (i));

    const struct
    {
        const char* name;
        std::vector<float> samples;
    } cases[] {
        { "a rock pattern at 120 BPM", makeDrumPattern (rate, 120.0, 8.0).samples },
        { "a fast pattern at 170 BPM", makeDrumPattern (rate, 170.0, 8.0, 0.02f, 3u).samples },
        { "a syncopated funk groove", makeSyncopatedFunkPattern (rate, 100.0, 8.0).samples },
        { "kicks alone", kicksOnly.samples },
        { "snare hits alone", noiseBursts.samples },
        { "kicks ringing at a steady 55 Hz", ringingKicks.samples },
        { "a fill of toms ringing at steady pitches", tomFills.samples },
        { "a rock pattern over kicks ringing at 48 Hz", grooveOverRingingKicks.samples },
        { "wood blocks and congas ringing high and dying fast", blocksAndBells.samples },
        { "long kicks ringing at 52 Hz", longKicks.samples },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto notes = analyseNotes (c.samples);
        EXPECT_TRUE (notes.empty()) << describe (notes);
    }
}
