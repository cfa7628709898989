/*
 * Groups block-by-block pitch readings into notes. Readings must arrive in time order: each one
 * extends the open segment or closes it and starts another, while its values collect in three
 * parallel lists. Closing reduces those lists to medians and stores the segment if it is long
 * enough. Flicker is judged only at the end, because that needs the segment on either side.
 */
#include "PitchSegmenter.h"

#include "analysis/NoteNames.h"

#include <algorithm>
#include <cmath>

namespace tonlark::analyze
{

namespace
{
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

std::vector<PitchSegment> PitchSegmenter::finish()
{
    closeSegment();

    std::vector<PitchSegment> notes;

    // Neighbours come from the unfiltered list, so dropping one segment does not change the
    // verdict on the next.
    for (size_t i = 0; i < segments.size(); ++i)
        if (! isFlicker (i))
            notes.push_back (segments[i]);

    segments.clear();
    return notes;
}

} // namespace tonlark::analyze
