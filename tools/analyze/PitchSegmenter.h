#pragma once

#include "FileReport.h"

#include <optional>
#include <vector>

namespace tonlark::analyze
{

// Turns one displayed-pitch reading per block into note segments: consecutive
// readings of the same note (against the chosen reference pitch) merge into
// one segment. A segment shorter than maxFlickerSeconds right after a
// segment of another note and followed by another note, or shorter than
// maxTrailingFlickerSeconds and followed by nothing, is dropped: it is a
// moment of a wrong reading, not a note. So is one shorter than
// maxHarmonicFlickerSeconds at the third or fourth harmonic of the note
// right before it, and one shorter than maxAttackBelowSeconds an octave or a
// twelfth below the note right after it when that note has no attack of
// its own.
//
// The displayed reading only says where a note lies: it is smoothed and held,
// so early in a note it still carries the note before. Each segment's pitch
// comes from the unsmoothed analyses of the windows that lie within it (past
// the attack, which still shares its window with what sounded before), and
// those windows also say whether there was a pitch at all: a drum's windows
// are hardly periodic or glide down, a note's are periodic and steady. A
// drum whose head rings at one steady pitch (a kick, a tom) is told by its
// short body of nearly a sine: a note puts a real share of its sound into
// its harmonics.
class PitchSegmenter
{
public:
    static constexpr double maxFlickerSeconds = 0.1;

    // When the sound stops, the engine still holds its last reading through
    // three missed analyses (70 ms at 44.1 kHz), and the segment runs on.
    static constexpr double maxTrailingFlickerSeconds = maxFlickerSeconds + 0.07;

    // A segment this short right after a note, at its third or fourth
    // harmonic (within this many cents), is that harmonic outlasting the
    // note's fundamental for a moment.
    static constexpr double maxHarmonicFlickerSeconds = 0.2;
    static constexpr double maxHarmonicMistuningCents = 30.0;

    // A segment this short right before a note an octave or a twelfth above
    // it, where the sound gains less than this at the change, is that note's
    // attack sounding below it (a sampled bass's thump): the note itself
    // grows out of it without an attack of its own.
    static constexpr double maxAttackBelowSeconds = 0.24;
    static constexpr double minNewAttackRiseDb = 1.5;

    // A note's windows are periodic at least this much (median), and its
    // pitch drifts by less than this from its first windows to its last.
    static constexpr double minPeriodicity = 0.85;
    static constexpr double maxDriftCents = 25.0;
    static constexpr size_t minOwnWindows = 3;

    // A drum's ringing body: short, with its harmonics together this far
    // below its fundamental (or further); one that rings longer is purer
    // still (an electronic tom, a long kick). Low plucked, struck and bowed
    // notes keep their harmonics above that, but for an acoustic bass's
    // near-sine, which a short note only tells from a kick by its length.
    // Higher up, where instruments grow purer (a piano's fifth octave), a
    // drum, a cowbell or a wood block also dies fast from its stroke on, as
    // no held note of a piano or a guitar does.
    static constexpr double maxDrumBodySeconds = 0.35;
    static constexpr double maxDrumBodyPartialsDb = -12.0;
    static constexpr double maxLongDrumBodySeconds = 0.6;
    static constexpr double maxLongDrumBodyPartialsDb = -20.0;
    static constexpr double maxLowDrumBodyHz = 350.0;
    static constexpr double minHighDrumDecayDbPerSecond = 50.0;
    // A low near-sine that rings longer than a short drum's body but dies
    // this fast is a kick or a tom let ring, not a bass's note (which dies
    // at half that rate).
    static constexpr double minLowDrumDecayDbPerSecond = 40.0;

    // One analysis of a window of the input, before any smoothing.
    struct WindowEstimate
    {
        double startSeconds = 0.0;
        double endSeconds = 0.0;
        bool hasPitch = false;
        double frequencyHz = 0.0;
        double periodicity = 0.0; // the analysis's confidence
        // Upper harmonics' energy over the fundamental's (PartialsMeter),
        // when measured.
        std::optional<double> upperPartials;
        // The window's mean square in dB, when measured.
        std::optional<double> levelDb;
    };

    explicit PitchSegmenter (double referenceHz, double minimumSegmentSeconds = 0.05);

    void addReading (double startSeconds, double endSeconds, bool hasPitch, double frequencyHz, double confidence);

    // Estimates come in time order, each at most once.
    void addEstimate (const WindowEstimate& estimate);

    std::vector<PitchSegment> finish();

    // The nearest note to `frequencyHz` with A4 at `referenceHz`, and the
    // offset from it in cents (-50 to +50).
    static int nearestNote (double frequencyHz, double referenceHz, double& cents);
    static juce::String getNoteName (int midiNote);

private:
    void closeSegment();
    bool isFlicker (size_t index) const;
    bool isHarmonicOfTheNoteBefore (size_t index) const;
    bool isAttackBelowTheNoteAfter (size_t index) const;
    std::optional<double> getLargestRiseDb (double fromSeconds, double toSeconds) const;
    void measureFromOwnWindows (PitchSegment& segment) const;
    bool hasSteadyPitch (const PitchSegment& segment) const;
    static bool ringsLikeADrum (const PitchSegment& segment);

    double reference;
    double minimumSeconds;
    bool open = false;
    PitchSegment current;
    std::vector<double> frequencies, centsValues, confidences;
    std::vector<PitchSegment> segments;
    std::vector<WindowEstimate> estimates;
};

} // namespace tonlark::analyze
