// tonlark-analyze: its pieces, and the program itself run on files the test makes.
#include "AnalyzeOptions.h"
#include "AnalyzeToolRun.h"
#include "PitchSegmenter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace tonlark::analyze;

namespace
{
// 2 s of A4 with a few harmonics, then 10 s of clicks at 120 BPM.
void writeToneThenClicks (const juce::File& file, double sampleRate = 44100.0, int channels = 2)
{
    // JUCE's output stream carries on at the end of a file that already exists, so an older file
    // has to go first or the new WAV would land behind the old bytes.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. The WAV is complete only once the writer is
    // destroyed at the end of this function, so callers may read the file as soon as it returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), sampleRate,
                                                                          static_cast<unsigned int> (channels), 16, {}, 0));
    // A failed ASSERT leaves only this helper, not the test that called it, and it compiles only
    // because the helper returns void.
    ASSERT_NE (writer, nullptr);

    // At 44100 Hz this gives 88200 samples of tone out of 529200, with a beat every 22050. The
    // clicks therefore fall at 2.0, 2.5 and so on up to 11.5 s, 20 in all.
    const auto toneSamples = static_cast<int> (2.0 * sampleRate);
    const auto totalSamples = static_cast<int> (12.0 * sampleRate);
    const auto samplesPerBeat = static_cast<int> (0.5 * sampleRate);
    juce::AudioBuffer<float> buffer (channels, totalSamples);

    for (int i = 0; i < totalSamples; ++i)
    {
        float value = 0.0f;

        if (i < toneSamples)
        {
            // Time comes from the sample rate, so the tone stays at 440 Hz in a 96 kHz file too.
            // The four harmonics have amplitudes of 0.4, 0.2, 0.133 and 0.1, which add up to less
            // than 1 and can't clip.
            const auto t = i / sampleRate;
            for (int h = 1; h <= 4; ++h)
                value += 0.4f / static_cast<float> (h) * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * h * t));
        }
        else
        {
            // Position within the beat, counted from the end of the tone, so the first click
            // starts exactly there. A click is a decaying sine of 400 samples, about 9 ms at 44100
            // Hz; its length is fixed in samples, so it is shorter at higher rates.
            const auto inBeat = (i - toneSamples) % samplesPerBeat;
            if (inBeat < 400)
                value = 0.8f * static_cast<float> (std::exp (-inBeat / 60.0) * std::sin (inBeat * 0.9));
        }

        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, value);
    }

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, totalSamples));
}

// Gives the tests that run the program one temporary folder holding one tone-and-clicks file, made
// once for the whole suite. Files a test adds stay there for the tests after it, so a test must
// not assume that the folder holds only the fixture.
class AnalyzeToolFiles : public ::testing::Test
{
protected:
    // The order matters: fixture() builds its path from `folder`, and the WAV can be written only
    // once the directory exists.
    static void SetUpTestSuite()
    {
        // TemporaryFile only picks an unused name; the next line turns that name into a directory.
        folder = new juce::TemporaryFile ("tonlark-analyze-test");
        folder->getFile().createDirectory();
        writeToneThenClicks (fixture());
    }

    static void TearDownTestSuite()
    {
        // The contents go first, because the TemporaryFile's destructor deletes just the one path
        // and can't remove a directory that still has files in it.
        folder->getFile().deleteRecursively();
        delete folder;
    }

    static juce::File dir() { return folder->getFile(); }
    static juce::File fixture() { return dir().getChildFile ("tone-then-clicks.wav"); }

    static inline juce::TemporaryFile* folder = nullptr;
};
} // namespace

