// tonlark-analyze on a music library: MP3 files, folders, the CSV table and
// parallel jobs. The audio is made by the test; MP3 files are encoded with lame.
#include "AnalyzeOptions.h"
#include "AnalyzeToolRun.h"
#include "CsvReport.h"
#include "OrderedJobs.h"
#include "RhythmSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

using namespace tonlark::analyze;

namespace
{
// Shared by the generators and `writeAudio`, so the length asked for in seconds is also the
// duration of the file.
constexpr double sampleRate = 44100.0;

// A4 with a few harmonics.
std::vector<float> makeTone (double seconds)
{
    // The product is cut to whole samples, 88200 for 2 s. They start at zero, which the loop below
    // relies on because it adds into them.
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate));

    // Partials at 440, 880, 1320 and 1760 Hz with amplitudes 0.4, 0.2, 0.133 and 0.1. They add up
    // to at most about 0.83, so the 16-bit files do not clip.
    for (size_t i = 0; i < samples.size(); ++i)
        for (int h = 1; h <= 4; ++h)
            samples[i] += 0.4f / static_cast<float> (h) * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * h * static_cast<double> (i) / sampleRate));

    return samples;
}

// 2 s of A4, then 30 s of drums at 110 BPM: long enough for the tempo to
// settle, so that what differs between a WAV and its MP3 is the codec and
// not where the estimate happened to be on its way.
std::vector<float> makeToneThenDrums()
{
    // The tone has to come first: the tests look for A4 as the first note of the result.
    auto samples = makeTone (2.0);
    const auto drums = tonlark::testsignals::makeDrumPattern (sampleRate, 110.0, 30.0);
    // The drums follow without a gap, which makes 32 s in all. The truncation test and the CSV
    // test both expect that figure.
    samples.insert (samples.end(), drums.samples.begin(), drums.samples.end());
    return samples;
}

// Writes mono, 16-bit audio in whichever format is passed. It returns void because the ASSERT
// macros leave a function with a plain return.
void writeAudio (juce::AudioFormat& format, const juce::File& file, const std::vector<float>& samples)
{
    // JUCE opens an existing file for appending, so an old one must go first or the new audio
    // would land behind it.
    file.deleteFile();
    // The writer takes over the released stream. Its destructor completes the file, so the audio
    // can be read back only after this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), sampleRate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();

    const float* channels[] { samples.data() };
    ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size())));
}

void writeWav (const juce::File& file, const std::vector<float>& samples)
{
    juce::WavAudioFormat wav;
    writeAudio (wav, file, samples);
}

void writeFlac (const juce::File& file, const std::vector<float>& samples)
{
    juce::FlacAudioFormat flac;
    writeAudio (flac, file, samples);
}

// lame comes with scripts/setup.
void encodeMp3 (const juce::File& wav, const juce::File& mp3)
{
    juce::ChildProcess lame;
    // The arguments go in as an array, not as one command line, so a path with spaces stays one
    // argument.
    ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", "-b", "192", wav.getFullPathName(), mp3.getFullPathName() }))
        << "lame is missing: run scripts/setup";
    // The exit code means something only once the process has ended, hence the wait of up to 60 s
    // before it is read.
    lame.waitForProcessToFinish (60000);
    ASSERT_EQ (lame.getExitCode(), 0u);
    ASSERT_TRUE (mp3.existsAsFile());
}

