/*
 * Turns pitch readings into the note, cents and strobe phase the tuner shows, either on the plain
 * note scale or against the strings of a tuning. Each reading is first folded from an overtone
 * back to a string's fundamental; the folded frequency then decides the guided string and, after
 * that, the displayed cents. The guided state is a string index, two times in seconds where -1
 * means unset, and a tuned mark per string. Changing the instrument clears that state here, while
 * a change of reference pitch leaves the reset to the caller.
 */
#include "plugin/editor/tuner/GuidedTuner.h"

#include "analysis/pitch/NoteNames.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float inTuneCents = 2.0f;
constexpr double secondsInTuneToMark = 1.0;
constexpr double holdAfterAdvanceSeconds = 0.75;
// A string 10 cents sharp moves the strobe by 4.2 periods each second; a flat one moves it the
// other way.
constexpr float strobePeriodsPerSecondPerCent = 0.42f;

bool hasReading (const tonlark::PitchResult& pitch) noexcept
{
    return pitch.hasPitch && pitch.frequencyHz > 0.0f;
}
} // namespace

//==============================================================================
void GuidedTuner::setReferencePitchHz (float hz) noexcept
{
    // A clamp cannot bring NaN into range, so a value that is not finite falls back to 440 Hz
    // before it can reach the logarithms below.
    referenceHz = std::isfinite (hz) ? juce::jlimit (430.0f, 450.0f, hz) : 440.0f;
}

void GuidedTuner::setInstrument (tonlark::TunerMode mode, int newTuningId) noexcept
{
    tunerMode = mode;
    tuning = tonlark::getTuningDefinition (mode, newTuningId);
    reset();
}

int GuidedTuner::getCurrentTuningStringCount() const noexcept
{
    // Capped at the size of the tuned marks, which are indexed with string numbers below this
    // count.
    return tuning != nullptr ? juce::jmin (tuning->stringCount, maxGuidedStrings) : 0;
}

int GuidedTuner::getTargetNote (int stringIndex) const noexcept
{
    return tuning != nullptr && stringIndex >= 0 && stringIndex < tuning->stringCount ? tuning->strings[stringIndex].targetNote : -1;
}

//==============================================================================
int GuidedTuner::getReferenceAdjustedMidiNote (float hz) const noexcept
{
    if (! (hz > 0.0f))
        return -1;

    // Note 69 is the reference A, with 12 notes to an octave: 82.41 Hz at a reference of 440 Hz
    // gives 69 - 29 = 40.
    return static_cast<int> (std::round (69.0 + 12.0 * std::log2 (static_cast<double> (hz) / referenceHz)));
}

float GuidedTuner::getReferenceAdjustedCents (float hz) const noexcept
{
    if (! (hz > 0.0f))
        return 0.0f;

    const auto m = 69.0 + 12.0 * std::log2 (static_cast<double> (hz) / referenceHz);
    return static_cast<float> ((m - std::round (m)) * 100.0);
}

float GuidedTuner::getReferenceAdjustedFrequencyForMidiNote (int note) const noexcept
{
    return static_cast<float> (referenceHz * std::pow (2.0, (note - 69) / 12.0));
}

float GuidedTuner::getCentsOffsetFromTarget (float hz, int note) const noexcept
{
    if (! (hz > 0.0f) || note < 0)
        return 0.0f;

    return static_cast<float> (1200.0 * std::log2 (static_cast<double> (hz) / getReferenceAdjustedFrequencyForMidiNote (note)));
}

// An overtone counts instead of the fundamental only when it lies within 32
// cents of a string's harmonic and, after a penalty (9 cents for even
// harmonics, 4 for odd), still beats the best reading so far by 7 cents.
float GuidedTuner::getHarmonicFilteredFrequencyHz (const tonlark::PitchResult& pitch) const noexcept
{
    const auto f = pitch.frequencyHz;

    if (! hasReading (pitch) || tuning == nullptr || tuning->stringCount <= 0)
        return f;

    auto best = std::numeric_limits<float>::max();
    auto choice = f;
    static constexpr float penalties[] { 0.0f, 0.0f, 9.0f, 4.0f, 9.0f, 4.0f }; // by harmonic number

    for (int i = 0; i < tuning->stringCount; ++i)
    {
        const auto note = tuning->strings[i].targetNote;

        if (note < 0)
            continue;

        const auto t = getReferenceAdjustedFrequencyForMidiNote (note);

        if (! (t > 0.0f))
            continue;

        const auto distance = [f, t] (int k)
        { return std::abs (1200.0f * std::log2 (f / (static_cast<float> (k) * t))); };

        const auto d1 = distance (1);

        // A closer direct match on this string also drops a fold that an earlier string had
        // suggested.
        if (d1 < best)
            choice = f;

        auto score = juce::jmin (d1, best);

        for (int k = 2; k <= 5; ++k)
        {
            const auto dk = distance (k);

            // For a string at 41.2 Hz, a reading of 123.6 Hz is 1902 cents from the fundamental
            // but 0 from the third harmonic; 1902 exceeds 0 + 4 + 7, so the score becomes 4 and
            // the choice 123.6 / 3 = 41.2 Hz.
            if (dk <= 32.0f && score > dk + penalties[k] + 7.0f)
            {
                score = dk + penalties[k];
                choice = f / static_cast<float> (k);
            }
        }

        best = score;
    }

    return choice;
}

