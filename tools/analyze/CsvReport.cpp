/*
 * Turns a file's analysis results into lines of CSV text. The header and the data rows both pass
 * through one helper that quotes each field, joins them with commas and adds the line end, so a
 * returned string is a complete line. The seven header names and the seven row values are matched
 * by position alone, so a column has to be added, moved or removed in both lists.
 */
#include "CsvReport.h"

namespace tonlark::analyze
{

namespace
{
    const juce::String lineEnd ("\r\n");

    juce::String joinFields (const juce::StringArray& fields)
    {
        juce::StringArray quoted;

        for (const auto& field : fields)
            quoted.add (quoteCsvField (field));

        return quoted.joinIntoString (",") + lineEnd;
    }

    // Several values in one field, separated by spaces ("60.00 240.00", "A4 E4").
    template <typename Item, typename ToText>
    juce::String joinValues (const std::vector<Item>& items, ToText&& toText)
    {
        juce::StringArray values;

        for (const auto& item : items)
            values.add (toText (item));

        return values.joinIntoString (" ");
    }
} // namespace

juce::String quoteCsvField (const juce::String& field)
{
    if (! field.containsAnyOf (",\"\r\n"))
        return field;

    // Inner quotes are doubled before the outer pair goes on, or the outer pair would be doubled
    // too: 7" mix, live becomes "7"" mix, live".
    return "\"" + field.replace ("\"", "\"\"") + "\"";
}

juce::String getCsvHeader()
{
    return joinFields ({ "file", "durationSeconds", "bpm", "confidence", "status", "alternates", "notes" });
}

// A file without a tempo, or analysed for notes only, leaves the tempo fields
// empty; one analysed for the tempo only leaves the notes empty.
juce::String formatCsvRow (const FileReport& report)
{
    const auto& tempo = report.tempo;
    // The status does not depend on this flag: a file analysed without finding a tempo still shows
    // its status.
    const auto hasTempo = report.tempoAnalysed && tempo.hasTempo;

    return joinFields ({ report.path,
                         juce::String (report.durationSeconds, 3),
                         hasTempo ? juce::String (tempo.bpm, 2) : juce::String(),
                         hasTempo ? juce::String (tempo.confidence, 3) : juce::String(),
                         report.tempoAnalysed ? tempo.status : juce::String(),
                         hasTempo ? joinValues (tempo.alternates, [] (const auto& alternate)
                                                { return juce::String (alternate.bpm, 2); })
                                  : juce::String(),
                         report.pitchAnalysed ? joinValues (report.notes, [] (const auto& note)
                                                            { return note.noteName; })
                                              : juce::String() });
}

} // namespace tonlark::analyze
