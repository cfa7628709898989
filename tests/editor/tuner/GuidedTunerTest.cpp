// The guided tuner: reference pitch, the harmonic fold, which string is being
// tuned and when it counts as tuned, the smoothed cents and the strobe.
#include "plugin/editor/tuner/GuidedTuner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tonlark::TunerMode;

// The tuning id handed to setInstrument. The tests rely on its string order: index 0 is the low E,
// 1 the A and 2 the D.
constexpr int guitarStandard = 1;
constexpr float lowE = 82.4069f; // E2 at A = 440 Hz
constexpr float stringA = 110.0f; // A2

// Builds a detected pitch from a frequency. The note is worked out at A = 440 Hz whatever the
// tuner's reference: 82.4069 Hz lies 29 semitones below 69, so it gets 40. The frequency must be
// above zero, since log2 of zero has no finite value to round.
tonlark::PitchResult reading (float hz, float confidence = 0.6f)
{
    tonlark::PitchResult pitch;
    pitch.hasPitch = true;
    pitch.frequencyHz = hz;
    pitch.confidence = confidence;
    pitch.midiNote = static_cast<int> (std::lround (69.0 + 12.0 * std::log2 (hz / 440.0)));
    return pitch;
}

// 1200 cents make an octave, so 500 cents above 110 Hz gives 110 * 2^(5/12), about 146.83 Hz, the
// D string; negative cents go down.
float centsAbove (float hz, float cents)
{
    return hz * std::pow (2.0f, cents / 1200.0f);
}

GuidedTuner guitar()
{
    GuidedTuner tuner;
    tuner.setInstrument (TunerMode::Guitar, guitarStandard);
    return tuner;
}

// Feeds the same reading at the given times, one update each.
void hold (GuidedTuner& tuner, const tonlark::PitchResult& pitch, std::initializer_list<double> times)
{
    // The tuner takes its clock from the caller, so a second passes here without waiting. The time
    // stamps tell how long a note was held; the frame length stays 1/30 s even when the stamps lie
    // half a second apart.
    for (auto t : times)
        tuner.update (pitch, t, 1.0 / 30.0);
}
} // namespace

TEST (GuidedTuner, ReferencePitchMapsNotesAndCents)
{
    struct Case
    {
        float reference, hz;
        int note;
        float cents;
    };

    // Cents are 1200 * log2 (hz / note frequency): 440 Hz is 31.77 cents above A4 when the
    // reference is 432 Hz, and 38.9 cents below it when the reference is 450 Hz.
    const Case cases[] {
        { 440.0f, 440.0f, 69, 0.0f },
        { 432.0f, 432.0f, 69, 0.0f },
        { 432.0f, 440.0f, 69, 31.77f },
        { 440.0f, 466.16f, 70, 0.0f },
        { 450.0f, 440.0f, 69, -38.9f },
    };

    for (const auto& c : cases)
    {
        GuidedTuner tuner;
        tuner.setReferencePitchHz (c.reference);
        EXPECT_EQ (tuner.getReferenceAdjustedMidiNote (c.hz), c.note) << c.reference << " / " << c.hz;
        EXPECT_NEAR (tuner.getReferenceAdjustedCents (c.hz), c.cents, 0.05f) << c.reference << " / " << c.hz;
    }

    GuidedTuner tuner;
    EXPECT_EQ (tuner.getReferenceAdjustedMidiNote (0.0f), -1);
    EXPECT_EQ (tuner.getReferenceAdjustedCents (-5.0f), 0.0f);
}

TEST (GuidedTuner, AnOvertoneIsFoldedOntoTheStringItBelongsTo)
{
    auto tuner = guitar();
    // The second harmonic of the low E string: the fold halves 164.8 to 82.4 Hz, which is 0.14
    // cents under 82.4069.
    const auto octaveAboveLowE = reading (164.8f);

    EXPECT_NEAR (tuner.getHarmonicFilteredFrequencyHz (octaveAboveLowE), 82.4f, 0.01f);

    float cents = 0.0f;
    EXPECT_EQ (tuner.findClosestTuningString (octaveAboveLowE, cents), 0);
    EXPECT_NEAR (cents, -0.14f, 0.05f);

    tuner.update (octaveAboveLowE, 0.0, 1.0 / 30.0);
    EXPECT_EQ (tuner.getGuidedStringIndex(), 0);
    EXPECT_EQ (tuner.getDisplayedNoteText (octaveAboveLowE), "E");

    // Chromatic shows what it hears.
    GuidedTuner chromatic;
    EXPECT_FLOAT_EQ (chromatic.getHarmonicFilteredFrequencyHz (octaveAboveLowE), 164.8f);
}