int GuidedTuner::findClosestTuningString (const tonlark::PitchResult& pitch, float& cents) const noexcept
{
    cents = 0.0f;
    return hasReading (pitch) ? findClosestString (getHarmonicFilteredFrequencyHz (pitch), cents) : -1;
}

int GuidedTuner::findClosestString (float f, float& cents) const noexcept
{
    cents = 0.0f;
    const auto count = getCurrentTuningStringCount();
    auto bestIndex = -1;
    auto bestDistance = 1000000.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto c = getCentsOffsetFromTarget (f, getTargetNote (i));

        if (std::abs (c) < bestDistance)
        {
            bestDistance = std::abs (c);
            bestIndex = i;
            cents = c;
        }
    }

    return bestIndex;
}

//==============================================================================
void GuidedTuner::reset() noexcept
{
    // The strobe phase, the tuning and the reference pitch are kept, so the strobe goes on from
    // where it stands.
    guidedStringIndex = -1;
    displayedTunerCentsKey = -1;
    displayedTunerCents = 0.0f;
    guidedCents = 0.0f;
    guidedInTuneSince = -1.0;
    guidedHoldUntil = -1.0;
    guidedAutoAdvanced = false;
    guidedTunedStrings.fill (false);
}

void GuidedTuner::selectGuidedString (int index) noexcept
{
    if (index >= 0 && index < getCurrentTuningStringCount())
        selectString (index);
}

void GuidedTuner::selectString (int index) noexcept
{
    guidedStringIndex = index;
    guidedAutoAdvanced = false;
    guidedInTuneSince = -1.0;
}

void GuidedTuner::advanceAfterTuned (int n, float f, double now) noexcept
{
    const auto s = guidedStringIndex;
    guidedTunedStrings[(size_t) s] = true;

    if (n < 2)
        return;

    for (int step = 1; step < n; ++step)
    {
        // The search wraps round: with 6 strings and string 4 just tuned, it tries 5, 0, 1, 2 and
        // 3. When none is left untuned, the guided string stays.
        const auto next = (s + step) % n;

        if (! guidedTunedStrings[(size_t) next])
        {
            guidedStringIndex = next;
            guidedAutoAdvanced = true;
            guidedInTuneSince = -1.0;
            guidedHoldUntil = now + holdAfterAdvanceSeconds;
            guidedCents = getCentsOffsetFromTarget (f, getTargetNote (next));
            return;
        }
    }
}

void GuidedTuner::update (const tonlark::PitchResult& pitch, double now, double dt) noexcept
{
    // The overtone fold, once per reading, for both steps.
    const auto filtered = getHarmonicFilteredFrequencyHz (pitch);
    // The guided step comes first: the display step reads the string index and the cents it leaves
    // behind.
    updateGuidedString (pitch, filtered, now);
    updateDisplayedCents (pitch, filtered, dt);
}

void GuidedTuner::updateGuidedString (const tonlark::PitchResult& pitch, float f, double now) noexcept
{
    if (! isGuided())
    {
        guidedStringIndex = -1;
        guidedCents = 0.0f;
        guidedInTuneSince = -1.0;
        guidedAutoAdvanced = false;
        return;
    }

    if (! hasReading (pitch))
    {
        guidedInTuneSince = -1.0;
        return;
    }

    const auto n = getCurrentTuningStringCount();
    auto cb = 0.0f;
    const auto b = findClosestString (f, cb);

    if (b < 0)
        return;

    if (guidedStringIndex < 0 || guidedStringIndex >= n)
    {
        selectString (b);
    }
    else if (b != guidedStringIndex)
    {
        const auto cs = std::abs (getCentsOffsetFromTarget (f, getTargetNote (guidedStringIndex)));
        const auto acb = std::abs (cb);
        // The closest string must lie within 28 cents, and the guided one must be either more than
        // 12 cents worse or at least 36 off. A reading 20 cents from another string and 30 from
        // the guided one does not switch: 30 is below both 20 + 12 and 36.
        const auto clearlyBetter = acb <= 28.0f && (cs > acb + 12.0f || cs >= 36.0f);
        const auto strongEvidence = pitch.confidence >= 0.82f && acb <= 14.0f && cs >= 36.0f;

        // For 0.75 s after an automatic move only strong evidence may switch the string; a string
        // chosen by the user or by a reading has no such hold.
        if (clearlyBetter && (now >= guidedHoldUntil || ! guidedAutoAdvanced || strongEvidence))
            selectString (b);
    }

    guidedCents = getCentsOffsetFromTarget (f, getTargetNote (guidedStringIndex));

    if (std::abs (guidedCents) > inTuneCents)
    {
        guidedInTuneSince = -1.0;
        return;
    }

    if (guidedInTuneSince < 0.0)
        guidedInTuneSince = now;

    // Both times come from the caller's clock, so the second in tune does not depend on the rate
    // of updates. Moving on clears the start, and the next string needs a second of its own.
    if (now - guidedInTuneSince >= secondsInTuneToMark)
        advanceAfterTuned (n, f, now);
}

