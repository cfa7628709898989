#include "analysis/pitch/PitchEngine.h"
#include "PitchTestSignals.h"
#include "StringSignals.h"
#include "ToneSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#include <random>
#include <thread>

using namespace tonlark;
using tonlark::testing::append;
using tonlark::testing::makeMonoFrame;
using tonlark::testing::makeSine;

namespace
{

// An engine driven by hand: every pushed block is analysed at once on the
// test's thread.
class ManualPitchEngine
{
public:
    explicit ManualPitchEngine (double rate = 44100.0, int blockSize = 512)
        : sampleRate (rate)
        , blockSize (blockSize)
    {
        engine->setWorkerMode (PitchWorkerMode::manual);
        engine->prepare (sampleRate, blockSize, 1);
    }

    // Pushes the samples block by block; returns the analyses they caused.
    int feed (const std::vector<float>& samples)
    {
        auto analyses = 0;

        for (size_t start = 0; start < samples.size(); start += static_cast<size_t> (blockSize))
        {
            const auto count = static_cast<int> (std::min (samples.size() - start, static_cast<size_t> (blockSize)));
            engine->pushFrame (makeMonoFrame (samples.data() + start, count, sampleRate, nextBlockIndex++));
            analyses += engine->processPendingSamples();
        }

        return analyses;
    }

    PitchResult feedAndRead (const std::vector<float>& samples)
    {
        feed (samples);
        return engine->getLatestResult();
    }

    double sampleRate;
    int blockSize;
    uint64_t nextBlockIndex = 0;
    std::unique_ptr<PitchEngine> engine = std::make_unique<PitchEngine>();
};

bool isFiniteResult (const PitchResult& r)
{
    return std::isfinite (r.confidence) && std::isfinite (r.rawFrequencyHz) && std::isfinite (r.smoothedFrequencyHz)
           && std::isfinite (r.frequencyHz) && std::isfinite (r.cents);
}

void expectEmpty (const PitchResult& r)
{
    EXPECT_FALSE (r.hasPitch);
    EXPECT_EQ (r.midiNote, -1);
    EXPECT_EQ (r.confidence, 0.0f);
    EXPECT_EQ (r.rawFrequencyHz, 0.0f);
    EXPECT_EQ (r.smoothedFrequencyHz, 0.0f);
    EXPECT_EQ (r.frequencyHz, 0.0f);
    EXPECT_EQ (r.cents, 0.0f);
}

} // namespace

//==============================================================================
TEST (PitchEngine, CleanSineAtA4ReadsNote69)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        ManualPitchEngine drive (rate);
        const auto r = drive.feedAndRead (makeSine (440.0, rate, static_cast<int> (rate)));

        ASSERT_TRUE (r.hasPitch);
        EXPECT_NEAR (r.rawFrequencyHz, 440.0f, 0.1f);
        EXPECT_NEAR (r.frequencyHz, 440.0f, 0.1f);
        EXPECT_EQ (r.midiNote, 69);
        EXPECT_NEAR (r.cents, 0.0f, 0.5f);
        EXPECT_GT (r.confidence, 0.95f);
        // Built when the last hop completed, at most two blocks ago.
        EXPECT_GE (r.blockIndex + 2, drive.nextBlockIndex - 1);
    }
}

TEST (PitchEngine, ReportsOnlyFortyToFourThousandHertz)
{
    struct Case
    {
        double frequencyHz;
        bool expectPitch;
    };

    for (const auto c : { Case { 40.0, true }, Case { 4000.0, true }, Case { 30.0, false }, Case { 5000.0, false },
                          Case { 4500.0, false }, Case { 8000.0, false } })
    {
        SCOPED_TRACE (c.frequencyHz);
        ManualPitchEngine drive;
        const auto r = drive.feedAndRead (makeSine (c.frequencyHz, 44100.0, 44100));

        EXPECT_EQ (r.hasPitch, c.expectPitch) << "read " << r.rawFrequencyHz << " Hz";

        if (c.expectPitch)
            EXPECT_NEAR (r.rawFrequencyHz, c.frequencyHz, c.frequencyHz * 0.001);
    }
}

