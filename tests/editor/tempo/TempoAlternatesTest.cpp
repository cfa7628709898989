// Alternates, half/double choices and the tempo history, driven with
// scripted detector results and times.
#include "plugin/editor/tempo/choices/TempoAlternates.h"
#include "plugin/editor/tempo/choices/TempoHalfDouble.h"
#include "plugin/editor/tempo/TempoHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds a detector result by hand, so that the tempo classes can be driven without any audio. The
// tests feed such results to TempoAlternates, hand plain tempi to TempoHalfDouble and push
// readings with made-up times into TempoHistory. These classes keep state from one call to the
// next, so where a test walks through a sequence, each step starts from what the step before left
// behind, and the order of the calls is part of the test.
tonlark::AudioTempoDetectResult detected (float bpm, std::vector<std::pair<float, float>> candidates)
{
    tonlark::AudioTempoDetectResult audio;
    // Derived from the tempo, so a bpm of 0 gives a result that has candidates but no tempo, which
    // the "no tempo" row relies on.
    audio.result.hasTempo = bpm > 0.0f;
    audio.result.bpm = bpm;

    for (const auto& [tempo, score] : candidates)
        audio.candidates[audio.candidateCount++] = { true, tempo, score };

    return audio;
}

TEST (TempoAlternates, CollectsTheStrongDistinctCandidates)
{
    struct Case
    {
        const char* what;
        float base;
        std::vector<std::pair<float, float>> candidates;
        // The base tempo comes first, but only when at least one alternate was found; otherwise
        // the list is empty rather than holding the base alone. The search ends after two
        // alternates: in the second row 240 (0.8) is taken and 180 (0.85) is not, because list
        // order counts and not the score.
        std::vector<float> entries;
    };

    // clang-format off
    const Case cases[] {
        { "threshold 0.504; 121 is 120 (tolerance 1.452)", 120.0f, { { 120.0f, 0.9f }, { 121.0f, 0.8f }, { 60.0f, 0.6f }, { 240.0f, 0.4f } }, { 120.0f, 60.0f } },
        { "two alternates, in list order",                 120.0f, { { 60.0f, 0.9f }, { 240.0f, 0.8f }, { 180.0f, 0.85f } },                  { 120.0f, 60.0f, 240.0f } },
        { "the second must differ from the first",        120.0f, { { 60.0f, 0.9f }, { 60.5f, 0.8f }, { 90.0f, 0.7f } },                     { 120.0f, 60.0f, 90.0f } },
        { "every score below 0.08: none",                 120.0f, { { 60.0f, 0.07f }, { 240.0f, 0.05f } },                                   {} },
        { "no candidates: none",                          120.0f, {},                                                                       {} },
        { "no tempo: nothing collected",                  0.0f,   { { 60.0f, 0.9f } },                                                      {} },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        TempoAlternates alternates;
        alternates.collect (detected (c.base, c.candidates), true, false);
        // Also protects the loop below, which reads the expected entries by the index of the real
        // ones.
        ASSERT_EQ (alternates.getCount(), static_cast<int> (c.entries.size())) << c.what;

        for (int i = 0; i < alternates.getCount(); ++i)
            EXPECT_FLOAT_EQ (alternates.getEntry (i), c.entries[(size_t) i]) << c.what << ", entry " << i;
    }

    // 1.452 is 1.2 % of 121, the larger of the two tempi. For 10 and 20 the same share would be
    // 0.24, so the 0.75 expected there is a lower limit. It is also why 60.5 counts as 60 in the
    // table above.
    EXPECT_NEAR (TempoAlternates::getTolerance (120.0f, 121.0f), 1.452f, 1.0e-4f);
    EXPECT_FLOAT_EQ (TempoAlternates::getTolerance (10.0f, 20.0f), 0.75f);
}