// Parses command lines without running the program. Each row gives the arguments, whether they are
// accepted and, if so, the options they must lead to.
TEST (AnalyzeOptions, CommandLines)
{
    struct Case
    {
        juce::StringArray args;
        // Rows with false stop here; the members after it are zeroed by the initialiser and never
        // compared.
        bool ok;
        bool pitch, tempo, json;
        int blockSize;
        double reference;
    };

    // With neither --pitch nor --tempo both analyses run, and naming one switches the other off.
    // The refused rows cover a reference just under the lowest allowed, a number too big for an
    // int, trailing letters, a missing value and no file at all. After "--" even "--json" is a
    // file name, so json stays false there.
    const Case cases[] = {
        { { "a.wav" }, true, true, true, false, 512, 440.0 },
        { { "--pitch", "a.wav", "b.flac" }, true, true, false, false, 512, 440.0 },
        { { "--tempo", "--json", "a.wav" }, true, false, true, true, 512, 440.0 },
        { { "--pitch", "--tempo", "a.wav" }, true, true, true, false, 512, 440.0 },
        { { "--reference", "442.5", "--block-size=1024", "a.wav" }, true, true, true, false, 1024, 442.5 },
        { { "--reference=429.9", "a.wav" }, false },
        { { "--reference", "abc", "a.wav" }, false },
        { { "--block-size", "8", "a.wav" }, false },
        { { "--block-size", "99999999999", "a.wav" }, false },
        { { "--block-size", "512x", "a.wav" }, false },
        { { "--loud", "a.wav" }, false },
        { { "--reference" }, false },
        { {}, false },
        { { "--", "--json" }, true, true, true, false, 512, 440.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto parsed = parseOptions (c.args);
        EXPECT_EQ (parsed.error.isEmpty(), c.ok) << parsed.error;

        if (c.ok)
        {
            EXPECT_EQ (parsed.options.runPitch, c.pitch);
            EXPECT_EQ (parsed.options.runTempo, c.tempo);
            EXPECT_EQ (parsed.options.json, c.json);
            EXPECT_EQ (parsed.options.blockSize, c.blockSize);
            EXPECT_DOUBLE_EQ (parsed.options.referenceHz, c.reference);
        }
    }
}

// Feeds 10 ms readings by hand: A4 from 0 to 0.3 s, a gap to 0.4 s, E4 to 0.6 s, one stray 880 Hz
// reading, then E4 again from 0.61 s. The stray yields no note of its own but still ends the one
// before it, so three notes come out.
TEST (PitchSegmenterTest, MergesReadingsOfOneNoteAndMapsToTheReference)
{
    PitchSegmenter segmenter (442.0);
    double t = 0.0;
    // Advances `t` itself, so successive calls give readings that follow each other without a gap.
    auto read = [&] (bool has, double hz)
    {
        segmenter.addReading (t, t + 0.01, has, hz, 0.9);
        t += 0.01;
    };

    // Cycles through 440.0, 440.1 and 440.2 Hz, ten times each, so the note's frequency has to
    // come out as 440.1 Hz.
    for (int i = 0; i < 30; ++i)
        read (true, 440.0 + (i % 3) * 0.1);
    for (int i = 0; i < 10; ++i)
        read (false, 0.0);
    for (int i = 0; i < 20; ++i)
        read (true, 330.0);
    read (true, 880.0); // a single stray reading is too short to be a note
    for (int i = 0; i < 20; ++i)
        read (true, 330.0);

    // The last E4 is still sounding when the readings end, so finish() has to close it for the
    // count to reach three.
    const auto notes = segmenter.finish();
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].noteName, "A4");
    EXPECT_NEAR (notes[0].frequencyHz, 440.1, 1.0e-9);
    // Cents are measured from the 442 Hz reference, not from 440: 440.1 Hz is about 7.5 cents flat
    // of it.
    EXPECT_NEAR (notes[0].cents, 1200.0 * std::log2 (440.1 / 442.0), 0.01);
    EXPECT_NEAR (notes[0].startSeconds, 0.0, 1.0e-9);
    EXPECT_NEAR (notes[0].endSeconds, 0.3, 1.0e-9);
    EXPECT_EQ (notes[1].noteName, "E4");
    EXPECT_EQ (notes[2].noteName, "E4");
    EXPECT_NEAR (notes[2].startSeconds, 0.61, 1.0e-9);
}