TEST (PitchEngine, FirstFullWindowRunsTheAnalysesThatFellDue)
{
    // Before any note is read the engine analyses every young-note hop, so
    // the first full window runs one analysis per young-note hop of it.
    ManualPitchEngine drive;
    const auto tone = makeSine (440.0, 44100.0, 4096);
    const auto dueAtFirstWindow = PitchEngine::defaultWindowSize / PitchEngine::defaultYoungNoteHopSize;

    for (int block = 0; block < 8; ++block)
    {
        const std::vector<float> part (tone.begin() + block * 512, tone.begin() + (block + 1) * 512);
        EXPECT_EQ (drive.feed (part), block == 7 ? dueAtFirstWindow : 0) << "block " << block;
    }

    EXPECT_EQ (drive.engine->getAnalysisCount(), static_cast<uint64_t> (dueAtFirstWindow));
    EXPECT_TRUE (drive.engine->getLatestResult().hasPitch);

    // From then on, one analysis per hop: the young note's.
    EXPECT_EQ (drive.engine->getCurrentHopSize(), PitchEngine::defaultYoungNoteHopSize);
    EXPECT_EQ (drive.feed (makeSine (440.0, 44100.0, 1024)), 1024 / PitchEngine::defaultYoungNoteHopSize);
}

TEST (PitchEngine, AnalysesEveryYoungNoteHopUntilTheNoteIsSettled)
{
    // A steady tone is young for its first youngNoteSamples; then the hop is
    // the steady one. Each hop has its own window, also when one block spans
    // several hops.
    for (const auto blockSize : { 256, 512, 2048 })
    {
        SCOPED_TRACE (blockSize);
        ManualPitchEngine drive (44100.0, blockSize);
        const auto tone = makeSine (220.0, 44100.0, 44100);
        std::vector<int> hopsSeen;

        for (size_t start = 0; start + static_cast<size_t> (blockSize) <= tone.size(); start += static_cast<size_t> (blockSize))
        {
            drive.engine->pushFrame (makeMonoFrame (tone.data() + start, blockSize, 44100.0, drive.nextBlockIndex++));
            drive.engine->processPendingSamples();
            hopsSeen.push_back (drive.engine->getCurrentHopSize());
        }

        EXPECT_EQ (hopsSeen.front(), PitchEngine::defaultYoungNoteHopSize);
        EXPECT_EQ (hopsSeen.back(), PitchEngine::defaultHopSize);

        // The number of analyses: those due at the first window (which
        // already age the note by all but one of their hops), then young-note
        // hops until the note is youngNoteSamples old, the rest at the steady
        // hop (within a hop either way).
        const auto youngHop = PitchEngine::defaultYoungNoteHopSize;
        const auto dueAtFirstWindow = PitchEngine::defaultWindowSize / youngHop;
        const auto afterFirstWindow = static_cast<int> (hopsSeen.size()) * blockSize - PitchEngine::defaultWindowSize;
        const auto youngAfterFirstWindow = PitchWindowAnalyzer::youngNoteSamples - (dueAtFirstWindow - 1) * youngHop;
        const auto expected = dueAtFirstWindow + youngAfterFirstWindow / youngHop
                              + (afterFirstWindow - youngAfterFirstWindow) / PitchEngine::defaultHopSize;
        EXPECT_NEAR (static_cast<double> (drive.engine->getAnalysisCount()), expected, 2.0);
        EXPECT_NEAR (drive.engine->getLatestResult().rawFrequencyHz, 220.0f, 0.05f);
    }
}