// The displayed cents and the strobe phase.
void GuidedTuner::updateDisplayedCents (const tonlark::PitchResult& pitch, float filtered, double dt) noexcept
{
    if (! (pitch.hasPitch && pitch.midiNote >= 0))
    {
        displayedTunerCents = 0.0f;
        displayedTunerCentsKey = -1;
        return;
    }

    const auto value = juce::jlimit (-50.0f, 50.0f, getDisplayedCentsFor (filtered));
    const auto shown = getShownStringIndex (filtered);
    // The key identifies what the cents refer to: string 2 gives 1002, an unguided 440 Hz at a
    // reference of 440 gives 69, and no frequency gives -1.
    const auto key = shown >= 0 ? 1000 + shown : (filtered > 0.0f ? getReferenceAdjustedMidiNote (filtered) : -1);

    // The cents of this very reading: the frequency, the note and the
    // string shown beside them come from it too, and the pitch engine has
    // already averaged what wobbles (smoothing them again here made the
    // needle and the cents lag the frequency shown next to them).
    displayedTunerCents = value;
    displayedTunerCentsKey = key;

    strobePhase += static_cast<float> (juce::jlimit (0.0, 0.2, dt)) * displayedTunerCents * strobePeriodsPerSecondPerCent;
    // Taking off the floor wraps the phase into 0 to 1 in both directions: -0.1 becomes 0.9.
    strobePhase -= std::floor (strobePhase);
}

//==============================================================================
// The name shown is the string the reading is closest to. That is the
// guided string while it is being played; right after the tuner moved on (E
// tuned, A next) the E still sounds, and "A" over 41.20 Hz at -50 cents
// would be a wrong reading: the E keeps its name and its cents until the
// next string is played.
int GuidedTuner::getShownStringIndex (float filtered) const noexcept
{
    if (! isGuided() || guidedStringIndex < 0 || guidedStringIndex >= getCurrentTuningStringCount())
        return -1;

    if (! (filtered > 0.0f))
        return guidedStringIndex;

    auto cents = 0.0f;
    const auto closest = findClosestString (filtered, cents);
    return closest >= 0 ? closest : guidedStringIndex;
}

bool GuidedTuner::showsGuidedString (float filtered) const noexcept
{
    const auto shown = getShownStringIndex (filtered);
    return shown >= 0 && shown == guidedStringIndex;
}

juce::String GuidedTuner::getDisplayedNoteText (const tonlark::PitchResult& pitch) const
{
    const auto f = getHarmonicFilteredFrequencyHz (pitch);

    if (const auto shown = getShownStringIndex (f); shown >= 0)
        return tuning->strings[shown].label;

    const auto note = f > 0.0f ? getReferenceAdjustedMidiNote (f) : -1;

    return note >= 0 ? juce::String (tonlark::getPitchClassName (note)) : juce::String ("--");
}

float GuidedTuner::getDisplayedCents (const tonlark::PitchResult& pitch) const noexcept
{
    return getDisplayedCentsFor (getHarmonicFilteredFrequencyHz (pitch));
}

float GuidedTuner::getDisplayedCentsFor (float filtered) const noexcept
{
    const auto shown = getShownStringIndex (filtered);

    // The guided string uses the cents stored by the last update, which also remain when there is
    // no frequency; a neighbouring string is measured afresh.
    if (shown >= 0)
        return shown == guidedStringIndex ? guidedCents : getCentsOffsetFromTarget (filtered, getTargetNote (shown));

    return filtered > 0.0f ? getReferenceAdjustedCents (filtered) : 0.0f;
}

float GuidedTuner::getInTuneWeight (float cents, bool reading) noexcept
{
    if (! reading)
        return 0.0f;

    const auto a = juce::jmin (std::abs (cents), 50.0f);
    // A smoothstep between 2 and 5 cents: at 3.5 cents x is 0.5 and the weight 1 - 2 * 0.25 = 0.5.
    // It has no slope at either end, so the fade starts and stops softly.
    const auto x = juce::jlimit (0.0f, 1.0f, (a - 2.0f) / 3.0f);
    return 1.0f - (3.0f - 2.0f * x) * x * x;
}