TEST (PitchSegmenterTest, NoteNamesAndCents)
{
    double cents = 0.0;
    EXPECT_EQ (PitchSegmenter::nearestNote (440.0, 440.0, cents), 69);
    EXPECT_NEAR (cents, 0.0, 1.0e-9);
    // 27.5 Hz is 440 / 16, four octaves below A4, so the note number is 69 - 48 = 21.
    EXPECT_EQ (PitchSegmenter::nearestNote (27.5, 440.0, cents), 21);
    EXPECT_EQ (PitchSegmenter::getNoteName (21), "A0");
    EXPECT_EQ (PitchSegmenter::getNoteName (60), "C4");
    // Zero and NaN have no pitch; -1 marks them, as it can't be mistaken for a note number.
    EXPECT_EQ (PitchSegmenter::nearestNote (0.0, 440.0, cents), -1);
    EXPECT_EQ (PitchSegmenter::nearestNote (std::nan (""), 440.0, cents), -1);
}

// --tempo-range MIN-MAX: two tempi joined by a dash, clamped to 30-300 BPM.
TEST (AnalyzeOptions, TempoRange)
{
    struct Case
    {
        juce::StringArray args;
        double min, max; // both 0 with ok: no range; -1: refused
        // Read only in refused rows: a piece of the message that tells which rule turned the range
        // down.
        const char* errorPart = "";
    };

    // A range that overlaps 30-300 is cut to it, so 20-60 becomes 30-60. One wholly outside, such
    // as 400-500, is refused rather than squeezed into 300-300. Spaces around the dash are
    // accepted, but a sign, an exponent, a missing end or a third number is not.
    const Case cases[] = {
        { { "a.wav" }, 0.0, 0.0 },
        { { "--tempo-range", "100-200", "a.wav" }, 100.0, 200.0 },
        { { "--tempo-range=87.5-175", "a.wav" }, 87.5, 175.0 },
        { { "--tempo-range", "100 - 200", "a.wav" }, 100.0, 200.0 },
        { { "--tempo-range", "10-400", "a.wav" }, 30.0, 300.0 },
        { { "--tempo-range", "20-60", "a.wav" }, 30.0, 60.0 },
        { { "--tempo-range", "200-100", "a.wav" }, -1.0, -1.0, "below the second" },
        { { "--tempo-range", "120-120", "a.wav" }, -1.0, -1.0, "below the second" },
        { { "--tempo-range", "0-100", "a.wav" }, -1.0, -1.0, "above 0" },
        { { "--tempo-range", "400-500", "a.wav" }, -1.0, -1.0, "30-300" },
        { { "--tempo-range", "5-20", "a.wav" }, -1.0, -1.0, "30-300" },
        { { "--tempo-range", "100", "a.wav" }, -1.0, -1.0, "such as 100-200" },
        { { "--tempo-range", "fast", "a.wav" }, -1.0, -1.0, "such as 100-200" },
        { { "--tempo-range", "100-200-300", "a.wav" }, -1.0, -1.0, "such as 100-200" },
        { { "--tempo-range", "-100-200", "a.wav" }, -1.0, -1.0, "such as 100-200" },
        { { "--tempo-range", "100-2e2", "a.wav" }, -1.0, -1.0, "such as 100-200" },
        { { "--tempo-range", "100-", "a.wav" }, -1.0, -1.0, "such as 100-200" },
        { { "--tempo-range" }, -1.0, -1.0, "needs a range" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto parsed = parseOptions (c.args);

        if (c.min < 0.0)
        {
            // The message has to name the option first, whichever rule was broken.
            EXPECT_TRUE (parsed.error.startsWith ("--tempo-range")) << parsed.error;
            EXPECT_TRUE (parsed.error.contains (c.errorPart)) << parsed.error;
            continue;
        }

        EXPECT_EQ (parsed.error, "");
        EXPECT_DOUBLE_EQ (parsed.options.tempoRangeMinBpm, c.min);
        EXPECT_DOUBLE_EQ (parsed.options.tempoRangeMaxBpm, c.max);
    }
}

TEST_F (AnalyzeToolFiles, FindsTheNoteAndTheTempo)
{
    // Counted here and not assumed to be 1, since other tests may already have left files in the
    // shared folder.
    const auto before = dir().findChildFiles (juce::File::findFilesAndDirectories, false).size();
    const auto run = runTool ({ "--json", fixture().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");
    EXPECT_EQ (dir().findChildFiles (juce::File::findFilesAndDirectories, false).size(), before) << "nothing is written next to the input";

    const auto json = juce::JSON::parse (run.out);
    ASSERT_TRUE (json.isObject()) << run.out;
    EXPECT_EQ (json["schema"].toString(), "tonlark-analyze");
    EXPECT_EQ (static_cast<int> (json["version"]), 4);
    // JSON null parses to a void var, and looking up a property that isn't there gives one too, so
    // this holds in either case.
    EXPECT_TRUE (json["tempoRange"].isVoid()) << "no range asked for: null";
    EXPECT_EQ (static_cast<double> (json["sampleRate"]), 44100.0);
    EXPECT_NEAR (static_cast<double> (json["durationSeconds"]), 12.0, 0.001);

    const auto* notes = json["notes"].getArray();
    ASSERT_NE (notes, nullptr);
    ASSERT_FALSE (notes->isEmpty());
    const auto& first = notes->getReference (0);
    EXPECT_EQ (first["note"].toString(), "A4");
    // The tighter of the two pitch checks: 3 cents at 440 Hz is about 0.76 Hz, while the next line
    // allows 1 Hz.
    EXPECT_NEAR (static_cast<double> (first["cents"]), 0.0, 3.0);
    EXPECT_NEAR (static_cast<double> (first["frequencyHz"]), 440.0, 1.0);
    EXPECT_LT (static_cast<double> (first["start"]), 0.3);

    const auto tempo = json["tempo"];
    ASSERT_TRUE (tempo.isObject());
    // A tolerance of 4 percent accepts 115.2 to 124.8 BPM.
    EXPECT_NEAR (static_cast<double> (tempo["bpm"]), 120.0, 120.0 * 0.04);
    // One entry for each second of the 12 s file, including the two seconds of tone before the
    // clicks.
    EXPECT_EQ (tempo["bpmPerSecond"].getArray()->size(), 12);

    // A beat every half second from the first click at 2 s to the end, each
    // with its kind.
    const auto* beats = tempo["beats"].getArray();
    ASSERT_NE (beats, nullptr);
    // The file has 20 clicks, so up to two beats may be missing.
    EXPECT_GE (beats->size(), 18);
    EXPECT_LT (static_cast<double> (beats->getFirst()["time"]), 2.5);
    EXPECT_GT (static_cast<double> (beats->getLast()["time"]), 11.0);

    for (const auto& beat : *beats)
        EXPECT_TRUE (beat["kind"].toString() == "measured" || beat["kind"].toString() == "grid") << beat["kind"].toString();

    EXPECT_GE (static_cast<int> (tempo["acceptedBeats"]), 8);
}

TEST_F (AnalyzeToolFiles, ReportsEveryBadFileAndStillAnalysesTheOthers)
{
    const auto empty = dir().getChildFile ("empty.wav");
    empty.replaceWithText ("");
    const auto junk = dir().getChildFile ("junk.flac");
    junk.replaceWithText ("this is not audio at all, just words in a file");
    const auto text = dir().getChildFile ("notes.txt");
    text.replaceWithText ("hello");
    const auto brokenLink = dir().getChildFile ("moved away.wav");
    brokenLink.deleteFile();
    // The object the call is made on is the target and the argument is the link: "moved away.wav"
    // points to "gone.wav", which doesn't exist. The space in the name also checks that a path
    // reaches the program in one piece.
    ASSERT_TRUE (dir().getChildFile ("gone.wav").createSymbolicLink (brokenLink, true));
    const auto truncated = dir().getChildFile ("truncated.wav");
    {
        juce::MemoryBlock data;
        fixture().loadFileAsData (data);
        // The copied header still announces the full 12 s, about 2.1 MB of samples, but only the
        // first 10000 bytes are there.
        truncated.replaceWithData (data.getData(), 10000);
    }

    struct Case
    {
        juce::String path;
        juce::String reason;
    };

    const Case cases[] = {
        { dir().getChildFile ("missing.wav").getFullPathName(), "no such file" },
        { brokenLink.getFullPathName(), "no such file" },
        { empty.getFullPathName(), "the file is empty" },
        { junk.getFullPathName(), "corrupt" },
        { text.getFullPathName(), "unsupported format" },
        { truncated.getFullPathName(), "truncated" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // The bad file comes first, so A4 in the output shows that the program went on after the
        // failure.
        const auto run = runTool ({ "--pitch", c.path, fixture().getFullPathName() });
        // Exit code 1 means that some file failed, even though another was analysed; mistakes on
        // the command line give 2.
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.startsWith ("tonlark-analyze: " + c.path + ": ")) << run.err;
        EXPECT_TRUE (run.err.contains (c.reason)) << run.err;
        EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << "one line per bad file";
        EXPECT_TRUE (run.out.contains ("A4")) << "the good file is still analysed";
    }
}

// The range asked for is used for every file and recorded with its report;
// a malformed one is a mistake on the command line.
TEST_F (AnalyzeToolFiles, TakesATempoRange)
{
    auto run = runTool ({ "--tempo", "--json", "--tempo-range", "100-200", fixture().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto json = juce::JSON::parse (run.out);
    ASSERT_TRUE (json["tempoRange"].isObject()) << run.out;
    EXPECT_EQ (static_cast<double> (json["tempoRange"]["minBpm"]), 100.0);
    EXPECT_EQ (static_cast<double> (json["tempoRange"]["maxBpm"]), 200.0);
    EXPECT_TRUE (json["tempo"].isObject());

    // The text report shows the range after clamping, 30-300, not the 10-400 that was typed.
    run = runTool ({ "--tempo", "--tempo-range", "10-400", fixture().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("Tempo (range 30-300 BPM): ")) << run.out;

    // A refused range is quoted as it was typed, and stdout stays empty because no file is
    // analysed.
    run = runTool ({ "--tempo", "--tempo-range", "200-100", fixture().getFullPathName() });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.err.contains ("--tempo-range 200-100")) << run.err;
    EXPECT_EQ (run.out, "");

    run = runTool ({ "--help" });
    EXPECT_TRUE (run.out.contains ("--tempo-range MIN-MAX")) << run.out;
}

TEST_F (AnalyzeToolFiles, RejectsOutOfRangeOptionsAndUnsupportedRates)
{
    auto run = runTool ({ "--reference", "460", fixture().getFullPathName() });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.err.contains ("430 to 450")) << run.err;
    EXPECT_EQ (run.out, "");

    const auto lowRate = dir().getChildFile ("low-rate.wav");
    {
        // The inner block destroys the writer, and so finishes the file, before the program reads
        // it.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (lowRate.createOutputStream().release(), 4000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 4000);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, 4000);
    }

    run = runTool ({ lowRate.getFullPathName() });
    // An unsupported rate is a fault of the file and not of the command line, hence 1 and not 2.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("sample rate 4000 Hz")) << run.err;

    run = runTool ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.out.startsWith ("Usage: tonlark-analyze"));
}

TEST_F (AnalyzeToolFiles, ReadsManyChannelsAndOtherRates)
{
    const auto wide = dir().getChildFile ("ten-channels-96k.wav");
    writeToneThenClicks (wide, 96000.0, 10);
    const auto run = runTool ({ "--json", "--pitch", wide.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto json = juce::JSON::parse (run.out);
    EXPECT_EQ (static_cast<int> (json["channels"]), 10);
    // All ten channels are reported, but the analysis uses no more than eight of them.
    EXPECT_EQ (static_cast<int> (json["analysedChannels"]), 8);
    // With --pitch alone no tempo is worked out, so the property reads as void.
    EXPECT_TRUE (json["tempo"].isVoid());
    ASSERT_NE (json["notes"].getArray(), nullptr);
    ASSERT_FALSE (json["notes"].getArray()->isEmpty());
    EXPECT_EQ (json["notes"][0]["note"].toString(), "A4");
}