TEST (PitchEngine, QuietInputHoldsThreeSteadyHopsThenEmpties)
{
    // The last pitch stays on show while the analyses have missed for three
    // steady hops (70 ms at 44.1 kHz), whatever the hop: a young note's
    // analyses, a young-note hop apart, hold it as long as a settled note's.
    for (const auto toneSeconds : { 0.15, 1.0 })
    {
        SCOPED_TRACE (toneSeconds);
        ManualPitchEngine drive (44100.0, PitchEngine::defaultYoungNoteHopSize);
        drive.feed (makeSine (440.0, 44100.0, static_cast<int> (toneSeconds * 44100.0)));
        ASSERT_TRUE (drive.engine->getLatestResult().hasPitch);

        // One young-note hop per block from here on: a result carrying an
        // older block index means that analysis missed and published nothing.
        const std::vector<float> quietHop (PitchEngine::defaultYoungNoteHopSize, 0.0001f); // -80 dBFS
        int64_t lastReadingSample = -1, emptySample = -1, sample = 0;

        for (int hop = 0; hop < 64 && emptySample < 0; ++hop)
        {
            drive.feed (quietHop);
            sample += PitchEngine::defaultYoungNoteHopSize;
            const auto r = drive.engine->getLatestResult();
            const auto currentBlock = drive.nextBlockIndex - 1;

            if (r.hasPitch && r.blockIndex == currentBlock)
            {
                lastReadingSample = sample;
            }
            else if (! r.hasPitch)
            {
                emptySample = sample;
                EXPECT_EQ (r.blockIndex, currentBlock);
                expectEmpty (r);
            }
        }

        ASSERT_GE (lastReadingSample, 0);
        ASSERT_GE (emptySample, 0);
        const auto hold = PitchEngine::missesBeforeClearing * PitchEngine::defaultHopSize;
        EXPECT_GT (emptySample - lastReadingSample, hold);
        EXPECT_LE (emptySample - lastReadingSample, hold + PitchEngine::defaultHopSize);
    }

    ManualPitchEngine drive (44100.0, 1024);
    drive.feed (makeSine (440.0, 44100.0, 8192));
    const std::vector<float> quietHop (1024, 0.0001f);

    for (int hop = 0; hop < 16; ++hop)
        drive.feed (quietHop);

    // Every further miss publishes an empty result again.
    drive.feed (quietHop);
    const auto again = drive.engine->getLatestResult();
    EXPECT_FALSE (again.hasPitch);
    EXPECT_EQ (again.blockIndex, drive.nextBlockIndex - 1);
}

namespace
{
float centsAbove (float hz, float cents)
{
    return hz * std::pow (2.0f, cents / 1200.0f);
}

// The smoothed frequencies the engine makes of a run of raw readings.
std::vector<float> smoothRun (const std::vector<float>& raw)
{
    auto engine = std::make_unique<PitchEngine>();
    std::vector<float> smoothed;
    uint64_t block = 0;

    for (const auto f : raw)
        smoothed.push_back (engine->buildPitchResult (f, 0.9f, ++block).smoothedFrequencyHz);

    return smoothed;
}
} // namespace