TEST (TempoAlternates, CyclingAndWhenTheSelectionGoes)
{
    // One object goes through the whole test. What a later collect does depends on the selection
    // the earlier steps left, so the steps cannot be reordered.
    TempoAlternates alternates;
    const auto three = detected (120.0f, { { 60.0f, 0.9f }, { 240.0f, 0.8f } });
    alternates.collect (three, true, false);

    std::vector<int> seen;

    // Four steps over three entries (120, 60, 240) show the wrap: 60, 240, back to the base at
    // index 0, then 60 again.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (alternates.cycle (true));
        seen.push_back (alternates.getIndex());
    }

    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 0, 1 }));
    EXPECT_FLOAT_EQ (alternates.getSelectedBpm(), 60.0f);

    alternates.collect (detected (121.0f, {}), true, false);
    EXPECT_FLOAT_EQ (alternates.getSelectedBpm(), 60.0f) << "a snapshot without alternates keeps the selection";

    alternates.collect (detected (120.0f, { { 60.0f, 0.9f } }), true, false);
    EXPECT_EQ (alternates.getIndex(), 1) << "two entries now: the selection is kept within them";
    EXPECT_FALSE (alternates.cycle (false)) << "following taps: no cycling";

    alternates.collect (three, true, true);
    EXPECT_EQ (alternates.getIndex(), 0) << "a lock drops the selection";
    EXPECT_EQ (alternates.getCount(), 2) << "but not the alternates";

    // The counterpart of the empty snapshot above: there index 1 was selected and survived, here
    // the lock has put the index back to 0, so nothing holds the alternates.
    alternates.collect (detected (120.0f, {}), true, false);
    EXPECT_EQ (alternates.getCount(), 0) << "nothing selected: alternates that vanish are gone";
    EXPECT_FALSE (alternates.cycle (true));
}

