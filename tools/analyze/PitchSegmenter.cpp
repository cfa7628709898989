#include "PitchSegmenter.h"

#include "analysis/pitch/NoteNames.h"

#include <algorithm>
#include <cmath>

namespace tonlark::analyze
{

namespace
{
    // Window and block times are sums of sample counts divided by the rate.
    constexpr double timeTolerance = 1.0e-6;

    double median (std::vector<double> values);

    // The median of the slopes between every two points (Theil and Sen):
    // one odd point, such as a note's damped last window, barely moves it.
    // A long note's points are thinned out evenly first, so that an hour's
    // drone costs no more than a few seconds of it.
    double medianSlope (const std::vector<std::pair<double, double>>& points)
    {
        constexpr size_t maxPoints = 64;
        const auto step = std::max<size_t> (1, (points.size() + maxPoints - 1) / maxPoints);
        std::vector<double> slopes;

        for (size_t i = 0; i < points.size(); i += step)
            for (size_t j = i + step; j < points.size(); j += step)
                if (points[j].first > points[i].first)
                    slopes.push_back ((points[j].second - points[i].second) / (points[j].first - points[i].first));

        return median (slopes);
    }

    // Takes a copy because nth_element reorders the values.
    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());

        if (values.size() % 2 == 1)
            return *middle;

        // With an even count, middle is the upper of the two central values, and the lower one is
        // the largest before it: 4, 1, 3, 2 gives 3 and 2, so 2.5.
        const auto lower = *std::max_element (values.begin(), middle);
        return 0.5 * (lower + *middle);
    }
} // namespace

PitchSegmenter::PitchSegmenter (double referenceHz, double minimumSegmentSeconds)
    : reference (referenceHz)
    , minimumSeconds (minimumSegmentSeconds)
{
}

int PitchSegmenter::nearestNote (double frequencyHz, double referenceHz, double& cents)
{
    cents = 0.0;

    // The negated comparisons also turn away NaN.
    if (! (frequencyHz > 0.0) || ! (referenceHz > 0.0) || ! std::isfinite (frequencyHz))
        return -1;

    // 450 Hz against 440 Hz gives about 69.39, so note 69 and +38.9 cents.
    const auto exactNote = 69.0 + 12.0 * std::log2 (frequencyHz / referenceHz);
    const auto note = static_cast<int> (std::lround (exactNote));
    cents = (exactNote - note) * 100.0;
    return note;
}

juce::String PitchSegmenter::getNoteName (int midiNote)
{
    if (midiNote < 0)
        return "-";

    return juce::String (getPitchClassName (midiNote)) + juce::String (getOctaveNumber (midiNote));
}

void PitchSegmenter::addReading (double startSeconds, double endSeconds, bool hasPitch, double frequencyHz, double confidence)
{
    double cents = 0.0;
    const auto note = hasPitch ? nearestNote (frequencyHz, reference, cents) : -1;

    // A reading without pitch has note -1, which never equals an open segment's note, so silence
    // closes it too.
    if (open && note != current.midiNote)
        closeSegment();

    if (note < 0)
        return;

    if (! open)
    {
        open = true;
        current = {};
        current.startSeconds = startSeconds;
        current.midiNote = note;
        current.noteName = getNoteName (note);
    }

    current.endSeconds = endSeconds;
    frequencies.push_back (frequencyHz);
    centsValues.push_back (cents);
    confidences.push_back (confidence);
}

void PitchSegmenter::addEstimate (const WindowEstimate& estimate)
{
    estimates.push_back (estimate);
}

void PitchSegmenter::closeSegment()
{
    if (open && current.endSeconds - current.startSeconds >= minimumSeconds)
    {
        current.frequencyHz = median (frequencies);
        current.cents = median (centsValues);
        current.confidence = median (confidences);
        segments.push_back (current);
    }

    // Reset even when the segment was too short to keep, or its readings would enter the next
    // note's medians.
    open = false;
    frequencies.clear();
    centsValues.clear();
    confidences.clear();
}

bool PitchSegmenter::isFlicker (size_t index) const
{
    // A reading that disagrees with the notes around it for a moment (at an
    // attack, or as a note stops or sinks into the noise) is not a note: a
    // short segment right after a segment of another note, followed by yet
    // another note or by nothing.
    const auto& segment = segments[index];
    const auto length = segment.endSeconds - segment.startSeconds;

    if (index == 0 || length >= maxTrailingFlickerSeconds)
        return false;

    const auto& before = segments[index - 1];

    if (before.midiNote == segment.midiNote || segment.startSeconds - before.endSeconds > maxFlickerSeconds)
        return false;

    // A gap of up to 0.1 s, such as one left by a discarded short segment, still counts as
    // adjoining.
    const auto endsTheNote = index + 1 == segments.size() || segments[index + 1].startSeconds - segment.endSeconds > maxFlickerSeconds;

    if (endsTheNote)
        return true;

    // Between two other notes the limit is stricter: 0.12 s is kept here but dropped before
    // silence.
    return length < maxFlickerSeconds && segments[index + 1].midiNote != segment.midiNote;
}

