#pragma once

#include "FileReport.h"

#include <vector>

namespace tonlark::analyze
{

// Turns one displayed-pitch reading per block into note segments: consecutive
// readings of the same note (against the chosen reference pitch) merge into
// one segment with median frequency, cents and confidence. A segment shorter
// than maxFlickerSeconds right after a segment of another note and followed
// by another note, or shorter than maxTrailingFlickerSeconds and followed by
// nothing, is dropped: it is a moment of a wrong reading, not a note.
class PitchSegmenter
{
public:
    static constexpr double maxFlickerSeconds = 0.1;

    // When the sound stops, the engine still holds its last reading through
    // three missed analyses (70 ms at 44.1 kHz), and the segment runs on.
    static constexpr double maxTrailingFlickerSeconds = maxFlickerSeconds + 0.07;

    explicit PitchSegmenter (double referenceHz, double minimumSegmentSeconds = 0.05);

    void addReading (double startSeconds, double endSeconds, bool hasPitch, double frequencyHz, double confidence);
    std::vector<PitchSegment> finish();

    // The nearest note to `frequencyHz` with A4 at `referenceHz`, and the
    // offset from it in cents (-50 to +50).
    static int nearestNote (double frequencyHz, double referenceHz, double& cents);
    static juce::String getNoteName (int midiNote);

private:
    void closeSegment();
    bool isFlicker (size_t index) const;

    double reference;
    double minimumSeconds;
    bool open = false;
    PitchSegment current;
    std::vector<double> frequencies, centsValues, confidences;
    std::vector<PitchSegment> segments;
};

} // namespace tonlark::analyze
