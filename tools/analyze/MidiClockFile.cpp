/*
 * Turns a tempo report's beats into a MIDI tempo track and saves it. Each gap between neighbouring
 * beats becomes one quarter note with its own tempo, so ticks advance evenly while the tempo
 * events carry the timing. Writing builds the whole file in memory first, and a result without
 * tracks means there was no tempo.
 */
#include "MidiClockFile.h"

#include <algorithm>
#include <cmath>

namespace tonlark::analyze
{
namespace
{
    // SMF tempi are microseconds per quarter note in 24 bits.
    int microsecondsPerQuarter (double seconds)
    {
        return static_cast<int> (std::clamp (std::lround (seconds * 1.0e6), 1L, 0xffffffL));
    }

    // Keeps only times more than 0.1 ms after the last one kept, so every gap is positive: 1.0,
    // 1.00005, 1.5 gives 1.0, 1.5.
    std::vector<double> beatSeconds (const TempoReport& tempo)
    {
        std::vector<double> seconds;

        for (const auto& beat : tempo.beats)
            if (std::isfinite (beat.seconds) && beat.seconds >= 0.0 && (seconds.empty() || beat.seconds > seconds.back() + 1.0e-4))
                seconds.push_back (beat.seconds);

        return seconds;
    }
} // namespace

juce::MidiFile MidiClockFile::make (const TempoReport& tempo)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);

    // The negated comparison also turns away NaN, before bpm becomes a divisor.
    if (! tempo.hasTempo || ! (tempo.bpm > 0.0))
        return file;

    juce::MidiMessageSequence track;
    auto name = juce::MidiMessage::textMetaEvent (3, "Tempo map");
    track.addEvent (name, 0.0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);

    const auto beats = beatSeconds (tempo);
    const auto period = 60.0 / tempo.bpm;
    double tick = 0.0;

    if (beats.size() < 2)
    {
        track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter (period)), 0.0);
    }
    else
    {
        // The pickup: whole quarters up to the first beat, at about the tempo.
        if (beats.front() >= 0.001)
        {
            // A first beat at 1.3 s and 120 BPM: 2.6 rounds to 3 quarters of 0.433 s, putting it
            // on tick 1440.
            const auto quarters = std::max (1.0, std::round (beats.front() / period));
            track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter (beats.front() / quarters)), 0.0);
            tick = quarters * ticksPerQuarter;
        }

        for (size_t i = 0; i + 1 < beats.size(); ++i, tick += ticksPerQuarter)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter (beats[i + 1] - beats[i])), tick);
    }

    // After the loop, tick stands on the last beat, which has no gap of its own.
    track.addEvent (juce::MidiMessage::endOfTrack(), tick);
    track.updateMatchedPairs();
    file.addTrack (track);
    return file;
}

juce::Result MidiClockFile::write (const TempoReport& tempo, const juce::File& target)
{
    const auto file = make (tempo);

    if (file.getNumTracks() == 0)
        return juce::Result::fail ("no tempo was found: " + target.getFullPathName() + " was not written");

    juce::TemporaryFile temporary (target);

    {
        // This scope closes the stream before the temporary file replaces the target.
        juce::FileOutputStream out (temporary.getFile());

        // Flushing first lets the status include errors from buffered bytes.
        if (! out.openedOk() || ! file.writeTo (out, 1) || (out.flush(), out.getStatus().failed()))
            return juce::Result::fail ("cannot write " + target.getFullPathName());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write " + target.getFullPathName());

    return juce::Result::ok();
}
} // namespace tonlark::analyze