TEST (GuidedTuner, ASecondInTuneMarksTheStringAndMovesOn)
{
    auto tuner = guitar();
    const auto nearlyE = reading (centsAbove (lowE, 1.5f));

    // 1.5 cents off still counts as in tune. The second runs from the first good reading at 10.0,
    // so 10.99 falls short and 11.0 completes it.
    hold (tuner, nearlyE, { 10.0, 10.5, 10.99 });
    EXPECT_EQ (tuner.getGuidedStringIndex(), 0);
    EXPECT_FALSE (tuner.isStringTuned (0)) << "0.99 s is not yet a second";

    hold (tuner, nearlyE, { 11.0 });
    EXPECT_TRUE (tuner.isStringTuned (0));
    EXPECT_EQ (tuner.getGuidedStringIndex(), 1) << "on to the A string";
    // The A string lies 500 cents above the low E, so the same reading of +1.5 cents becomes 1.5 -
    // 500 = -498.5.
    EXPECT_NEAR (tuner.getGuidedCents(), -498.5f, 0.5f) << "measured against the new string";

    // Out of tune for a moment starts the second over.
    auto retuned = guitar();
    hold (retuned, nearlyE, { 0.0, 0.6 });
    // 3 cents is out of tune. Had the count kept running from 0.0, the reading at 1.5 would have
    // passed a second; restarted at 0.8, it gets there at 1.8.
    hold (retuned, reading (centsAbove (lowE, 3.0f)), { 0.7 });
    hold (retuned, nearlyE, { 0.8, 1.5 });
    EXPECT_FALSE (retuned.isStringTuned (0));
    hold (retuned, nearlyE, { 1.8 });
    EXPECT_TRUE (retuned.isStringTuned (0));
}

TEST (GuidedTuner, AfterAnAdvanceOnlyStrongEvidenceSwitchesBackAtOnce)
{
    struct Case
    {
        const char* what;
        float confidence;
        double after; // seconds after the advance
        int expectedString;
    };

    const Case cases[] {
        { "strong evidence switches back at once", 0.9f, 0.1, 0 },
        { "weak evidence waits", 0.5f, 0.1, 1 },
        { "weak evidence switches once the hold is over", 0.5f, 0.75, 0 },
    };

    for (const auto& c : cases)
    {
        auto tuner = guitar();
        // One second on the low E marks it tuned and advances at 6.0, the moment the cases count
        // from.
        hold (tuner, reading (lowE), { 5.0, 6.0 });
        ASSERT_EQ (tuner.getGuidedStringIndex(), 1) << c.what;

        // The low E again, 10 cents sharp: far from the A string.
        hold (tuner, reading (centsAbove (lowE, 10.0f), c.confidence), { 6.0 + c.after });
        EXPECT_EQ (tuner.getGuidedStringIndex(), c.expectedString) << c.what;
    }
}

TEST (GuidedTuner, AChosenStringSwitchesOnlyForAClearlyBetterMatch)
{
    auto tuner = guitar();
    hold (tuner, reading (stringA), { 0.0 });
    ASSERT_EQ (tuner.getGuidedStringIndex(), 1);

    // Halfway between A and D is no reason to leave A; D itself is.
    hold (tuner, reading (centsAbove (stringA, 260.0f)), { 0.1 });
    // 260 cents above A is 240 below D: D is nearer by 20 cents, yet that lead is too small to
    // switch. At 500 cents D is matched exactly and wins.
    EXPECT_EQ (tuner.getGuidedStringIndex(), 1);
    hold (tuner, reading (centsAbove (stringA, 500.0f)), { 0.2 });
    EXPECT_EQ (tuner.getGuidedStringIndex(), 2);
}

