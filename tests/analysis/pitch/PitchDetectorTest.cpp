/*
 * Checks how PitchDetector turns raw pitch readings into the result on show: which readings it
 * accepts, how long it holds a note and how the note fades. The fixture tests hand made-up
 * readings straight to buildDisplayedPitchResult and let time pass by running silent blocks
 * through analyze, so times are exact to one block. Both paths act on the same held result and
 * sticky note inside the detector, so the order of offers and waits matters. The audio tests at
 * the end send real samples through the detector and through the whole AnalysisEngine.
 */
#include "analysis/core/AnalysisEngine.h"
#include "analysis/pitch/PitchDetector.h"
#include "PitchTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace tonlark;
using tonlark::testing::makeMonoFrame;
using tonlark::testing::makeSine;

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms

// Equal temperament from A4 = note 69, twelve steps to the octave: note 72 gives 440 * 2^(3/12),
// about 523.25 Hz.
float noteFrequency (int note)
{
    return 440.0f * std::pow (2.0f, static_cast<float> (note - 69) / 12.0f);
}

// A raw engine result as the worker would publish it.
PitchResult makeRaw (float frequencyHz, float confidence, uint64_t blockIndex)
{
    PitchResult r;
    r.hasPitch = true;
    r.confidence = confidence;
    r.rawFrequencyHz = frequencyHz;
    r.smoothedFrequencyHz = frequencyHz;
    r.frequencyHz = frequencyHz;
    const auto note = PitchEngine::frequencyToMidiNote (frequencyHz);
    // The nearest note is taken and the rest becomes signed cents: 445 Hz is note 69.196, so 69
    // and +19.6 cents, while 455 Hz is 69.58, so 70 and -42 cents.
    r.midiNote = static_cast<int> (std::round (note));
    r.cents = (note - static_cast<float> (r.midiNote)) * 100.0f;
    r.blockIndex = blockIndex;
    return r;
}

// Raw readings are offered directly; time passes through silent blocks,
// which the (manually driven) engine answers with no pitch.
class DisplayedPitch : public ::testing::Test
{
protected:
    // Also called by the table tests before each row, to prepare the same detector again so that a
    // row does not start from the note of the row before.
    void SetUp() override
    {
        detector->setPitchWorkerMode (PitchWorkerMode::manual);
        detector->prepare (rate, blockSize, 1);
    }

    // Takes no time: the frame carries the current blockIndex, which only waitSeconds advances.
    // The raw index does go up with each call, because a reading with an index already judged
    // would be ignored.
    PitchResult offer (float frequencyHz, float confidence)
    {
        return detector->buildDisplayedPitchResult (makeRaw (frequencyHz, confidence, ++rawIndex),
                                                    makeMonoFrame (silence.data(), blockSize, rate, blockIndex));
    }

    // Runs silent blocks for the given time; returns the last shown result.
    PitchResult waitSeconds (double seconds)
    {
        // Rounded, not truncated, since one block decides some cases: 0.45 s must be 45 blocks and
        // 0.44 s 44. Zero seconds runs no block and returns whatever state held before, not the
        // last offer.
        const auto blocks = static_cast<int> (std::lround (seconds * rate / blockSize));

        for (int i = 0; i < blocks; ++i)
            detector->analyze (makeMonoFrame (silence.data(), blockSize, rate, ++blockIndex), state);

        return state.getPitchResult();
    }

    std::unique_ptr<PitchDetector> detector = std::make_unique<PitchDetector>();
    std::vector<float> silence = std::vector<float> (blockSize, 0.0f);
    AnalysisState state;
    // Starts far above the block indices the silent blocks reach (197 in the longest test), so an
    // offered reading cannot share an index with a result from those blocks.
    uint64_t rawIndex = 1000;
    uint64_t blockIndex = 0;
};

} // namespace