TEST (PitchEngine, SmoothingFollowsHowTheNoteBehaves)
{
    constexpr float a4 = 440.0f;

    // A one-off reading 100 cents away (a glitch, or the first of a new
    // note) pulls the reading 35 % of the way; the second in a row is a new
    // note, shown as read.
    const auto jump = smoothRun ({ a4, 466.0f, a4 });
    EXPECT_NEAR (jump[1], a4 + 26.0f * 0.35f, 1.0e-3f);
    EXPECT_NEAR (jump[2], jump[1] + (a4 - jump[1]) * 0.35f, 1.0e-3f);

    const auto newNote = smoothRun ({ a4, 466.0f, 466.5f });
    EXPECT_FLOAT_EQ (newNote[2], 466.5f);

    // A plucked note settling from 14 cents sharp: followed closely, within
    // 2 cents of each reading (averaging would still be 8 cents behind).
    std::vector<float> glide;
    for (const auto c : { 14.0f, 10.0f, 7.0f, 5.0f, 3.5f, 2.5f, 2.0f })
        glide.push_back (centsAbove (a4, c));

    const auto settled = smoothRun (glide);
    for (size_t i = 1; i < glide.size(); ++i)
        EXPECT_LT (std::abs (1200.0f * std::log2 (settled[i] / glide[i])), 2.0f) << "reading " << i;

    // Vibrato of +-15 cents around A4 (a bowed or sung note): once the pitch
    // turns back the readings are averaged, and the shown pitch stays far
    // closer to the centre than the readings swing.
    std::vector<float> vibrato;
    for (int i = 0; i < 60; ++i)
        vibrato.push_back (centsAbove (a4, 15.0f * std::sin (0.75f * static_cast<float> (i))));

    const auto averaged = smoothRun (vibrato);
    for (size_t i = 20; i < averaged.size(); ++i)
        EXPECT_LT (std::abs (1200.0f * std::log2 (averaged[i] / a4)), 7.5f) << "reading " << i;

    // A note from silence starts at its own reading; note and cents follow
    // the smoothed frequency.
    auto engine = std::make_unique<PitchEngine>();
    const auto first = engine->buildPitchResult (a4, 0.9f, 1);
    EXPECT_FLOAT_EQ (first.smoothedFrequencyHz, a4);
    const auto next = engine->buildPitchResult (centsAbove (a4, 30.0f), 0.9f, 2);
    EXPECT_EQ (next.frequencyHz, next.smoothedFrequencyHz);
    EXPECT_FLOAT_EQ (next.rawFrequencyHz, centsAbove (a4, 30.0f));
    const auto note = PitchEngine::frequencyToMidiNote (next.smoothedFrequencyHz);
    EXPECT_EQ (next.midiNote, static_cast<int> (std::round (note)));
    EXPECT_NEAR (next.cents, (note - static_cast<float> (next.midiNote)) * 100.0f, 1.0e-3f);
}