TEST (TempoHalfDouble, AdoptingRescalingAndDropping)
{
    TempoHalfDouble choices;
    TempoHalfDouble::Context audio { true, false, 0.0f, 120.0f };

    // The return value is the new locked tempo. Without a lock there is none to write, so it is 0
    // and the choice is remembered inside the object instead.
    EXPECT_FLOAT_EQ (choices.adopt (TempoSuggestion::halfTime, audio), 0.0f);
    EXPECT_FLOAT_EQ (choices.getAdoptedBpm(), 60.0f);
    EXPECT_FLOAT_EQ (choices.getReferenceBpm (false, 0.0f, 120.0f), 60.0f) << "the choices then read 30 and 120";

    choices.adopt (TempoSuggestion::halfTime, audio);
    EXPECT_FLOAT_EQ (choices.getAdoptedBpm(), 60.0f) << "Half twice is still half of the detector's tempo";

    // The drift is measured from the 120 at which Half was adopted, not from the adopted 60: 124
    // is 4 / 120 = 3.3 % away and 124.3 is 4.3 / 120 = 3.6 %, so the limit lies between them.
    choices.dropIfDrifted (124.0f);
    EXPECT_EQ (choices.getAdopted(), TempoSuggestion::halfTime) << "3.3 % keeps it";
    choices.dropIfDrifted (124.3f);
    EXPECT_EQ (choices.getAdopted(), TempoSuggestion::none) << "3.6 % drops it";
    EXPECT_FLOAT_EQ (choices.getReferenceBpm (false, 0.0f, 124.3f), 124.3f);

    // A lock is rescaled every time, and nothing is adopted.
    TempoHalfDouble::Context locked { true, true, 100.0f, 120.0f };
    // The result has to be stored back into the context by the caller. That is what makes the
    // second Double start from 200 and give 400, whereas an adopted Half does not add up.
    locked.lockedBpm = choices.adopt (TempoSuggestion::doubleTime, locked);
    EXPECT_FLOAT_EQ (locked.lockedBpm, 200.0f);
    EXPECT_FLOAT_EQ (choices.adopt (TempoSuggestion::doubleTime, locked), 400.0f);
    EXPECT_EQ (choices.getAdopted(), TempoSuggestion::none);

    // Following taps there is nothing to choose.
    TempoHalfDouble::Context taps { false, false, 0.0f, 120.0f };
    EXPECT_FLOAT_EQ (choices.adopt (TempoSuggestion::halfTime, taps), 0.0f);
    EXPECT_EQ (choices.getAdopted(), TempoSuggestion::none);

    // With the tempo gone ("-- BPM"), a click brings back nothing, and no
    // choices are offered; a lock still has its choices.
    TempoHalfDouble::Context gone { true, false, 0.0f, 0.0f };
    EXPECT_FLOAT_EQ (choices.adopt (TempoSuggestion::doubleTime, gone), 0.0f);
    EXPECT_EQ (choices.getAdopted(), TempoSuggestion::none);
    EXPECT_FLOAT_EQ (choices.getReferenceBpm (false, 0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (choices.getReferenceBpm (true, 90.0f, 0.0f), 90.0f);

    // An adopted choice goes with the detector's tempo.
    choices.adopt (TempoSuggestion::halfTime, audio);
    ASSERT_EQ (choices.getAdopted(), TempoSuggestion::halfTime);
    EXPECT_FLOAT_EQ (choices.getReferenceBpm (false, 0.0f, 0.0f), 0.0f) << "no choices while the detector has no tempo";
    choices.dropIfDrifted (0.0f);
    EXPECT_EQ (choices.getAdopted(), TempoSuggestion::none) << "the music stopped: Half 60 does not come back with the next tempo";
}

TEST (TempoHistory, SamplingRate)
{
    TempoHistory steady, moving;
    auto storedSteady = 0, storedMoving = 0;

    // Ten seconds of refreshes at 30 per second.
    for (int tick = 0; tick < 300; ++tick)
    {
        // Times run from 1.0 to just under 11.0. A steady tempo is stored at ticks 0, 45, 90 and
        // so on to 270, which makes 7; the moving one gains 0.3 BPM every 15 ticks and is stored
        // at ticks 0 to 285, which makes 20.
        const auto now = 1.0 + tick / 30.0;
        storedSteady += steady.push (120.0f, now) ? 1 : 0;
        storedMoving += moving.push (120.0f + 0.02f * static_cast<float> (tick), now) ? 1 : 0;
    }

    EXPECT_EQ (storedSteady, 7) << "a steady tempo every 1.5 s";
    EXPECT_EQ (storedMoving, 20) << "a moving tempo every 0.5 s";
    // The time is far beyond the last sample, so the interval cannot be the reason for the
    // refusal.
    EXPECT_FALSE (steady.push (0.0f, 100.0)) << "no tempo, no sample";
}

// Holds 120 BPM long enough to measure changes from it.
void holdTempo (TempoHistory& history, float bpm, double& now)
{
    // A number of samples has one gap fewer between them, so dividing by holdSamples - 1 makes the
    // first and last lie holdSeconds apart. The time is advanced before each push and handed back
    // through the reference, so the caller goes on from the last sample.
    for (int i = 0; i < TempoHistory::holdSamples; ++i)
        history.push (bpm, now += TempoHistory::holdSeconds / (TempoHistory::holdSamples - 1));
}

TEST (TempoHistory, ChangeDetection)
{
    struct Case
    {
        const char* what;
        std::vector<float> samples; // after 120 BPM was held
        // The 128.253 in the first row is what comes out when the candidate moves a quarter of the
        // way to each new sample: 128, 128.05, 128.1375, 128.2531. The 120.04 in the last row is 4
        // % of the way from 120 to 121.
        float stable;
        const char* message;
    };

    // clang-format off
    const Case cases[] {
        { "a change, confirmed by the fourth sample", { 128.0f, 128.2f, 128.4f, 128.6f }, 128.253f, "Tempo Change: 120.0 -> 128.3 BPM" },
        { "an octave jump is no change",              { 60.0f, 61.0f, 60.5f, 61.0f, 60.0f }, 120.0f, "" },
        { "a candidate that jumps restarts",          { 128.0f, 125.0f, 128.0f, 128.1f }, 120.0f, "" },
        { "a small drift is followed slowly",         { 121.0f },                          120.04f,  "" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        TempoHistory history;
        auto now = 10.0;
        holdTempo (history, 120.0f, now);
        // Changes are only measured from a held tempo, so without this the rows that expect no
        // change would prove nothing.
        ASSERT_TRUE (history.isTempoHeld()) << c.what;

        // Steps of 0.6 s are longer than the 0.5 s between samples of a moving tempo, so each
        // reading is stored and counts towards the confirmation.
        for (auto bpm : c.samples)
            EXPECT_TRUE (history.push (bpm, now += 0.6)) << c.what;

        EXPECT_NEAR (history.getStableTempoBpm(), c.stable, 1.0e-3f) << c.what;
        EXPECT_EQ (history.getMessage(), c.message) << c.what;
        EXPECT_EQ (history.getMarkerCount(), juce::String (c.message).isEmpty() ? 0 : 1) << c.what;

        if (history.getMarkerCount() == 1)
        {
            // The marker carries the time of the sample that confirmed the change, which is the
            // last one pushed, not the time at which the tempo first moved.
            EXPECT_DOUBLE_EQ (history.getMarker (0).seconds, now) << c.what;
            EXPECT_TRUE (history.isMessageActive (now + 4.9));
            EXPECT_FALSE (history.isMessageActive (now + 5.0)) << "the message goes after five seconds";
        }
    }
}

// The card offers the history the tempo on show at 30 refreshes a second,
// with the few hundredths of jitter a detector's reading has; each step of
// a reading sequence lasts so many seconds.
struct Reading
{
    float bpm;
    double seconds;
};

TEST (TempoHistory, OneMessagePerRealChangeAndNoneWhileTheFirstLockSettles)
{
    struct Case
    {
        const char* what;
        std::vector<Reading> readings;
        // Steps that follow each other closely are one change: 100, 106, 109.5, 112 must give a
        // single marker from 100 to 112, so a marker's target can still move after it was set.
        std::vector<const char*> changes; // "from -> to" of every marker, oldest first
    };

    // clang-format off
    const Case cases[] {
        { "a constant groove whose first lock-in wanders",  { { 107.3f, 3.0 }, { 110.1f, 30.0 } },                             {} },
        { "first readings at the wrong octave, then right", { { 220.4f, 2.0 }, { 107.9f, 2.0 }, { 110.0f, 30.0 } },            {} },
        { "a clean change",                                 { { 100.0f, 10.0 }, { 112.0f, 15.0 } },                            { "100.0 -> 112.0" } },
        { "a change the detector follows in steps",         { { 100.0f, 10.0 }, { 106.0f, 2.5 }, { 109.5f, 2.5 }, { 112.0f, 15.0 } }, { "100.0 -> 112.0" } },
        { "a change, then its double read for a while",     { { 100.0f, 10.0 }, { 112.0f, 2.5 }, { 224.0f, 10.0 } },          { "100.0 -> 112.0" } },
        { "there and back again: two changes",              { { 100.0f, 10.0 }, { 112.0f, 15.0 }, { 100.0f, 15.0 } },          { "100.0 -> 112.0", "112.0 -> 100.0" } },
        { "an octave jump once held",                       { { 100.0f, 10.0 }, { 200.0f, 10.0 }, { 100.0f, 10.0 } },          {} },
        { "a short dip no longer than a fill",              { { 100.0f, 10.0 }, { 94.0f, 1.0 }, { 100.0f, 10.0 } },            {} },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        TempoHistory history;
        auto now = 1.0;

        // Counts on across the readings of a row, so the 0.03 BPM of jitter keeps changing sign
        // where one reading gives way to the next.
        auto tick = 0;

        // The end is worked out from the time reached so far, and the time itself is never reset,
        // so the readings of a row join without a gap.
        for (const auto& r : c.readings)
            for (const auto end = now + r.seconds; now < end; now += 1.0 / 30.0)
                history.push (r.bpm + (++tick % 2 == 0 ? 0.03f : -0.03f), now);

        ASSERT_EQ (history.getMarkerCount(), static_cast<int> (c.changes.size())) << c.what << ": " << history.getMessage();

        for (int i = 0; i < history.getMarkerCount(); ++i)
        {
            const auto marker = history.getMarker (i);
            EXPECT_EQ (juce::String (marker.fromBpm, 1) + " -> " + juce::String (marker.toBpm, 1), c.changes[(size_t) i]) << c.what;
        }

        // The text outlives its five seconds: here it is read many seconds after the change.
        // Whether it should still be on show is for isMessageActive to say.
        if (! c.changes.empty())
            EXPECT_EQ (history.getMessage(), juce::String ("Tempo Change: ") + c.changes.back() + " BPM") << c.what;
    }
}

TEST (TempoHistory, ADriftOfTwoPercentOverAMinuteIsFollowedWithoutAMessage)
{
    TempoHistory history;

    // The tempo climbs evenly from 120 to 122.4. The stable tempo trails behind it, hence the wide
    // 0.8 BPM allowed below.
    for (double now = 1.0; now < 61.0; now += 1.0 / 30.0)
        history.push (120.0f * static_cast<float> (1.0 + 0.02 * (now - 1.0) / 60.0), now);

    EXPECT_EQ (history.getMarkerCount(), 0) << history.getMessage();
    EXPECT_NEAR (history.getStableTempoBpm(), 122.4f, 0.8f);
}

TEST (TempoHistory, TheRingKeepsTheNewest)
{
    TempoHistory history;

    // The pushes are one second apart, which is too close for a steady tempo to be stored.
    // Alternating 100 and 101 makes each one count, so exactly ten samples too many arrive and the
    // oldest left is number 10, at 11.0 s.
    for (int i = 0; i < TempoHistory::capacity + 10; ++i)
        history.push (100.0f + static_cast<float> (i % 2), 1.0 + i);

    EXPECT_EQ (history.getCount(), TempoHistory::capacity);
    float bpm = 0.0f;
    double seconds = 0.0;
    ASSERT_TRUE (history.getPoint (0, bpm, seconds));
    EXPECT_DOUBLE_EQ (seconds, 11.0) << "the oldest ten went";
    ASSERT_TRUE (history.getPoint (TempoHistory::capacity - 1, bpm, seconds));
    EXPECT_DOUBLE_EQ (seconds, 1.0 + TempoHistory::capacity + 9);
    EXPECT_FALSE (history.getPoint (TempoHistory::capacity, bpm, seconds));

    history.clear();
    EXPECT_EQ (history.getCount(), 0);
    // The time lies before the samples just cleared, so this only works if clear also forgets when
    // the last sample was taken.
    EXPECT_TRUE (history.push (100.0f, 2.0)) << "cleared: the next sample is taken at once";
}
} // namespace