bool PitchSegmenter::isHarmonicOfTheNoteBefore (size_t index) const
{
    // As a plucked string dies, its third or fourth harmonic can outlast the
    // fundamental in the analysis for a moment: a short reading right after
    // a note at one of them is that note still ringing. A melody seldom
    // leaps a twelfth or two octaves up for less than a fifth of a second.
    const auto& segment = segments[index];

    if (index == 0 || segment.endSeconds - segment.startSeconds >= maxHarmonicFlickerSeconds)
        return false;

    const auto& before = segments[index - 1];

    if (segment.startSeconds - before.endSeconds > maxFlickerSeconds || ! (before.frequencyHz > 0.0) || ! (segment.frequencyHz > 0.0))
        return false;

    const auto cents = 1200.0 * std::log2 (segment.frequencyHz / before.frequencyHz);

    for (const auto harmonic : { 3.0, 4.0 })
        if (std::abs (cents - 1200.0 * std::log2 (harmonic)) < maxHarmonicMistuningCents)
            return true;

    return false;
}

bool PitchSegmenter::isAttackBelowTheNoteAfter (size_t index) const
{
    // A note that grows out of a short one an octave or a twelfth below,
    // with no attack of its own, is one note whose attack sounded below it.
    // A leap up to a new note, even over one still ringing, brings an
    // attack: the sound grows at the change.
    const auto& segment = segments[index];

    if (index + 1 >= segments.size() || segment.endSeconds - segment.startSeconds >= maxAttackBelowSeconds)
        return false;

    const auto& after = segments[index + 1];

    if (after.startSeconds - segment.endSeconds > maxFlickerSeconds || ! (segment.frequencyHz > 0.0) || ! (after.frequencyHz > 0.0))
        return false;

    const auto cents = 1200.0 * std::log2 (after.frequencyHz / segment.frequencyHz);
    const auto belowByAHarmonic = std::abs (cents - 1200.0) < maxHarmonicMistuningCents
                                  || std::abs (cents - 1200.0 * std::log2 (3.0)) < maxHarmonicMistuningCents;

    if (! belowByAHarmonic)
        return false;

    // The display turns to the note after a while: its attack, if it had
    // one, lies anywhere from the short segment's start to a little after
    // the turn.
    const auto rise = getLargestRiseDb (segment.startSeconds, after.startSeconds + 0.1);
    return rise && *rise < minNewAttackRiseDb;
}

std::optional<double> PitchSegmenter::getLargestRiseDb (double fromSeconds, double toSeconds) const
{
    // How far the level of the windows ending in the span climbs above the
    // quietest of them before it.
    std::optional<double> quietest, rise;
    const auto first = std::lower_bound (estimates.begin(), estimates.end(), fromSeconds - timeTolerance,
                                         [] (const WindowEstimate& e, double t)
                                         { return e.endSeconds < t; });

    for (auto e = first; e != estimates.end() && e->endSeconds <= toSeconds + timeTolerance; ++e)
    {
        if (! e->levelDb)
            continue;

        quietest = std::min (quietest.value_or (*e->levelDb), *e->levelDb);
        rise = std::max (rise.value_or (0.0), *e->levelDb - *quietest);
    }

    return rise;
}