void writeMp3 (const juce::File& mp3, const std::vector<float>& samples)
{
    // "Zebra.mp3" gives "Zebra.source.wav" in the same folder.
    const auto wav = mp3.withFileExtension ("source.wav");
    writeWav (wav, samples);
    encodeMp3 (wav, mp3);
    // If the intermediate WAV stayed, a folder scan would find it as one more audio file and the
    // expected list and counts would no longer match.
    wav.deleteFile();
}

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Random bytes with a lone MP3 frame header here and there, as binary files
// have them; JUCE's decoder alone would take it for MP3.
juce::MemoryBlock makeBinaryWithFrameHeaders()
{
    // The block starts uninitialised; the first loop below sets each byte before the headers are
    // laid over some of them.
    juce::MemoryBlock bytes (20000);
    // The fixed seed makes the same bytes on each run, so a failure can be repeated.
    juce::Random random (27);
    auto* data = static_cast<juce::uint8*> (bytes.getData());

    for (size_t i = 0; i < bytes.getSize(); ++i)
        data[i] = static_cast<juce::uint8> (random.nextInt (256));

    // Headers go to 0, 997, 1994 and so on up to 19940, 21 in all, so the data also begins with
    // one. The bound keeps the four-byte copy inside the block.
    for (size_t i = 0; i + 4 < bytes.getSize(); i += 997)
    {
        const juce::uint8 header[] { 0xff, 0xfb, 0x90, 0x64 };
        std::memcpy (data + i, header, 4);
    }

    return bytes;
}

// Without the trim, the newline that ends the output would count as one more, empty line. Empty
// output gives no lines at all, so the size can be compared with the number of messages.
juce::StringArray getLines (const juce::String& text)
{
    return juce::StringArray::fromLines (text.trimEnd());
}

// A line that is not valid JSON still adds an entry, a void value. The size is therefore the
// number of lines, and broken JSON shows up in the checks on the fields.
std::vector<juce::var> parseJsonLines (const juce::String& text)
{
    std::vector<juce::var> documents;

    for (const auto& line : getLines (text))
        documents.push_back (juce::JSON::parse (line));

    return documents;
}

// RFC 4180 as a spreadsheet reads it, independent of the writer.
std::vector<juce::StringArray> parseCsv (const juce::String& text)
{
    // `quoted` tells whether commas and line breaks are data or separators. The line "a,b",1 ended
    // by CR LF becomes one row with the two fields a,b and 1.
    std::vector<juce::StringArray> rows;
    juce::StringArray row;
    juce::String field;
    bool quoted = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quoted)
        {
            // The doubled quote must be tested before the single one, or its first half would
            // close the field. Inside quotes, ""hi"" becomes "hi".
            if (c == '"' && *(p + 1) == '"')
            {
                field += '"';
                // Steps over the second quote of the pair; the loop itself steps over the first.
                ++p;
            }
            else if (c == '"')
                quoted = false;
            else
                field += c;
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
        {
            row.add (field);
            field.clear();
        }
        else if (c == '\r' && *(p + 1) == '\n')
        {
            // Only CR LF outside quotes ends a row. The last field has no comma after it, so it is
            // added here.
            row.add (field);
            rows.push_back (row);
            row.clear();
            field.clear();
            ++p;
        }
        else
            field += c;
    }

    // Text after the last CR LF is not returned, so the row counts in the tests also prove that
    // the final row is properly ended.
    return rows;
}

// The WAV and its MP3 are made once for the whole suite because encoding takes time. The tests
// share the folder: each adds files under names of its own and leaves these two unchanged.
class AnalyzeLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // This only picks an unused name in the temporary folder; the directory itself is made in
        // the next step.
        folder = new juce::TemporaryFile ("tonlark-analyze-library");
        dir().createDirectory();
        // The WAV must be complete before the next line, since it is the encoder's input.
        writeWav (toneThenDrumsWav(), makeToneThenDrums());
        encodeMp3 (toneThenDrumsWav(), toneThenDrumsMp3());
    }

    static void TearDownTestSuite()
    {
        // The contents go first: deleting the TemporaryFile removes its path too, but that works
        // only on a file or an empty directory.
        dir().deleteRecursively();
        delete folder;
    }

    static juce::File dir() { return folder->getFile(); }
    static juce::File toneThenDrumsWav() { return dir().getChildFile ("tone-then-drums.wav"); }
    static juce::File toneThenDrumsMp3() { return dir().getChildFile ("tone-then-drums.mp3"); }

    // Null outside the suite's set-up and tear-down, so `dir()` and the paths built on it are
    // usable only between the two.
    static inline juce::TemporaryFile* folder = nullptr;
};
} // namespace

