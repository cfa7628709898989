// tonlark-analyze --live: the readings of what Live shows over time, from the
// recorder's steps to the program's JSON and summary, and the same engine as
// the window's.
#include "AnalyzeOptions.h"
#include "AnalyzeToolRun.h"
#include "LiveReadings.h"
#include "LiveTempoRun.h"
#include "RhythmSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <set>

using namespace tonlark;
using namespace tonlark::analyze;

namespace
{
constexpr double sampleRate = 44100.0;

// Builds an engine result by hand. A tempo of 0 stands for no tempo, as hasTempo follows from it;
// the rolling average keeps its default, and a test that needs one sets it afterwards.
AudioTempoDetectResult showing (float bpm, AudioTempoDetectStatus status, float confidence = 0.9f)
{
    AudioTempoDetectResult detect;
    detect.status = status;
    detect.result.hasTempo = bpm > 0.0f;
    detect.result.bpm = bpm;
    detect.result.confidence = confidence;
    return detect;
}

// Feeds the recorder blocks of several sizes and checks that there is a reading at every tenth of
// a second, holding what the newest block to have ended by then showed.
TEST (LiveReadingRecorder, ATenthOfASecondAtATimeAsTheNewestEndedBlockLeftIt)
{
    struct Case
    {
        const char* what;
        int blockSize;
        double seconds;
    };

    // A step is 4410 samples at this rate. Blocks of 8192 last 0.186 s, so one call may have to
    // fill in two steps, while blocks of 4410 end exactly on them. The 17-sample case runs for
    // just 0.35 s, which is already 907 blocks.
    const Case cases[] {
        { "512-sample blocks", 512, 3.0 },
        { "blocks longer than a step", 8192, 3.0 },
        { "blocks that end on steps", 4410, 3.0 },
        { "odd blocks", 17, 0.35 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LiveReadingRecorder recorder;
        const auto total = static_cast<long long> (c.seconds * sampleRate);

        // Each block shows its own end time (in hundredths of a BPM) as the
        // tempo, so a reading tells which block it came from.
        for (long long end = c.blockSize; end <= total; end += c.blockSize)
        {
            // A block that ends at 1.5 s shows 101.5 BPM, so taking a neighbouring block's result
            // would show up in the comparison below.
            const auto blockEnd = static_cast<double> (end) / sampleRate;
            recorder.follow (blockEnd, showing (static_cast<float> (100.0 + blockEnd), AudioTempoDetectStatus::Tracking));
        }

        const auto& readings = recorder.getReadings();
        // Only whole blocks are fed, so time is covered up to the last block's end. With 512
        // samples that is 132096 of 132300, or 2.995 s, which gives 29 readings; with 4410 it is
        // the full 3 s and 30 readings. The small addition below keeps rounding from turning 30
        // into 29.
        const auto covered = static_cast<double> (total - total % c.blockSize) / sampleRate;
        EXPECT_EQ (static_cast<int> (readings.size()), static_cast<int> (std::floor (covered * 10.0 + 1.0e-6)));

        for (size_t i = 0; i < readings.size(); ++i)
        {
            const auto& reading = readings[i];
            EXPECT_NEAR (reading.seconds, 0.1 * static_cast<double> (i + 1), 1.0e-9);

            // The block that ended last by then: none before the first.
            const auto lastEnd = std::floor (reading.seconds * sampleRate / c.blockSize + 1.0e-6) * c.blockSize / sampleRate;

            // Of the cases here only the 8192-sample blocks get into this branch: at 0.1 s the
            // first block is still running, so the reading must be empty and Idle. At 0.2 s it has
            // ended, and its 100.186 BPM is expected.
            if (lastEnd <= 0.0)
            {
                EXPECT_FALSE (reading.bpm.has_value()) << "at " << reading.seconds;
                EXPECT_EQ (reading.status, AudioTempoDetectStatus::Idle);
                continue;
            }

            ASSERT_TRUE (reading.bpm.has_value()) << "at " << reading.seconds;
            EXPECT_NEAR (*reading.bpm, 100.0 + lastEnd, 1.0e-3) << "at " << reading.seconds;
            EXPECT_EQ (reading.status, AudioTempoDetectStatus::Tracking);
            EXPECT_NEAR (reading.confidence, 0.9, 1.0e-6);
        }
    }
}

// Checks which number a reading takes: the rolling average if it is above 0, else the plain tempo,
// else none. Without a tempo the confidence is 0 whatever the engine reported, as in the first
// row, where 0.3 goes in.
TEST (LiveReadingRecorder, TheTempoOfTheBigDisplay)
{
    struct Case
    {
        const char* what;
        AudioTempoDetectResult detect;
        float rollingAverage;
        std::optional<double> bpm;
        double confidence;
    };

    const Case cases[] {
        { "no tempo: \"-- BPM\"", showing (0.0f, AudioTempoDetectStatus::Listening, 0.3f), 0.0f, std::nullopt, 0.0 },
        { "the rolling average where there is one", showing (120.4f, AudioTempoDetectStatus::Tracking), 120.1f, 120.1, 0.9 },
        { "else the tempo", showing (97.5f, AudioTempoDetectStatus::Listening, 0.5f), 0.0f, 97.5, 0.5 },
        { "a held tempo is shown", showing (120.0f, AudioTempoDetectStatus::MusicStopped), 0.0f, 120.0, 0.9 },
    };

    // A copy, because the rolling average is filled in on the result before it is turned into a
    // reading.
    for (auto c : cases)
    {
        c.detect.result.rollingAverageBpm = c.rollingAverage;
        const auto reading = LiveReadingRecorder::makeReading (1.0, c.detect);
        EXPECT_EQ (reading.bpm.has_value(), c.bpm.has_value()) << c.what;
        EXPECT_NEAR (reading.bpm.value_or (0.0), c.bpm.value_or (0.0), 1.0e-4) << c.what;
        EXPECT_NEAR (reading.confidence, c.confidence, 1.0e-6) << c.what;
        EXPECT_EQ (reading.status, c.detect.status) << c.what;
    }
}

// --live needs the tempo analysis, so it is refused with --pitch alone, and also with --csv. Alone
// it leaves both analyses on, and with --tempo it leaves pitch off.
TEST (AnalyzeOptions, Live)
{
    struct Case
    {
        juce::StringArray args;
        const char* errorPart; // empty: understood
        bool pitch;
    };

    const Case cases[] {
        { { "--live", "a.wav" }, "", true },
        { { "--tempo", "--live", "--json", "a.wav" }, "", false },
        { { "--live", "--pitch", "--tempo", "a.wav" }, "", true },
        { { "--live", "--pitch", "a.wav" }, "--pitch alone", false },
        { { "--live", "--csv", "a.wav" }, "--csv", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto parsed = parseOptions (c.args);
        // An empty errorPart asks for no error at all; any other has to appear in the message.
        EXPECT_TRUE (juce::String (c.errorPart).isEmpty() ? parsed.error.isEmpty() : parsed.error.contains (c.errorPart)) << parsed.error;

        if (parsed.error.isEmpty())
        {
            EXPECT_TRUE (parsed.options.live);
            EXPECT_TRUE (parsed.options.runTempo);
            EXPECT_EQ (parsed.options.runPitch, c.pitch);
        }
    }

    EXPECT_TRUE (getUsageText().contains ("--live"));
}

// Drums at 120 BPM for 12 s, then 5 s of silence.
class LiveFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new juce::TemporaryFile ("tonlark-live-test");
        folder->getFile().createDirectory();
        // Kept in memory as well as written to the file, so that a test can run the engine
        // directly on the same signal the program reads.
        samples = new std::vector<float> (testsignals::makeDrumPattern (sampleRate, 120.0, 12.0).samples);
        // The added samples are zeros, 220500 of them, which is the 5 s of silence.
        samples->resize (samples->size() + static_cast<size_t> (5.0 * sampleRate), 0.0f);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (fixture().createOutputStream().release(), sampleRate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Both channels point to the same samples, so the stereo file carries one mono signal.
        const float* channels[] { samples->data(), samples->data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 2, static_cast<int> (samples->size())));
    }

    static void TearDownTestSuite()
    {
        // The folder has to be emptied before its TemporaryFile is deleted, and fixture() can't be
        // used after that.
        folder->getFile().deleteRecursively();
        delete folder;
        delete samples;
    }

    static juce::File fixture() { return folder->getFile().getChildFile ("drums-then-silence.wav"); }

    static inline juce::TemporaryFile* folder = nullptr;
    static inline std::vector<float>* samples = nullptr;
};
} // namespace