TEST (PitchEngine, FrequencyToMidiNote)
{
    EXPECT_FLOAT_EQ (PitchEngine::frequencyToMidiNote (440.0f), 69.0f);
    EXPECT_NEAR (PitchEngine::frequencyToMidiNote (261.6256f), 60.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (PitchEngine::frequencyToMidiNote (0.0f), -1.0f);
    EXPECT_FLOAT_EQ (PitchEngine::frequencyToMidiNote (-5.0f), -1.0f);
    EXPECT_FLOAT_EQ (PitchEngine::frequencyToMidiNote (std::numeric_limits<float>::quiet_NaN()), -1.0f);
}

TEST (PitchEngine, NonFiniteSamplesCountAsSilence)
{
    ManualPitchEngine drive;
    drive.feed (makeSine (440.0, 44100.0, 22050));

    std::vector<float> burst (4096, std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 0; i < burst.size(); i += 3)
        burst[i] = (i % 2 == 0) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

    drive.feed (burst);
    EXPECT_TRUE (isFiniteResult (drive.engine->getLatestResult()));

    // Half a second of the tone afterwards reads A4 again.
    const auto r = drive.feedAndRead (makeSine (440.0, 44100.0, 22050));
    ASSERT_TRUE (r.hasPitch);
    EXPECT_TRUE (isFiniteResult (r));
    EXPECT_EQ (r.midiNote, 69);
    EXPECT_NEAR (r.smoothedFrequencyHz, 440.0f, 0.5f);

    for (int i = 0; i < PitchEngine::maxWindowSize; ++i)
        ASSERT_TRUE (std::isfinite (drive.engine->getAnalysisWindow()[i]));
}

TEST (PitchEngine, HugeSamplesDoNotBreakTheAnalysis)
{
    ManualPitchEngine drive;
    auto loud = makeSine (440.0, 44100.0, 22050, 3.0e38f);
    const auto r = drive.feedAndRead (loud);
    EXPECT_TRUE (isFiniteResult (r));

    const auto after = drive.feedAndRead (makeSine (440.0, 44100.0, 22050));
    ASSERT_TRUE (after.hasPitch);
    EXPECT_EQ (after.midiNote, 69);
}

TEST (PitchEngine, StereoFramesAreMixedToTheirMean)
{
    auto engine = std::make_unique<PitchEngine>();
    engine->setWorkerMode (PitchWorkerMode::manual);
    engine->prepare (44100.0, 512, 2);

    // Opposite channels cancel: the mean is silence, so no pitch.
    const auto left = makeSine (440.0, 44100.0, 22050);
    std::vector<float> right (left.size());
    std::transform (left.begin(), left.end(), right.begin(), [] (float s)
                    { return -s; });

    AudioFrame frame = makeMonoFrame (left.data(), static_cast<int> (left.size()), 44100.0, 7);
    frame.numChannels = 2;
    frame.channels[1] = { right.data(), static_cast<int> (right.size()) };

    engine->pushFrame (frame);
    engine->processPendingSamples();
    EXPECT_FALSE (engine->getLatestResult().hasPitch);
    EXPECT_EQ (engine->getLatestResult().blockIndex, 7u);
}

TEST (PitchEngine, FullQueueKeepsTheNewestSamplesOfABlock)
{
    auto engine = std::make_unique<PitchEngine>();
    engine->setWorkerMode (PitchWorkerMode::manual);
    engine->prepare (44100.0, 512, 1);

    // Longer than the queue: only its last 32767 samples fit. They end in
    // silence, so the last analyses see no pitch; had the start of the block
    // been kept, the tone would still fill the final window.
    auto block = makeSine (440.0, 44100.0, 40000 - 8192);
    append (block, std::vector<float> (8192, 0.0f));

    engine->pushFrame (makeMonoFrame (block.data(), static_cast<int> (block.size()), 44100.0, 1));
    const auto analyses = engine->processPendingSamples();

    // The samples kept span as many hops as the queue holds, young-note
    // hops or steady ones.
    EXPECT_GE (analyses, (PitchEngine::queueSize - 1) / PitchEngine::defaultHopSize);
    EXPECT_LE (analyses, (PitchEngine::queueSize - 1) / PitchEngine::defaultYoungNoteHopSize);
    EXPECT_FALSE (engine->getLatestResult().hasPitch);
}

TEST (PitchEngine, ANewNoteUnsureOfItsPeriodWaitsForASurerReading)
{
    // A tone in white noise, after a quarter second of the noise alone. A
    // clean tone is shown from its first reading (a young-note hop after a
    // third of the window holds it); in noise, a first reading barely sure
    // of its period (under 0.72) is withheld, and the next, surer one is
    // shown a young-note hop later.
    const struct
    {
        double snrDb;
        double shownBy; // seconds after the tone starts
        int withheld;
    } cases[] { { 30.0, 0.04, 0 }, { 12.0, 0.08, 1 }, { 10.0, 0.1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.snrDb);
        ManualPitchEngine drive;
        std::mt19937 random (11);
        const auto noiseRms = 0.3 / std::sqrt (2.0) * std::pow (10.0, -c.snrDb / 20.0);
        std::normal_distribution<float> noise (0.0f, static_cast<float> (noiseRms));
        const auto lead = static_cast<size_t> (0.25 * 44100.0);
        std::vector<float> audio (lead + 44100);
        const auto tone = makeSine (220.0, 44100.0, 44100);

        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] = noise (random) + (i >= lead ? 0.3f * tone[i - lead] : 0.0f);

        auto shownAt = -1.0;
        auto withheld = 0;

        for (size_t start = 0; start + 512 <= audio.size() && shownAt < 0.0; start += 512)
        {
            drive.engine->pushFrame (makeMonoFrame (audio.data() + start, 512, 44100.0, drive.nextBlockIndex++));
            drive.engine->processPendingSamples();
            const auto r = drive.engine->getLatestResult();
            const auto& window = drive.engine->getLastWindowReading();

            if (window.hasPitch && window.confidence < 0.72f && ! r.hasPitch)
                ++withheld;

            if (r.hasPitch)
            {
                shownAt = (static_cast<double> (start + 512) - static_cast<double> (lead)) / 44100.0;
                EXPECT_EQ (r.midiNote, 57);
                EXPECT_GE (shownAt, 0.0);
            }
        }

        EXPECT_GE (shownAt, 0.0);
        EXPECT_LE (shownAt, c.shownBy);
        EXPECT_EQ (withheld, c.withheld);
    }
}