TEST (AnalyzeOptions, OutputFormatsAndJobs)
{
    // Refused command lines give just the arguments and false; the remaining members are then zero
    // and are not compared.
    struct Case
    {
        juce::StringArray args;
        bool ok;
        bool json, csv;
        int jobs;
    };

    // The default depends on the machine, so the expected value comes from the same function
    // instead of a fixed number.
    const auto cores = getDefaultJobCount();
    // 1 and 64 are the ends of the accepted range, with 0 and 65 just outside. A word, a missing
    // value and two output formats at once are refused as well.
    const Case cases[] = {
        { { "a.wav" }, true, false, false, cores },
        { { "--csv", "music" }, true, false, true, cores },
        { { "--json", "--jobs", "3", "music" }, true, true, false, 3 },
        { { "--jobs=1", "music" }, true, false, false, 1 },
        { { "--jobs", "64", "music" }, true, false, false, 64 },
        { { "--jobs", "0", "music" }, false },
        { { "--jobs", "65", "music" }, false },
        { { "--jobs", "two", "music" }, false },
        { { "music", "--jobs" }, false },
        { { "--json", "--csv", "music" }, false },
    };

    EXPECT_GE (cores, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto parsed = parseOptions (c.args);
        EXPECT_EQ (parsed.error.isEmpty(), c.ok) << parsed.error;

        if (c.ok)
        {
            EXPECT_EQ (parsed.options.json, c.json);
            EXPECT_EQ (parsed.options.csv, c.csv);
            EXPECT_EQ (parsed.options.jobs, c.jobs);
        }
    }
}

TEST (CsvReport, QuotesOnlyWhatNeedsIt)
{
    // A comma, a quote, a line feed or a carriage return calls for quotes, and a quote inside is
    // doubled. A space does not, and an empty field stays empty.
    const std::pair<juce::String, juce::String> cases[] = {
        { "plain.wav", "plain.wav" },
        { "with space.wav", "with space.wav" },
        { "a,b.wav", "\"a,b.wav\"" },
        { "say \"hi\".wav", "\"say \"\"hi\"\".wav\"" },
        { "two\nlines.wav", "\"two\nlines.wav\"" },
        { "carriage\rreturn", "\"carriage\rreturn\"" },
        { "", "" },
    };

    for (const auto& [field, quoted] : cases)
        EXPECT_EQ (quoteCsvField (field), quoted) << field;
}

TEST (OrderedJobs, DeliversInTaskOrderWhicheverFinishesFirst)
{
    for (const auto jobs : { 1, 2, 5 })
    {
        SCOPED_TRACE (jobs);
        constexpr int count = 40;
        std::atomic<int> finished { 0 };
        std::vector<int> delivered;

        // With several jobs the first task waits for three others to finish first.
        runInOrder<int> (
            count, jobs,
            [&] (int task, int worker)
            {
                // Worker numbers run from 0 to jobs - 1, so a caller can use them to index one
                // resource per worker.
                EXPECT_LT (worker, jobs);

                // With one job nobody else could raise `finished`, so the wait would never end;
                // that is why `jobs` is tested first. With two, the other worker has to get
                // through tasks 1 to 3 while task 0 is still running.
                while (jobs > 1 && task == 0 && finished.load() < 3)
                    std::this_thread::yield();

                ++finished;
                return task * 10;
            },
            [&] (int task, int& result)
            {
                // The value must belong to the task it is delivered with: task 7 brings 70.
                EXPECT_EQ (result, task * 10);
                // A plain vector without a lock, so the test relies on deliveries not overlapping.
                delivered.push_back (task);
            });

        // Checked with ASSERT because the loop below indexes up to `count`.
        ASSERT_EQ (delivered.size(), static_cast<size_t> (count));

        for (int i = 0; i < count; ++i)
            EXPECT_EQ (delivered[static_cast<size_t> (i)], i);
    }
}