TEST (GuidedTuner, DisplayedCentsAreThoseOfTheReading)
{
    GuidedTuner tuner;
    hold (tuner, reading (centsAbove (440.0f, 20.0f)), { 0.0 });
    EXPECT_NEAR (tuner.getDisplayedTunerCents(), 20.0f, 0.01f) << "a new note is shown as it is";

    hold (tuner, reading (centsAbove (440.0f, 10.0f)), { 0.1 });
    EXPECT_NEAR (tuner.getDisplayedTunerCents(), 10.0f, 0.01f) << "the same note: the cents of the reading, not lagging it";

    hold (tuner, reading (centsAbove (493.8833f, -10.0f)), { 0.2 });
    EXPECT_NEAR (tuner.getDisplayedTunerCents(), -10.0f, 0.01f) << "B4: no smoothing across the change";

    // An empty reading clears the display. 0 cents alone could also be a note in tune, so the key
    // of -1 is checked as well.
    tuner.update ({}, 0.3, 1.0 / 30.0);
    EXPECT_EQ (tuner.getDisplayedTunerCents(), 0.0f);
    EXPECT_EQ (tuner.getDisplayedTunerCentsKey(), -1);
}

TEST (GuidedTuner, CentsBeyondFiftyStayAtTheEndOfTheScale)
{
    auto tuner = guitar();
    hold (tuner, reading (centsAbove (lowE, 70.0f)), { 0.0 });
    EXPECT_EQ (tuner.getGuidedStringIndex(), 0);
    EXPECT_NEAR (tuner.getGuidedCents(), 70.0f, 0.1f);
    EXPECT_FLOAT_EQ (tuner.getDisplayedTunerCents(), 50.0f);
}

TEST (GuidedTuner, StrobeDriftsWithTheCentsAndStandsStillInTune)
{
    GuidedTuner tuner;
    const auto sharp = reading (centsAbove (440.0f, 10.0f));
    tuner.update (sharp, 0.0, 0.1);
    // The phase grows by seconds * cents * 0.42: 0.1 s at 10 cents gives 0.42. Ten cents flat
    // gives -0.42, which wraps to 0.58.
    EXPECT_NEAR (tuner.getStrobePhase(), 0.1f * 10.0f * 0.42f, 1.0e-4f);

    GuidedTuner inTune;
    inTune.update (reading (440.0f), 0.0, 0.1);
    EXPECT_EQ (inTune.getStrobePhase(), 0.0f);

    GuidedTuner flat;
    flat.update (reading (centsAbove (440.0f, -10.0f)), 0.0, 0.1);
    EXPECT_NEAR (flat.getStrobePhase(), 1.0f - 0.42f, 1.0e-4f) << "flat drifts the other way, wrapped into [0, 1)";
}

TEST (GuidedTuner, ChangingInstrumentTuningOrReferenceStartsOver)
{
    auto tuner = guitar();
    hold (tuner, reading (lowE), { 0.0, 1.0 });
    ASSERT_TRUE (tuner.isStringTuned (0));

    tuner.setInstrument (TunerMode::Bass, 1);
    EXPECT_EQ (tuner.getGuidedStringIndex(), -1);
    EXPECT_FALSE (tuner.isStringTuned (0));
    EXPECT_EQ (tuner.getDisplayedTunerCentsKey(), -1);

    tuner.setInstrument (TunerMode::Guitar, 99);
    EXPECT_EQ (tuner.getTuningId(), 1) << "an unknown tuning is the instrument's first";

    tuner.setInstrument (TunerMode::Chromatic, 0);
    EXPECT_FALSE (tuner.isGuided());
    hold (tuner, reading (lowE), { 2.0 });
    EXPECT_EQ (tuner.getGuidedStringIndex(), -1);
    EXPECT_EQ (tuner.getDisplayedNoteText (reading (lowE)), "E");
}

TEST (GuidedTuner, InTuneWeight)
{
    EXPECT_EQ (GuidedTuner::getInTuneWeight (1.0f, true), 1.0f);
    EXPECT_EQ (GuidedTuner::getInTuneWeight (-2.0f, true), 1.0f);
    // The weight is full up to 2 cents either way and falls to zero by 5: 3.5 is halfway, (5 -
    // 3.5) / 3 = 0.5. With the flag false it is 0 even at 0 cents.
    EXPECT_NEAR (GuidedTuner::getInTuneWeight (3.5f, true), 0.5f, 1.0e-6f);
    EXPECT_EQ (GuidedTuner::getInTuneWeight (5.0f, true), 0.0f);
    EXPECT_EQ (GuidedTuner::getInTuneWeight (0.0f, false), 0.0f);
}