TEST_F (LiveFiles, JsonHasTenReadingsASecondOfWhatTheWindowShows)
{
    const auto run = runTool ({ "--tempo", "--live", "--json", fixture().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto json = juce::JSON::parse (run.out);
    ASSERT_TRUE (json.isObject()) << run.out;
    EXPECT_EQ (static_cast<int> (json["version"]), 4);

    const auto* live = json["live"].getArray();
    ASSERT_NE (live, nullptr);
    // One reading at each tenth from 0.1 s to 17.0 s, silence included.
    ASSERT_EQ (live->size(), 170) << "ten a second over 17 s";

    const std::set<juce::String> statuses { "Waiting for Audio", "Listening", "Evaluating", "Tracking", "Music Stopped" };
    auto previous = 0.0;
    auto trackedAt120 = false;

    for (const auto& reading : *live)
    {
        const auto time = static_cast<double> (reading["time"]);
        // As `previous` starts at 0, this also requires the first reading to be at 0.1 s.
        EXPECT_NEAR (time - previous, 0.1, 1.0e-6);
        previous = time;
        const auto status = reading["status"].toString();
        EXPECT_EQ (statuses.count (status), 1u) << status << " at " << time;
        if (reading["bpm"].isVoid())
            EXPECT_EQ (static_cast<double> (reading["confidence"]), 0.0) << "no tempo, no confidence, at " << time;

        if (status == "Tracking" && ! reading["bpm"].isVoid())
        {
            EXPECT_NEAR (static_cast<double> (reading["bpm"]), 120.0, 1.0) << "at " << time;
            trackedAt120 = true;
        }

        // From 2 s after the drums end the music has stopped, and its tempo stays.
        if (time >= 14.0)
        {
            EXPECT_EQ (status, "Music Stopped") << "at " << time;
            // A void tempo converts to 0 and would fail here, so this also checks that the tempo
            // is still reported during the silence.
            EXPECT_NEAR (static_cast<double> (reading["bpm"]), 120.0, 1.0) << "at " << time;
        }
    }

    // The check on tracked tempi runs only if there are some; without this line a run that never
    // tracked would get past it.
    EXPECT_TRUE (trackedAt120);
    EXPECT_TRUE (live->getFirst()["bpm"].isVoid()) << "nothing is shown at once";

    const auto withoutLive = juce::JSON::parse (runTool ({ "--tempo", "--json", fixture().getFullPathName() }).out);
    EXPECT_TRUE (withoutLive["live"].isVoid()) << "no readings without --live";
}

TEST_F (LiveFiles, TheSummaryHasALineASecond)
{
    const auto run = runTool ({ "--tempo", "--live", fixture().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto from = run.out.indexOf ("Live, once a second:");
    ASSERT_GE (from, 0) << run.out;
    // Everything after the heading is counted, so the live lines have to be the last part of the
    // summary. The heading itself is removed below, which leaves one line for each of the 17
    // seconds.
    juce::StringArray lines;
    lines.addLines (run.out.substring (from).trimEnd());
    lines.remove (0);
    ASSERT_EQ (lines.size(), 17) << run.out;

    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].trim().startsWith (juce::String (i + 1) + " s ")) << lines[i];

    EXPECT_TRUE (lines[0].contains ("-- BPM")) << lines[0];
    EXPECT_TRUE (lines[16].contains ("Music Stopped") && lines[16].contains ("120.")) << lines[16];
}

// The same engine, block path and rate as the window: the status and whether
// a tempo shows agree with the engine run directly, step by step.
TEST_F (LiveFiles, ReadsWhatTheEngineShowsBlockByBlock)
{
    // The block size is given outright because it has to equal the one passed to runLiveTempo
    // below; otherwise blocks would end at other times and the two runs couldn't be compared.
    const auto run = runTool ({ "--tempo", "--live", "--json", "--block-size", "512", fixture().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto json = juce::JSON::parse (run.out);
    const auto* live = json["live"].getArray();
    ASSERT_NE (live, nullptr);

    const auto trace = testsignals::runLiveTempo (*samples, sampleRate, 512);
    // Kept from one reading to the next: readings and blocks are both in order of time, so the
    // index only moves forward.
    size_t block = 0;

    for (const auto& reading : *live)
    {
        const auto time = static_cast<double> (reading["time"]);

        // Goes on to the last block that ended by the reading's time. At 0.1 s, or 4410 samples,
        // eight blocks of 512 have ended, so the index is 7 and that block's end is at 0.093 s.
        while (block + 1 < trace.blockEndSeconds.size() && trace.blockEndSeconds[block + 1] <= time + 1.0e-9)
            ++block;

        ASSERT_LE (trace.blockEndSeconds[block], time + 1.0e-9);
        EXPECT_EQ (reading["status"].toString(), juce::String (getAudioTempoDetectStatusText (trace.status[block]))) << "at " << time;
        // Compares only whether a tempo is shown, not its value.
        EXPECT_EQ (! reading["bpm"].isVoid(), trace.shownBpm[block] > 0.0f) << "at " << time;
    }
}