TEST (OrderedJobs, WorkersStayAFewTasksAheadOfTheOldestUndelivered)
{
    // With 2 jobs the window is 4 * 2 = 8 tasks. Task 0 waits until 7 others are done, which are
    // tasks 1 to 7, so a narrower window would leave this test waiting forever.
    constexpr int jobs = 2, count = 200;
    std::atomic<int> delivered { 0 }, finished { 0 }, furthestAhead { 0 };

    runInOrder<int> (
        count, jobs,
        [&] (int task, int)
        {
            // The first task is slow: it ends only after the other worker ran ahead as far as it may.
            while (task == 0 && finished.load() < 4 * jobs - 1)
                std::this_thread::yield();

            // Delivery is in order, so the number delivered is also the index of the oldest task
            // still waiting. Task 7 with nothing delivered is 7 ahead, within the limit of 8.
            furthestAhead = std::max (furthestAhead.load(), task - delivered.load());
            ++finished;
            return task;
        },
        [&] (int, int&)
        { ++delivered; });

    EXPECT_EQ (delivered.load(), count);
    EXPECT_LE (furthestAhead.load(), 4 * jobs);
}

TEST_F (AnalyzeLibrary, Mp3GivesTheTempoAndTheNoteOfItsWav)
{
    // Both files go through one run, and the documents are expected in the order of the arguments:
    // the WAV first, then the MP3.
    const auto run = runTool ({ "--json", "--jobs", "1", toneThenDrumsWav().getFullPathName(), toneThenDrumsMp3().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto documents = parseJsonLines (run.out);
    ASSERT_EQ (documents.size(), 2u) << "one JSON document per line";

    const auto& wav = documents[0];
    const auto& mp3 = documents[1];
    EXPECT_EQ (mp3["format"].toString(), "MP3 file");
    // 0.001 s is about 44 samples, while one MP3 frame holds 1152, so even a single frame of
    // padding left in would fail.
    EXPECT_NEAR (static_cast<double> (mp3["durationSeconds"]), static_cast<double> (wav["durationSeconds"]), 0.001)
        << "the encoder's silence at both ends is not part of the music";

    // The WAV is held to the true tempo within 4 %, 105.6 to 114.4 BPM. The MP3 is held much
    // closer, to the WAV's own estimate.
    EXPECT_NEAR (static_cast<double> (wav["tempo"]["bpm"]), 110.0, 110.0 * 0.04);
    EXPECT_NEAR (static_cast<double> (mp3["tempo"]["bpm"]), static_cast<double> (wav["tempo"]["bpm"]), 0.1);

    ASSERT_FALSE (wav["notes"].getArray()->isEmpty());
    ASSERT_FALSE (mp3["notes"].getArray()->isEmpty());
    EXPECT_EQ (mp3["notes"][0]["note"].toString(), "A4");
    EXPECT_NEAR (static_cast<double> (mp3["notes"][0]["cents"]), static_cast<double> (wav["notes"][0]["cents"]), 1.0);
    EXPECT_NEAR (static_cast<double> (mp3["notes"][0]["start"]), static_cast<double> (wav["notes"][0]["start"]), 0.02);
}

TEST_F (AnalyzeLibrary, CutCorruptOrFakeMp3GetsOneLineAndTheOthersAreStillAnalysed)
{
    juce::MemoryBlock mp3;
    ASSERT_TRUE (toneThenDrumsMp3().loadFileAsData (mp3));

    const auto truncated = dir().getChildFile ("cut short.mp3");
    // The encoder runs at a constant bit rate, so a third of the bytes is about a third of the 32
    // s, roughly 10.7 s. The expected message therefore stops at "10." and leaves the decimals
    // open.
    writeBytes (truncated, juce::MemoryBlock (mp3.getData(), mp3.getSize() / 3));
    const auto corrupt = dir().getChildFile ("corrupt.mp3");
    writeBytes (corrupt, makeBinaryWithFrameHeaders());
    const auto binary = dir().getChildFile ("cover.jpg");
    // The same bytes as corrupt.mp3 under another name. By its extension one is a damaged MP3, the
    // other a format the tool does not read.
    writeBytes (binary, makeBinaryWithFrameHeaders());

    const std::pair<juce::File, juce::String> cases[] = {
        { truncated, "the file is truncated: its header announces 32.00 s of audio but the data stops after about 10." },
        { corrupt, "cannot be decoded: the file is corrupt or truncated" },
        { binary, "unsupported format" },
    };

    for (const auto& [file, reason] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        // The bad file comes first, so the good one is reached only if the run goes on after the
        // failure.
        const auto run = runTool ({ "--pitch", file.getFullPathName(), toneThenDrumsMp3().getFullPathName() });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.startsWith ("tonlark-analyze: " + file.getFullPathName() + ": " + reason)) << run.err;
        EXPECT_EQ (getLines (run.err).size(), 1);
        EXPECT_TRUE (run.out.contains ("A4")) << "the good file is still analysed";
    }
}

TEST_F (AnalyzeLibrary, FolderGivesEveryAudioFileOnceInSortedOrder)
{
    const auto root = dir().getChildFile ("library");
    const auto tone = makeTone (1.0);

    // Audio, by name or by content, in nested folders; sorted as bytes, so
    // capitals first and "d" before "Ü".
    const auto unicodeName = juce::String (juce::CharPointer_UTF8 ("a dir/\xc3\x9cn\xc3\xaf"
                                                                   "code name, \"quoted\".wav"));
    // In the order the tool must report them, because the results are compared index by index. The
    // last one has no extension and can be recognised only by its content.
    const juce::StringArray audio { "Zebra.mp3", "a dir/deeper/still/take.flac", unicodeName, "b/no-extension" };
    // The folders must exist before the files are written, because opening an output stream does
    // not create them.
    root.getChildFile ("a dir/deeper/still").createDirectory();
    root.getChildFile ("b").createDirectory();
    writeMp3 (root.getChildFile ("Zebra.mp3"), tone);
    writeFlac (root.getChildFile ("a dir/deeper/still/take.flac"), tone);
    writeWav (root.getChildFile (unicodeName), tone);
    writeWav (root.getChildFile ("b/no-extension"), tone);

    // Not audio: skipped and counted.
    root.getChildFile ("a dir/notes.txt").replaceWithText ("setlist");
    // An empty file without an audio extension is merely skipped, unlike the empty broken.wav
    // further down, which is an error.
    root.getChildFile ("b/empty").create();
    writeBytes (root.getChildFile ("cover.jpg"), makeBinaryWithFrameHeaders());

    // A loop, and a second way to the same folder: nothing twice, nothing endless.
    ASSERT_EQ (symlink ("..", root.getChildFile ("b/loop").getFullPathName().toRawUTF8()), 0);
    // The target is relative to the folder that holds the link, so from "b" it leads to "a dir"
    // beside it.
    ASSERT_EQ (symlink ("../a dir", root.getChildFile ("b/same as a dir").getFullPathName().toRawUTF8()), 0);

    // The output has to be the same whether one worker does everything or three share the files.
    for (const auto* jobs : { "1", "3" })
    {
        SCOPED_TRACE (jobs);
        const auto run = runTool ({ "--pitch", "--json", "--jobs", jobs, root.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.err;
        // Skipped files are mentioned on stderr but are no failure: the exit status stays 0.
        EXPECT_EQ (run.err, "tonlark-analyze: " + root.getFullPathName() + ": 3 files skipped (not audio)\n");

        const auto documents = parseJsonLines (run.out);
        ASSERT_EQ (documents.size(), static_cast<size_t> (audio.size())) << run.out;

        for (size_t i = 0; i < documents.size(); ++i)
        {
            EXPECT_EQ (documents[i]["file"].toString(), root.getChildFile (audio[static_cast<int> (i)]).getFullPathName());
            EXPECT_EQ (documents[i]["notes"][0]["note"].toString(), "A4");
        }
    }

    // A file that is audio by its name but cannot be read gets its line, and the exit status says so.
    root.getChildFile ("b/broken.wav").create();
    // The trailing slash appears in the folder's own message as typed, but must not double the
    // slash in the paths of the files found.
    const auto run = runTool ({ "--pitch", "--csv", root.getFullPathName() + "/" });
    EXPECT_EQ (run.exitCode, 1);
    const juce::StringArray expectedErrors ("tonlark-analyze: " + root.getFullPathName() + "/b/broken.wav: the file is empty",
                                            "tonlark-analyze: " + root.getFullPathName() + "/: 3 files skipped (not audio)");
    EXPECT_EQ (getLines (run.err), expectedErrors);
    // The header and the four good files make 5 rows; the broken file gets no row.
    EXPECT_EQ (parseCsv (run.out).size(), static_cast<size_t> (audio.size() + 1));
}

TEST_F (AnalyzeLibrary, EmptyAndMissingFolders)
{
    const auto empty = dir().getChildFile ("nothing here");
    empty.createDirectory();
    empty.getChildFile ("readme.txt").replaceWithText ("no music yet");

    // A folder without audio is a valid request: exit status 0 and a table with just its header.
    // The missing folder below is an error.
    auto run = runTool ({ "--csv", empty.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.out, getCsvHeader());
    EXPECT_EQ (run.err, "tonlark-analyze: " + empty.getFullPathName() + ": no audio files found (1 file skipped)\n");

    run = runTool ({ "--csv", dir().getChildFile ("gone").getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("no such file")) << run.err;
}

TEST_F (AnalyzeLibrary, CsvHasAHeaderAndOneRowPerFile)
{
    // The comma and the quotes in the name force the CSV writer to quote the path.
    const auto awkward = dir().getChildFile ("drums, \"live\".wav");
    ASSERT_TRUE (toneThenDrumsWav().copyFileTo (awkward));
    const auto toneOnly = dir().getChildFile ("tone only.wav");
    writeWav (toneOnly, makeTone (3.0));

    const auto run = runTool ({ "--csv", awkward.getFullPathName(), toneOnly.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.startsWith ("file,durationSeconds,bpm,confidence,status,alternates,notes\r\n"));
    // Looks at the raw text, so the quoting is checked without help from `parseCsv`.
    EXPECT_TRUE (run.out.contains ("\"" + awkward.getFullPathName().replace ("\"", "\"\"") + "\","));

    const auto rows = parseCsv (run.out);
    ASSERT_EQ (rows.size(), 3u) << run.out;

    for (const auto& row : rows)
        EXPECT_EQ (row.size(), 7) << row.joinIntoString ("|");

    const auto& drums = rows[1];
    EXPECT_EQ (drums[0], awkward.getFullPathName());
    // 2 s of tone and 30 s of drums.
    EXPECT_NEAR (drums[1].getDoubleValue(), 32.0, 0.001);
    EXPECT_NEAR (drums[2].getDoubleValue(), 110.0, 110.0 * 0.04);
    EXPECT_TRUE (drums[3].containsOnly ("0123456789.") && drums[3].getDoubleValue() <= 1.0) << drums[3];
    EXPECT_NE (drums[4], "");
    // Only the beginning is compared, because the drums may add notes after the A4. The pure tone
    // below must give exactly one.
    EXPECT_TRUE (drums[6].startsWith ("A4")) << drums[6];

    // No tempo: the tempo fields stay empty, the status says why.
    const auto& tone = rows[2];
    EXPECT_EQ (tone[0], toneOnly.getFullPathName());
    EXPECT_EQ (tone[2], "");
    EXPECT_EQ (tone[3], "");
    EXPECT_NE (tone[4], "");
    EXPECT_EQ (tone[5], "");
    EXPECT_EQ (tone[6], "A4");
}
