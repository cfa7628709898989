/*
 * Turns a finished FileReport into text for output, either as one JSON document or as a summary to
 * read. Both ways start from the same report and keep no state between calls, so the order of
 * calls is free. The JSON side builds a tree of juce::var values through makeObject and serialises
 * it once at the end; the text side appends to one string. The flags pitchAnalysed, tempoAnalysed
 * and liveAnalysed decide which sections appear: a section that was not run is null in JSON and
 * left out of the text.
 */
#include "ReportFormat.h"

#include <algorithm>
#include <cmath>

namespace tonlark::analyze
{

namespace
{
    // 2: beats are objects with their kind; 3: the tempo range used; 4: what
    // Live shows over time (--live).
    constexpr int schemaVersion = 4;

    // Rounded so that documents compare equal across runs and read cleanly.
    juce::var rounded (double value, int decimals)
    {
        // Scales, rounds to a whole number and scales back: 1.23456 with 3 decimals becomes
        // 1234.56, then 1235, then 1.235. Halves go away from zero.
        const auto scale = std::pow (10.0, decimals);
        return std::round (value * scale) / scale;
    }

    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The var made from this pointer on return takes a counted reference, so the object is
        // freed with the last var that holds it. Properties keep the order they are set in, which
        // makes the order of the braces the order of keys in the document.
        auto* object = new juce::DynamicObject();

        for (const auto& [name, value] : properties)
            object->setProperty (name, value);

        return juce::var (object);
    }

    // One object per note, in the order of the report. The two optional measures are written as
    // null when absent, so each note has the same keys and an unmeasured value cannot be mistaken
    // for 0 dB.
    juce::var notesToJson (const std::vector<PitchSegment>& notes)
    {
        juce::Array<juce::var> list;

        for (const auto& note : notes)
            list.add (makeObject ({ { "start", rounded (note.startSeconds, 3) },
                                    { "end", rounded (note.endSeconds, 3) },
                                    { "note", note.noteName },
                                    { "midi", note.midiNote },
                                    { "frequencyHz", rounded (note.frequencyHz, 2) },
                                    { "cents", rounded (note.cents, 1) },
                                    { "confidence", rounded (note.confidence, 3) },
                                    { "periodicity", rounded (note.periodicity, 3) },
                                    { "driftCents", rounded (note.driftCents, 1) },
                                    { "upperPartialsDb", note.upperPartialsDb ? juce::var (rounded (*note.upperPartialsDb, 1)) : juce::var() },
                                    { "decayDbPerSecond", note.decayDbPerSecond ? juce::var (rounded (*note.decayDbPerSecond, 1)) : juce::var() } }));

        return list;
    }

    juce::var tempoToJson (const TempoReport& tempo)
    {
        juce::Array<juce::var> alternates, perSecond, beats;

        for (const auto& alternate : tempo.alternates)
            alternates.add (makeObject ({ { "bpm", rounded (alternate.bpm, 2) }, { "score", rounded (alternate.score, 3) } }));

        // A second without a tempo becomes null rather than being skipped, because the position in
        // the list is what tells the second: values of 120, none and 121 give [120, null, 121].
        for (const auto& value : tempo.tempoPerSecond)
            perSecond.add (value.has_value() ? rounded (*value, 2) : juce::var());

        // Beat times get 4 decimals, a tenth of a millisecond, where notes get 3.
        for (const auto& beat : tempo.beats)
            beats.add (makeObject ({ { "time", rounded (beat.seconds, 4) }, { "kind", beat.measured ? "measured" : "grid" } }));

        // Without a tempo, bpm is null, but the status, confidence and lists are still written.
        return makeObject ({ { "bpm", tempo.hasTempo ? rounded (tempo.bpm, 2) : juce::var() },
                             { "confidence", rounded (tempo.confidence, 3) },
                             { "status", tempo.status },
                             { "alternates", alternates },
                             { "bpmPerSecond", perSecond },
                             { "beats", beats },
                             { "acceptedBeats", tempo.acceptedBeatCount } });
    }

    juce::var tempoRangeToJson (const PreferredTempoRange& range)
    {
        // An automatic range has no limits to show; the empty var comes out as null, which tells
        // it apart from a range that was set.
        if (range.isAutomatic())
            return {};

        return makeObject ({ { "minBpm", rounded (range.minBpm, 2) }, { "maxBpm", rounded (range.maxBpm, 2) } });
    }

    // Whole tempos lose their decimals and others get two: 120.0 gives "120" and 97.5 gives
    // "97.50".
    juce::String formatBpm (double bpm)
    {
        return bpm == std::round (bpm) ? juce::String (static_cast<int> (bpm)) : juce::String (bpm, 2);
    }
} // namespace

// Takes every reading, including those between whole seconds that formatLiveText leaves out, so
// the JSON list can be longer than the printed one.
juce::var liveToJson (const std::vector<LiveReading>& readings)
{
    juce::Array<juce::var> list;

    for (const auto& reading : readings)
        list.add (makeObject ({ { "time", rounded (reading.seconds, 3) },
                                { "bpm", reading.bpm.has_value() ? rounded (*reading.bpm, 2) : juce::var() },
                                { "status", getAudioTempoDetectStatusText (reading.status) },
                                { "confidence", rounded (reading.confidence, 3) } }));

    return list;
}