TEST (PitchEngine, PrepareAndResetClearEverything)
{
    ManualPitchEngine drive;
    drive.feed (makeSine (440.0, 44100.0, 8192));
    ASSERT_TRUE (drive.engine->getLatestResult().hasPitch);

    drive.engine->reset();
    expectEmpty (drive.engine->getLatestResult());
    EXPECT_EQ (drive.engine->getAnalysisCount(), 0u);
    EXPECT_FALSE (drive.engine->isWorkerRunning());

    drive.engine->prepare (48000.0, 256, 2);
    expectEmpty (drive.engine->getLatestResult());
    EXPECT_EQ (drive.engine->getSampleRate(), 48000.0);

    // A sample rate that makes no sense falls back to the default.
    drive.engine->prepare (0.0, 256, 2);
    EXPECT_EQ (drive.engine->getSampleRate(), PitchEngine::defaultSampleRate);
}

TEST (PitchEngine, WorkerThreadComputesWhatTheManualDriveComputes)
{
    const auto tone = makeSine (329.63, 44100.0, 30000);

    // The same samples, all queued before anyone drains them: the worker
    // then reads exactly the chunks the manual drive reads.
    auto queueAll = [&tone] (PitchEngine& engine)
    {
        engine.setWorkerMode (PitchWorkerMode::manual);
        engine.prepare (44100.0, 500, 1);

        for (size_t start = 0; start < tone.size(); start += 500)
            engine.pushFrame (makeMonoFrame (tone.data() + start, 500, 44100.0, start / 500));
    };

    auto manual = std::make_unique<PitchEngine>();
    queueAll (*manual);
    manual->processPendingSamples();

    auto threaded = std::make_unique<PitchEngine>();
    queueAll (*threaded);
    threaded->setWorkerMode (PitchWorkerMode::thread);
    EXPECT_TRUE (threaded->isWorkerRunning());
    EXPECT_EQ (threaded->processPendingSamples(), 0); // the worker owns the queue now

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (threaded->getAnalysisCount() < manual->getAnalysisCount() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    threaded->stopWorkerThread();

    const auto a = manual->getLatestResult();
    const auto b = threaded->getLatestResult();
    EXPECT_EQ (threaded->getAnalysisCount(), manual->getAnalysisCount());
    EXPECT_TRUE (a.hasPitch);
    EXPECT_EQ (a.hasPitch, b.hasPitch);
    EXPECT_EQ (a.rawFrequencyHz, b.rawFrequencyHz);
    EXPECT_EQ (a.smoothedFrequencyHz, b.smoothedFrequencyHz);
    EXPECT_EQ (a.confidence, b.confidence);
    EXPECT_EQ (a.midiNote, b.midiNote);
    EXPECT_EQ (a.cents, b.cents);
    EXPECT_EQ (a.blockIndex, b.blockIndex);
}

TEST (PitchEngine, LiveWorkerFindsThePitch)
{
    auto engine = std::make_unique<PitchEngine>();
    engine->prepare (44100.0, 512, 1);
    ASSERT_TRUE (engine->isWorkerRunning());

    const auto tone = makeSine (220.0, 44100.0, 512 * 200);
    PitchResult r;

    for (int block = 0; block < 200 && ! r.hasPitch; ++block)
    {
        engine->pushFrame (makeMonoFrame (tone.data() + block * 512, 512, 44100.0, static_cast<uint64_t> (block)));
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        r = engine->getLatestResult();
    }

    ASSERT_TRUE (r.hasPitch);
    EXPECT_EQ (r.midiNote, 57);

    engine->reset();
    EXPECT_FALSE (engine->isWorkerRunning());
}

TEST (PitchEngine, AnalysesItsNewestWindowAsTheWindowAnalyzerDoes)
{
    // The engine only feeds the window analysis: from its history it must
    // hand over exactly the newest window, and report what the analysis found.
    std::mt19937 random (5);
    auto tone = tonlark::testsignals::makeTone (tonlark::testsignals::ToneKind::pluckedString, 98.0, 44100.0, 6000, random);
    tonlark::testsignals::addWhiteNoise (tone, 20.0, random);

    auto engine = std::make_unique<PitchEngine>();
    engine->setWorkerMode (PitchWorkerMode::manual);
    engine->prepare (44100.0, 512, 1);
    engine->pushSamplesToHistory (tone.data(), static_cast<int> (tone.size()));
    const auto n = engine->getWindowSize();
    ASSERT_TRUE (engine->copyLatestAnalysisWindow (n, n));
    float frequency = 0.0f, confidence = 0.0f, level = 0.0f;
    const auto found = engine->runYinAnalysis (n, frequency, confidence, level);

    auto analyzer = std::make_unique<PitchWindowAnalyzer>();
    const auto reading = analyzer->analyse (tone.data() + tone.size() - static_cast<size_t> (n), n, 44100.0);

    EXPECT_TRUE (found);
    EXPECT_EQ (found, reading.hasPitch);
    EXPECT_EQ (frequency, reading.frequencyHz);
    EXPECT_EQ (confidence, reading.confidence);
    EXPECT_EQ (level, reading.levelDb);
    EXPECT_EQ (engine->getLastDifferenceLags(), analyzer->getDifferenceFunction().getLagsReady());
    EXPECT_EQ (engine->getLastDifference (200), analyzer->getDifferenceFunction().getDifference (200));
}

TEST (PitchEngine, EachAnalysisIsToldWhatTheOneBeforeRead)
{
    // A sampled bass note's sustain loop matches twice its period a little
    // better than its period (see makeSampledLowNote); the window alone reads
    // it an octave low, and only what the analysis before read keeps it in
    // its octave. The engine must hand that on from one hop to the next.
    const auto noteHz = 82.40689;
    const auto note = tonlark::testsignals::makeSampledLowNote (noteHz, 2.0, 0.6, 44100.0, 40);
    const auto trueHz = tonlark::testsignals::getStringPartialHz (noteHz, 1, 1.0e-4);
    ManualPitchEngine drive (44100.0, PitchEngine::defaultHopSize);
    auto readings = 0;

    for (size_t start = 0; start + PitchEngine::defaultHopSize <= note.size(); start += PitchEngine::defaultHopSize)
    {
        drive.engine->pushFrame (makeMonoFrame (note.data() + start, PitchEngine::defaultHopSize, 44100.0, drive.nextBlockIndex++));

        // Through the loop.
        if (drive.engine->processPendingSamples() == 0 || start < static_cast<size_t> (0.8 * 44100.0))
            continue;

        const auto r = drive.engine->getLatestResult();
        ASSERT_TRUE (r.hasPitch);
        EXPECT_NEAR (1200.0 * std::log2 (r.rawFrequencyHz / trueHz), 0.0, 35.0) << "at " << start / 44100.0 << " s";
        ++readings;
    }

    EXPECT_GT (readings, 30);
}
