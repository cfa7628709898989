#pragma once

#include "analysis/clock/MidiClockGenerator.h"
#include "plugin/sync/SyncOutMode.h"

#include <atomic>

// The processor's MIDI clock: the tempo the tempo card shows, with the
// quarter-note clocks put on the beats Tonlark hears (the detector's newest
// beat, or the newest tap), predicted ahead from the tempo.
//
// Following the audio, the card's tempo is a reading of the moment and
// wanders by a few tenths of a BPM; a drum machine should not. So while the
// detector's beats keep coming on the card's tempo (within a few per cent),
// the clock runs at the tempo those beats were heard at, fitted over the
// last two dozen or so (a line through beat number and time), which over a
// few bars is far steadier than any reading of the moment; and the
// quarter-note clocks are put on that line's beats rather than on the
// newest beat alone, so a beat heard a little early or late moves nothing.
//
// The tempo card hands over the tempo it shows (message thread); without a
// window to do so (a plug-in whose editor is closed) the processor's own
// reading of the same tempo is used. Everything else runs on the audio thread
// and never allocates.
class SyncOutClock
{
public:
    void setMode (SyncOutMode mode) noexcept { mode_.store (static_cast<int> (mode)); }
    SyncOutMode getMode() const noexcept { return static_cast<SyncOutMode> (mode_.load()); }

    // Message thread: the tempo on show (0 for none), about as often as it is drawn.
    void setShownTempo (float bpm) noexcept;

    // What one audio block tells the clock.
    struct Block
    {
        double sampleRate = 0.0;
        int numSamples = 0;
        float ownReadingBpm = 0.0f; // the processor's reading of the tempo on show
        bool audioSource = false; // the tempo comes from the audio (Live, Analyze), else taps
        double lastBeatSamples = 0.0; // the detector's newest beat on the analysis clock (0: none)
        double analysedSamples = 0.0; // the analysis clock at the end of this block
        int tapCount = 0; // taps so far in the tap tempo's current run
        bool heard = true; // something listens to the clock's output
    };

    // Runs the clock for the block; the messages are then in getEvents.
    int process (const Block&) noexcept;

    const tonlark::MidiClockEvent* getEvents() const noexcept { return generator.getEvents(); }
    const tonlark::MidiClockGenerator& getGenerator() const noexcept { return generator; }

    // Whether clock is being sent (running, and something listens): for the
    // tempo card's indicator. Any thread.
    bool isSending() const noexcept { return sending.load(); }

    // A beat further back than this is no longer a guide to the next one (the
    // tempo on show may have drifted from the one it was played at).
    static constexpr double beatsAnAnchorHolds = 4.0;

    // A tap guides the clock while the user taps (the next tap comes a beat
    // later); once the taps end the clock runs on at exactly their tempo.
    static constexpr double beatsATapHolds = 1.5;

    // How long the tempo card's tempo stands without being handed over again.
    static constexpr double shownTempoHoldSeconds = 1.0;

    // Where the next beat after the block's start falls, in samples from it
    // (below 0: not known), for beats anchored at anchorSamples on a clock
    // where the block starts at blockStartSamples.
    static double samplesToNextBeat (double anchorSamples, double blockStartSamples, double samplesPerBeat,
                                     double beatsItHolds = beatsAnAnchorHolds) noexcept;

private:
    double chooseTempo (const Block&) noexcept;
    double findNextBeat (const Block&, double bpm) noexcept;
    double followHeardBeats (const Block&, double cardBpm) noexcept;
    double steadyReading (const Block&, double cardBpm) noexcept;

    // The beats heard since the tempo settled, the older ones fading: sums
    // for a line through (beat number, sample) from the first of them.
    struct BeatFit
    {
        double firstBeat = -1.0; // sample of beat 0; below 0: none
        double lastBeat = 0.0;
        double beats = 0.0; // beats in the fit
        double n = 0.0, sumK = 0.0, sumT = 0.0, sumKK = 0.0, sumKT = 0.0, sumTT = 0.0; // weighted
        double lastK = 0.0;

        void startAt (double sample) noexcept;
        void add (double k, double t) noexcept;
        double samplesPerBeat() const noexcept; // 0 until the fit can be trusted
        double slope() const noexcept; // 0 without enough beats
        double beatZero() const noexcept; // where the fitted line puts beat 0, in samples
    };

    tonlark::MidiClockGenerator generator;
    std::atomic<int> mode_ { static_cast<int> (SyncOutMode::off) };
    std::atomic<float> shownBpm { 0.0f };
    std::atomic<int> shownTempoHandOvers { 0 };
    std::atomic<bool> sending { false };

    // Audio thread.
    int handOversSeen = 0;
    double secondsSinceHandOver = 1.0e9;
    int lastTapCount = 0;
    double tapAnchorSamples = -1.0;
    BeatFit beatFit;
    double steadyBpm = 0.0; // the card's reading averaged since it settled (0: none)

public:
    // How far the heard beats' tempo may lie from the card's and still be
    // used, how many beats the fit needs (and how many beats it must
    // span), and how long without a beat before it starts over.
    static constexpr double heardTempoAgreement = 0.03;
    static constexpr double beatsForAHeardTempo = 8.0;
    // The fitted tempo is trusted once its standard error is below this
    // fraction of it: a handful of beats a little early or late (a funk
    // groove's few) fit a tempo no better than the averaged reading.
    static constexpr double heardTempoStandardError = 0.0003;
    // A beat this many beats older than the newest counts for 1/e as much.
    static constexpr double beatsRemembered = 24.0;
    static constexpr double beatsWithoutABeatToStartOver = 16.0;

    // Without beats to fit (sparse or syncopated ones), the card's reading
    // averaged over this long is the clock's tempo: the reading wanders by
    // a tenth or two of a BPM from second to second. A reading further from
    // the average than heardTempoAgreement is a new tempo and is taken at
    // once.
    static constexpr double readingAveragedSeconds = 4.0;
};