void PitchSegmenter::measureFromOwnWindows (PitchSegment& segment) const
{
    // Given readings only, the readings are all there is to go by.
    if (estimates.empty())
    {
        segment.periodicity = segment.confidence;
        segment.driftCents = 0.0;
        return;
    }

    // The windows that begin within the segment and end by its end: their
    // samples belong to this note alone.
    const auto first = std::lower_bound (estimates.begin(), estimates.end(), segment.startSeconds - timeTolerance,
                                         [] (const WindowEstimate& e, double t)
                                         { return e.startSeconds < t; });
    auto last = first;

    while (last != estimates.end() && last->endSeconds <= segment.endSeconds + timeTolerance)
        ++last;

    // The display holds a note a little after its analyses stop finding it
    // (as it stops, or as the next note's attack shares the window): the
    // windows after the last one with a pitch are that hold, not the note.
    while (last != first && ! std::prev (last)->hasPitch)
        --last;

    // The note's pitch comes from its windows up to the last that reads it
    // clearly: one that also holds the next note's attack reads neither.
    const auto readsThisNoteClearly = [this, &segment] (const WindowEstimate& e)
    {
        double cents = 0.0;
        return e.hasPitch && e.periodicity >= minPeriodicity && nearestNote (e.frequencyHz, reference, cents) == segment.midiNote;
    };

    auto lastClear = last;

    while (lastClear != first && ! readsThisNoteClearly (*std::prev (lastClear)))
        --lastClear;

    std::vector<double> own, periodicities, partials;
    std::vector<std::pair<double, double>> levels;

    for (auto e = first; e != last; ++e)
    {
        // An analysis that named another note (an octave flip) says nothing
        // about this one's tuning, but it still counts for its periodicity.
        periodicities.push_back (e->hasPitch ? e->periodicity : 0.0);
        double cents = 0.0;

        if (e->hasPitch && nearestNote (e->frequencyHz, reference, cents) == segment.midiNote)
        {
            if (e < lastClear)
                own.push_back (e->frequencyHz);

            if (e->upperPartials)
                partials.push_back (*e->upperPartials);

            if (e->levelDb)
                levels.push_back ({ 0.5 * (e->startSeconds + e->endSeconds), *e->levelDb });
        }
    }

    // Nothing at all in the harmonics reads as 80 dB below.
    if (! partials.empty())
        segment.upperPartialsDb = 10.0 * std::log10 (std::max (1.0e-8, median (partials)));

    // A drum dies from its stroke on; a held note that is let go dies fast
    // only at its end. Of the two halves, the one that dies slower says it.
    if (levels.size() >= 6)
    {
        const auto middle = levels.begin() + static_cast<std::ptrdiff_t> (levels.size() / 2);
        segment.decayDbPerSecond = -std::max (medianSlope ({ levels.begin(), middle }), medianSlope ({ middle, levels.end() }));
    }
    else if (levels.size() >= 3)
    {
        segment.decayDbPerSecond = -medianSlope (levels);
    }

    segment.periodicity = periodicities.empty() ? 0.0 : median (periodicities);
    segment.driftCents = 0.0;

    // Too short for a few windows of its own (a drum's body rings for one or
    // two): nothing sounded steadily enough to be a note, and the
    // periodicity of 0 says so. A note of a quarter second has five or six.
    if (own.size() < minOwnWindows)
    {
        segment.periodicity = 0.0;

        if (own.empty())
            return;
    }

    segment.frequencyHz = median (own);
    nearestNote (segment.frequencyHz, reference, segment.cents);

    const auto third = static_cast<std::ptrdiff_t> (std::max<size_t> (1, own.size() / 3));
    const auto early = median ({ own.begin(), own.begin() + third });
    const auto late = median ({ own.end() - third, own.end() });
    segment.driftCents = 1200.0 * std::log2 (late / early);
}

bool PitchSegmenter::ringsLikeADrum (const PitchSegment& segment)
{
    if (! segment.upperPartialsDb.has_value())
        return false;

    const auto length = segment.endSeconds - segment.startSeconds;
    const auto diesFast = [&segment] (double dbPerSecond)
    { return segment.decayDbPerSecond.has_value() && *segment.decayDbPerSecond >= dbPerSecond; };
    const auto nearlyASine = (length < maxDrumBodySeconds && *segment.upperPartialsDb <= maxDrumBodyPartialsDb)
                             || (length < maxLongDrumBodySeconds && *segment.upperPartialsDb <= maxLongDrumBodyPartialsDb)
                             || (length < maxLongDrumBodySeconds && *segment.upperPartialsDb <= maxDrumBodyPartialsDb
                                 && segment.frequencyHz < maxLowDrumBodyHz && diesFast (minLowDrumDecayDbPerSecond));

    if (! nearlyASine)
        return false;

    if (segment.frequencyHz < maxLowDrumBodyHz)
        return true;

    return diesFast (minHighDrumDecayDbPerSecond);
}

bool PitchSegmenter::hasSteadyPitch (const PitchSegment& segment) const
{
    return segment.periodicity >= minPeriodicity && std::abs (segment.driftCents) < maxDriftCents && ! ringsLikeADrum (segment);
}

std::vector<PitchSegment> PitchSegmenter::finish()
{
    closeSegment();

    std::vector<PitchSegment> notes;

    for (size_t i = 0; i < segments.size(); ++i)
    {
        if (isFlicker (i) || isHarmonicOfTheNoteBefore (i) || isAttackBelowTheNoteAfter (i))
            continue;

        auto note = segments[i];
        measureFromOwnWindows (note);

        if (hasSteadyPitch (note))
            notes.push_back (note);
    }

    segments.clear();
    estimates.clear();
    return notes;
}

} // namespace tonlark::analyze