//==============================================================================
TEST_F (DisplayedPitch, AcceptanceDependsOnConfidenceAndJump)
{
    struct Case
    {
        const char* name;
        float heldConfidence; // 0 = nothing held; 0.68 or more makes note 69 sticky
        double waitBefore; // seconds without acceptance before the reading
        float frequencyHz;
        float confidence;
        bool accepted;
    };

    const auto a4 = noteFrequency (69);
    const auto aSharp4 = noteFrequency (70);
    const auto b4 = noteFrequency (71);

    // Neighbouring rows form pairs that differ in one input and in the outcome, so each pair
    // brackets one rule. A first reading is refused at 0.49 and taken at 0.50; A#4 at 0.72 is
    // refused after 0.44 s and taken one block later, at 0.45 s.
    const Case cases[] {
        { "first reading, too weak", 0.0f, 0.0, a4, 0.49f, false },
        { "first reading", 0.0f, 0.0, a4, 0.50f, true },
        { "semitone from a sticky note, too weak", 0.9f, 0.0, aSharp4, 0.87f, false },
        { "semitone from a sticky note", 0.9f, 0.0, aSharp4, 0.88f, true },
        { "semitone from a loose note is not free", 0.6f, 0.0, aSharp4, 0.6f, false },
        { "whole tone from a loose note is free", 0.6f, 0.0, b4, 0.6f, true },
        { "whole tone from a sticky note, too weak", 0.9f, 0.0, b4, 0.6f, false },
        { "whole tone from a sticky note", 0.9f, 0.0, b4, 0.66f, true },
        { "same note, weak", 0.9f, 0.0, 441.0f, 0.10f, true },
        { "same note, too weak", 0.9f, 0.0, 441.0f, 0.09f, false },
        { "stale shown note, semitone away", 0.9f, 0.45, aSharp4, 0.72f, true },
        { "not yet stale, semitone away", 0.9f, 0.44, aSharp4, 0.72f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();

        if (c.heldConfidence > 0.0f)
        {
            ASSERT_TRUE (offer (a4, c.heldConfidence).hasPitch);
            // Both held confidences pass the 0.50 bar for a first reading, but only 0.9 reaches
            // 0.68; after 0.6 the note is shown without being sticky, which reads as -1.
            ASSERT_EQ (detector->getStickyNote(), c.heldConfidence >= 0.68f ? 69 : -1);
            waitSeconds (c.waitBefore);
        }

        const auto expectedNote = static_cast<int> (std::round (PitchEngine::frequencyToMidiNote (c.frequencyHz)));
        const auto shown = offer (c.frequencyHz, c.confidence);

        if (c.accepted)
        {
            EXPECT_TRUE (shown.hasPitch);
            EXPECT_EQ (shown.midiNote, expectedNote);
            // For the 441 Hz row the note is 69 whether or not the reading was taken, so the raw
            // frequency in the held result is what proves acceptance.
            EXPECT_EQ (detector->getHeldResult().rawFrequencyHz, c.frequencyHz);
        }
        else if (c.heldConfidence > 0.0f)
        {
            EXPECT_EQ (shown.midiNote, 69); // the held note stays
            EXPECT_EQ (shown.frequencyHz, a4);
        }
        else
        {
            EXPECT_FALSE (shown.hasPitch);
        }
    }
}

TEST_F (DisplayedPitch, CloseInPitchCrossesANoteBoundary)
{
    // 450 Hz shows as A4; 455 Hz is nearer A#4 but only 19 cents away.
    ASSERT_TRUE (offer (450.0f, 0.6f).hasPitch);

    EXPECT_EQ (offer (455.0f, 0.11f).frequencyHz, 450.0f); // below the 0.12 bar: ignored

    // 450 Hz is note 69.39 and 455 Hz is 69.58, which alone would round to 70. Note 69 must
    // therefore come from the held result, while the raw frequency shows that the reading was
    // taken in.
    const auto shown = offer (455.0f, 0.12f);
    EXPECT_EQ (shown.midiNote, 69); // a soft update keeps the note
    EXPECT_EQ (shown.rawFrequencyHz, 455.0f);
}

TEST_F (DisplayedPitch, WeakReadingOfTheSameNoteIsASoftUpdate)
{
    ASSERT_TRUE (offer (440.0f, 0.9f).hasPitch);
    const auto shown = offer (445.0f, 0.3f);

    EXPECT_EQ (shown.midiNote, 69);
    EXPECT_EQ (shown.frequencyHz, 440.0f);
    EXPECT_FLOAT_EQ (shown.cents, 0.0f);
    EXPECT_EQ (shown.rawFrequencyHz, 445.0f);
    EXPECT_EQ (shown.smoothedFrequencyHz, 445.0f);
    // The confidence moves 18 % of the way to the new reading: 0.738 + 0.054 = 0.792.
    EXPECT_NEAR (shown.confidence, 0.82f * 0.9f + 0.18f * 0.3f, 1.0e-6f);
    EXPECT_EQ (detector->getStickyNote(), 69);
}

TEST_F (DisplayedPitch, AFullUpdateBelowTheStickyBarReleasesAnotherStickyNote)
{
    ASSERT_TRUE (offer (noteFrequency (69), 0.9f).hasPitch);
    // 0.67 is enough to replace a sticky note from this distance but just short of the 0.68 that
    // would make note 72 sticky, so no sticky note remains.
    ASSERT_TRUE (offer (noteFrequency (72), 0.67f).hasPitch); // distant note, not sticky itself
    EXPECT_EQ (detector->getStickyNote(), -1);
}

TEST_F (DisplayedPitch, WhileTheSmoothingCatchesUpTheEstimateIsJudged)
{
    struct Case
    {
        const char* name;
        float estimateHz, smoothedHz;
        int shownNote;
        float shownHz;
    };

    // A4 is shown (sticky). The engine's smoothing is 35 % of the way from
    // A4 to C5, where it names A#4, a note nobody played; within 35 cents
    // of the estimate it is the smoothed frequency that is shown.
    const Case cases[] {
        { "smoothing behind a jump", noteFrequency (72), 466.0f, 72, noteFrequency (72) },
        { "smoothing caught up", 445.0f, 441.0f, 69, 441.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        ASSERT_TRUE (offer (noteFrequency (69), 0.9f).hasPitch);

        // makeRaw fills every frequency and the note from the smoothed value; only the raw
        // estimate is then replaced. In the first row the two are about 200 cents apart, so the
        // estimate is shown; in the second about 16 cents, so the smoothed 441 Hz is.
        auto raw = makeRaw (c.smoothedHz, 0.95f, ++rawIndex);
        raw.rawFrequencyHz = c.estimateHz;
        const auto shown = detector->buildDisplayedPitchResult (raw, makeMonoFrame (silence.data(), blockSize, rate, blockIndex));

        EXPECT_EQ (shown.midiNote, c.shownNote);
        EXPECT_FLOAT_EQ (shown.frequencyHz, c.shownHz);
        EXPECT_EQ (shown.rawFrequencyHz, c.estimateHz);
        EXPECT_EQ (shown.smoothedFrequencyHz, c.smoothedHz);
    }
}

TEST_F (DisplayedPitch, TheSameRawResultIsJudgedOnce)
{
    const auto frame = makeMonoFrame (silence.data(), blockSize, rate, 0);
    auto raw = makeRaw (440.0f, 0.4f, 77);
    EXPECT_FALSE (detector->buildDisplayedPitchResult (raw, frame).hasPitch);

    // Same block index, now confident: not looked at again.
    raw.confidence = 0.9f;
    EXPECT_FALSE (detector->buildDisplayedPitchResult (raw, frame).hasPitch);

    // Only the index changes here, so acceptance now shows that the index alone marks a reading as
    // new.
    raw.blockIndex = 78;
    EXPECT_TRUE (detector->buildDisplayedPitchResult (raw, frame).hasPitch);
}

TEST_F (DisplayedPitch, StickyNoteIsHeldThenFaded)
{
    ASSERT_TRUE (offer (440.0f, 0.9f).hasPitch);

    auto shown = waitSeconds (0.64);
    EXPECT_TRUE (shown.hasPitch);
    EXPECT_FLOAT_EQ (shown.confidence, 0.9f);

    // Waits add up from the accepted reading, since silence never renews it: 64 + 36 blocks make
    // 1.0 s.
    shown = waitSeconds (0.36); // 1.0 s
    EXPECT_TRUE (shown.hasPitch);
    EXPECT_EQ (shown.midiNote, 69);
    EXPECT_GT (shown.confidence, 0.06f);
    EXPECT_LT (shown.confidence, 0.9f);
    EXPECT_FLOAT_EQ (detector->getHeldResult().confidence, 0.9f); // only the shown value fades

    // The shown confidence drops below 0.06 at about 1.95 s, before the 2 s limit.
    EXPECT_TRUE (waitSeconds (0.9).hasPitch); // 1.9 s
    shown = waitSeconds (0.07); // 1.97 s
    EXPECT_FALSE (shown.hasPitch);
    EXPECT_EQ (shown.midiNote, -1);
    EXPECT_EQ (detector->getStickyNote(), -1);
    EXPECT_FALSE (detector->getHeldResult().hasPitch);
}

TEST_F (DisplayedPitch, LooseNoteFadesSooner)
{
    ASSERT_TRUE (offer (440.0f, 0.6f).hasPitch);
    ASSERT_EQ (detector->getStickyNote(), -1);

    EXPECT_FLOAT_EQ (waitSeconds (0.27).confidence, 0.6f);

    // A sticky note is still at full confidence after 0.64 s; a loose one is already fading at 0.5
    // s.
    const auto fading = waitSeconds (0.23); // 0.5 s
    EXPECT_TRUE (fading.hasPitch);
    EXPECT_LT (fading.confidence, 0.6f);

    EXPECT_TRUE (waitSeconds (0.5).hasPitch); // 1.0 s
    EXPECT_FALSE (waitSeconds (0.1).hasPitch); // 1.1 s at the latest
}

TEST_F (DisplayedPitch, WithoutASampleRateNothingIsHeld)
{
    // The fixture's detector was prepared with a valid rate, so this test needs one that never
    // was.
    auto fresh = std::make_unique<PitchDetector>();
    const auto shown = fresh->buildDisplayedPitchResult (makeRaw (440.0f, 0.99f, 5),
                                                         makeMonoFrame (silence.data(), blockSize, 0.0, 0));
    // A first reading is accepted by the free rule, but there is no clock to hold it.
    EXPECT_TRUE (shown.hasPitch);
    EXPECT_FALSE (fresh->buildDisplayedPitchResult (PitchResult {}, makeMonoFrame (silence.data(), blockSize, 0.0, 1)).hasPitch);
}

TEST (PitchDistance, CentsBetweenFrequencies)
{
    EXPECT_NEAR (PitchDetector::getPitchDistanceCents (440.0f, 880.0f), 1200.0f, 1.0e-3f);
    EXPECT_NEAR (PitchDetector::getPitchDistanceCents (880.0f, 440.0f), 1200.0f, 1.0e-3f);
    // A frequency of zero or less has no logarithm; the largest float makes it count as far from
    // everything in a closeness comparison.
    EXPECT_EQ (PitchDetector::getPitchDistanceCents (0.0f, 440.0f), std::numeric_limits<float>::max());
    EXPECT_EQ (PitchDetector::getPitchDistanceCents (440.0f, -1.0f), std::numeric_limits<float>::max());
}

//==============================================================================
TEST (PitchDetectorAudio, ToneAfterANaNBurstReadsA4Again)
{
    auto detector = std::make_unique<PitchDetector>();
    detector->setPitchWorkerMode (PitchWorkerMode::manual);
    detector->prepare (44100.0, 512, 1);
    AnalysisState state;
    uint64_t block = 0;

    // Feeds whole blocks only, so 44100 samples make 86 blocks and the last 68 are dropped. The
    // block index runs on across calls. A failing ASSERT leaves just this lambda, and the test
    // goes on after the call.
    auto run = [&] (const std::vector<float>& samples)
    {
        for (size_t start = 0; start + 512 <= samples.size(); start += 512)
        {
            detector->analyze (makeMonoFrame (samples.data() + start, 512, 44100.0, block++), state);
            const auto& shown = state.getPitchResult();
            ASSERT_TRUE (std::isfinite (shown.confidence) && std::isfinite (shown.frequencyHz)
                         && std::isfinite (shown.rawFrequencyHz) && std::isfinite (shown.smoothedFrequencyHz)
                         && std::isfinite (shown.cents));
        }
    };

    run (makeSine (440.0, 44100.0, 44100));
    ASSERT_EQ (state.getPitchResult().midiNote, 69);

    run (std::vector<float> (44100, std::numeric_limits<float>::quiet_NaN()));

    run (makeSine (440.0, 44100.0, 22050));
    const auto& shown = state.getPitchResult();
    EXPECT_TRUE (shown.hasPitch);
    EXPECT_EQ (shown.midiNote, 69);
    EXPECT_NEAR (shown.rawFrequencyHz, 440.0f, 0.5f);
    EXPECT_NEAR (shown.smoothedFrequencyHz, 440.0f, 0.5f);
}

TEST (PitchDetectorAudio, AnalysisEngineRunsThePitchAnalysisInManualMode)
{
    auto engine = std::make_unique<AnalysisEngine>();
    engine->setPitchWorkerMode (PitchWorkerMode::manual);
    engine->prepare (44100.0, 512, 2);
    EXPECT_EQ (engine->getPitchWorkerMode(), PitchWorkerMode::manual);

    const auto tone = makeSine (196.0, 44100.0, 22050);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (size_t start = 0; start + 512 <= tone.size(); start += 512)
    {
        // Both channels get the same samples because the pitch engine analyses their mean;
        // opposite signs would cancel to silence.
        buffer.copyFrom (0, 0, tone.data() + start, 512);
        buffer.copyFrom (1, 0, tone.data() + start, 512);
        engine->analyzeBlock (buffer, midi, 2, nullptr);
    }

    AnalysisState out;
    ASSERT_TRUE (engine->pullLatestState (out));
    EXPECT_TRUE (out.getPitchResult().hasPitch);
    // 196 Hz is 14 semitones below A4, hence note 55.
    EXPECT_EQ (out.getPitchResult().midiNote, 55);
}