juce::String formatLiveText (const std::vector<LiveReading>& readings)
{
    // The heading is written even when no reading follows it.
    juce::String text ("  Live, once a second:\n");

    for (const auto& reading : readings)
    {
        // The readings at whole seconds.
        if (std::abs (reading.seconds - std::round (reading.seconds)) > 1.0e-6)
            continue;

        // Padding keeps the columns aligned, and "--" takes the place of a missing tempo at the
        // same width. The status is printed either way, since it is what explains a missing tempo.
        text << "    " << juce::String (juce::roundToInt (reading.seconds)).paddedLeft (' ', 4) << " s  "
             << (reading.bpm.has_value() ? juce::String (*reading.bpm, 2) : juce::String ("--")).paddedLeft (' ', 6) << " BPM  "
             << getAudioTempoDetectStatusText (reading.status);

        if (reading.bpm.has_value())
            text << " (confidence " << juce::String (reading.confidence, 2) << ")";

        text << "\n";
    }

    return text;
}

// Builds the whole document, then serialises it. A null section means that the analysis was not
// run, while an empty notes list means that it ran and found nothing, so the flags must be tested
// here rather than the lists.
juce::String formatJsonReport (const FileReport& report)
{
    const auto document = makeObject ({ { "schema", "tonlark-analyze" },
                                        { "version", schemaVersion },
                                        { "file", report.path },
                                        { "format", report.format },
                                        { "sampleRate", report.sampleRate },
                                        { "channels", report.channels },
                                        { "analysedChannels", report.analysedChannels },
                                        { "durationSeconds", rounded (report.durationSeconds, 3) },
                                        { "referenceHz", rounded (report.referenceHz, 2) },
                                        { "blockSize", report.blockSize },
                                        { "tempoRange", tempoRangeToJson (report.tempoRange) },
                                        { "notes", report.pitchAnalysed ? notesToJson (report.notes) : juce::var() },
                                        { "tempo", report.tempoAnalysed ? tempoToJson (report.tempo) : juce::var() },
                                        { "live", report.liveAnalysed ? liveToJson (report.liveReadings) : juce::var() } });

    // true puts everything on one line, which JSON Lines needs; 4 is the number of decimals kept,
    // enough for the finest rounding above, that of the beat times. No line end is added, so the
    // caller has to supply it.
    return juce::JSON::toString (document, true, 4);
}

// Appends a header of two lines, then the sections that were run, each ending its own last line.
// The result therefore already ends in a line break, unlike that of formatJsonReport.
juce::String formatTextReport (const FileReport& report)
{
    juce::String text;
    text << report.path << "\n"
         << "  " << report.format << ", " << juce::String (report.sampleRate, 0) << " Hz, "
         << report.channels << (report.channels == 1 ? " channel, " : " channels, ")
         << juce::String (report.durationSeconds, 2) << " s\n";

    if (report.pitchAnalysed)
    {
        text << "  Notes (A = " << juce::String (report.referenceHz, 1) << " Hz): ";

        if (report.notes.empty())
            text << "none found\n";
        else
            text << report.notes.size() << "\n";

        // Only the plus sign is added by hand, as a negative number brings its own: 3.2 prints as
        // "+3.2 cents" and -3.2 as "-3.2 cents".
        for (const auto& note : report.notes)
            text << "    " << juce::String (note.startSeconds, 2).paddedLeft (' ', 8) << " - "
                 << juce::String (note.endSeconds, 2).paddedLeft (' ', 8) << " s  "
                 << note.noteName.paddedRight (' ', 4) << " "
                 << juce::String (note.frequencyHz, 2).paddedLeft (' ', 8) << " Hz  "
                 << (note.cents >= 0.0 ? "+" : "") << juce::String (note.cents, 1) << " cents\n";
    }

    if (report.tempoAnalysed)
    {
        const auto& tempo = report.tempo;
        text << "  Tempo";

        // Shown only when a range was set, since it limits which tempo could be reported.
        if (! report.tempoRange.isAutomatic())
            text << " (range " << formatBpm (report.tempoRange.minBpm) << "-" << formatBpm (report.tempoRange.maxBpm) << " BPM)";

        text << ": ";

        if (tempo.hasTempo)
            text << juce::String (tempo.bpm, 2) << " BPM (confidence " << juce::String (tempo.confidence, 2) << ")";
        else
            text << "none found";

        if (! tempo.alternates.empty())
        {
            text << ", alternates";
            for (const auto& alternate : tempo.alternates)
                text << " " << juce::String (alternate.bpm, 1);
        }

        // Beats not marked as measured are the ones the JSON calls "grid"; the line gives the
        // total first and the measured share in brackets.
        const auto measured = std::count_if (tempo.beats.begin(), tempo.beats.end(), [] (const BeatTime& b)
                                             { return b.measured; });
        text << "; " << (int) tempo.beats.size() << " beats (" << (int) measured << " measured)\n";
    }

    if (report.liveAnalysed)
        text << formatLiveText (report.liveReadings);

    return text;
}

} // namespace tonlark::analyze
