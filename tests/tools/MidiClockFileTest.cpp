// The song's tempo as a standard MIDI file: read back as a sequencer reads
// it, every beat's quarter note falls where the beat was found.
#include "MidiClockFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tonlark::analyze;

namespace
{
// One row of the table in the first test, also built in place by the second. Beat times are in
// seconds, and a `bpm` of 0 stands for a song with no tempo.
struct Case
{
    const char* what;
    double bpm;
    std::vector<double> beats;
};

// The time moves on before the period grows, so the first gap is exactly 60 / bpm. From 0.31 at
// 120 BPM the beats are 0.31, 0.81, 1.31; at 130 BPM slowing by 0.002 the gaps run 0.4615, 0.4635,
// 0.4655 s.
std::vector<double> steadyBeats (double first, double bpm, int count, double slowingPerBeat = 0.0)
{
    std::vector<double> beats;
    auto t = first, period = 60.0 / bpm;

    for (int i = 0; i < count; ++i, t += period, period += slowingPerBeat)
        beats.push_back (t);

    return beats;
}

TempoReport reportOf (const Case& c)
{
    TempoReport report;
    report.hasTempo = c.bpm > 0.0;
    report.bpm = c.bpm;

    for (const auto t : c.beats)
        report.beats.push_back ({ t, true });

    return report;
}

// Writes the file, reads it back, and gives its tempo track with the
// times in seconds.
juce::MidiMessageSequence readBack (const TempoReport& report)
{
    juce::MemoryOutputStream out;
    const auto written = MidiClockFile::make (report);
    EXPECT_TRUE (written.writeTo (out, 1));

    // The stream reads straight from the memory of `out` without copying it, so `out` has to
    // outlive it.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    juce::MidiFile read;
    EXPECT_TRUE (read.readFrom (in));
    EXPECT_EQ (read.getTimeFormat(), MidiClockFile::ticksPerQuarter);
    EXPECT_EQ (read.getNumTracks(), 1);
    juce::MidiMessageSequence ticks (*read.getTrack (0));
    // Converts in place using the file's own tempo events, so the times returned depend on the
    // tempo map that was written. The track is returned as a copy because `read` ends with this
    // function.
    read.convertTimestampTicksToSeconds();
    return *read.getTrack (0);
}

TEST (MidiClockFileTest, EveryQuarterNoteFallsOnItsBeat)
{
    const Case cases[] = {
        { "steady 120 after a pickup", 120.0, steadyBeats (0.31, 120.0, 40) },
        { "first beat at the start", 97.0, steadyBeats (0.0, 97.0, 30) },
        { "a long pickup", 140.0, steadyBeats (1.9, 140.0, 30) },
        { "slowing down", 130.0, steadyBeats (0.2, 130.0, 40, 0.002) },
    };

    for (const auto& c : cases)
    {
        const auto track = readBack (reportOf (c));

        // Where each tempo change lands is a quarter note: the first beat
        // after the pickup, then one per beat.
        std::vector<double> tempoTimes;
        bool fourFour = false;

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer (i)->message;

            if (m.isTempoMetaEvent())
                tempoTimes.push_back (m.getTimeStamp());

            if (m.isTimeSignatureMetaEvent())
            {
                int numerator = 0, denominator = 0;
                m.getTimeSignatureInfo (numerator, denominator);
                fourFour = numerator == 4 && denominator == 4;
            }
        }

        EXPECT_TRUE (fourFour) << c.what;
        // A first beat later than the start needs one more tempo, for the stretch before it. The
        // last beat starts no gap and has no tempo of its own: 40 beats from 0.31 s give 39 + 1 =
        // 40 events, 30 beats from 0.0 give 29.
        const auto pickup = c.beats.front() >= 0.001 ? 1u : 0u;
        // This stops the test on a wrong count, since the loop below indexes `tempoTimes` by beat.
        ASSERT_EQ (tempoTimes.size(), c.beats.size() - 1 + pickup) << c.what;

        for (size_t i = 0; i + 1 < c.beats.size(); ++i)
            EXPECT_NEAR (tempoTimes[i + pickup], c.beats[i], 0.001) << c.what << ", beat " << i;

        // The end of the track is the last beat.
        EXPECT_NEAR (track.getEndTime(), c.beats.back(), 0.001) << c.what;
    }
}

TEST (MidiClockFileTest, ATempoWithoutBeatsIsOneTempoAndNoTempoWritesNothing)
{
    const auto track = readBack (reportOf ({ "tempo only", 125.0, {} }));
    int tempi = 0;

    for (int i = 0; i < track.getNumEvents(); ++i)
        if (const auto& m = track.getEventPointer (i)->message; m.isTempoMetaEvent())
        {
            ++tempi;
            // MIDI stores a quarter note in whole microseconds; 60 / 125 is 0.48 s, or 480000 of
            // them.
            EXPECT_NEAR (m.getTempoSecondsPerQuarterNote(), 60.0 / 125.0, 1.0e-6);
        }

    EXPECT_EQ (tempi, 1);

    EXPECT_EQ (MidiClockFile::make (reportOf ({ "no tempo", 0.0, {} })).getNumTracks(), 0);
    // The name is chosen because no such file exists yet, so finding none after the failed write
    // shows that nothing was created.
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tonlark-no-tempo", ".mid");
    EXPECT_TRUE (MidiClockFile::write (reportOf ({ "no tempo", 0.0, {} }), target).failed());
    EXPECT_FALSE (target.exists());
}
} // namespace
