// tonlark-analyze --plot: the picture is well-formed SVG and shows what the
// JSON report says, for reports made by hand and for the program run on a file.
#include "AnalyzeToolRun.h"
#include "SvgPlot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace tonlark::analyze;

namespace
{
// Gives null when the text does not parse. The EXPECT records the parser's message but does not
// stop the test, so a caller has to check the pointer before using it.
std::unique_ptr<juce::XmlElement> parseSvg (const juce::String& text)
{
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    EXPECT_EQ (document.getLastParseError(), "");
    return root;
}

// Compares the whole class attribute, not single words of it: "beat measured" finds those beats,
// while "beat" alone would not. An element is added before its children, so the result is in
// document order, which lets the tests pair the i-th drawn note with the i-th reported one.
void collectByClass (const juce::XmlElement& element, const juce::String& className, juce::Array<const juce::XmlElement*>& found)
{
    if (element.getStringAttribute ("class") == className)
        found.add (&element);

    for (auto* child : element.getChildIterator())
        collectByClass (*child, className, found);
}

// The pointers belong to the tree under root and are valid only while it lives.
juce::Array<const juce::XmlElement*> byClass (const juce::XmlElement& root, const juce::String& className)
{
    juce::Array<const juce::XmlElement*> found;
    collectByClass (root, className, found);
    return found;
}

juce::String allText (const juce::XmlElement& root)
{
    return root.getAllSubText();
}

// Both analyses are marked as done here; a test that wants one left out clears its flag
// afterwards. The arguments only choose what the analyses found.
FileReport makeReport (bool withTempo, bool withNotes)
{
    FileReport report;
    // Holds the characters that XML must have escaped, so a renderer that writes the name raw
    // gives a picture that does not parse or loses part of the name.
    report.path = "/music/Take <1> & \"B\".wav";
    report.durationSeconds = 12.0;
    report.pitchAnalysed = true;
    report.tempoAnalysed = true;

    if (withNotes)
    {
        report.notes.push_back ({ 0.05, 1.9, "A4", 69, 440.2, 0.8, 0.97 });
        report.notes.push_back ({ 2.0, 3.0, "E4", 64, 331.0, 12.5, 0.9 });
        // A negative cents value and a sharp in the name, next to two notes that are above pitch.
        report.notes.push_back ({ 3.1, 4.0, "C#2", 37, 70.0, -30.0, 0.8 });
    }

    auto& tempo = report.tempo;
    tempo.status = withTempo ? "Tracking" : "Listening";

    if (withTempo)
    {
        tempo.hasTempo = true;
        tempo.bpm = 120.0;
        tempo.confidence = 0.98;
        tempo.alternates = { { 60.0, 0.4 }, { 240.0, 0.2 } };
        // Two runs of values with a gap between them: 118 and 120, then 120 and 120. The empty
        // seconds at the start draw nothing, so two line pieces are expected.
        tempo.tempoPerSecond = { std::nullopt, std::nullopt, 118.0, 120.0, std::nullopt, 120.0, 120.0 };

        // Twenty beats from 2.0 s to 11.5 s, inside the 12 s of the file. Beats 4, 9, 14 and 19
        // get false, which makes 16 measured beats and 4 grid beats.
        for (int beat = 0; beat < 20; ++beat)
            tempo.beats.push_back ({ 2.0 + beat * 0.5, beat % 5 != 4 });
    }
    else
    {
        tempo.tempoPerSecond.assign (12, std::nullopt);
    }

    return report;
}
} // namespace

TEST (SvgPlot, DrawsWhatTheReportHolds)
{
    // The first pair of flags says what the report holds, the second which analyses it claims were
    // run. They are separate so that a report can hold notes or a tempo that must not be drawn.
    struct Case
    {
        const char* name;
        bool tempo, notes;
        bool pitchAnalysed, tempoAnalysed;
    };

    const Case cases[] = {
        { "tempo and notes", true, true, true, true },
        { "no tempo found", false, true, true, true },
        { "no notes found", true, false, true, true },
        { "--tempo only", true, true, false, true },
        { "--pitch only", true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto report = makeReport (c.tempo, c.notes);
        // In the "--tempo only" row the report still holds three notes, yet none may be drawn: the
        // flag decides, not the data.
        report.pitchAnalysed = c.pitchAnalysed;
        report.tempoAnalysed = c.tempoAnalysed;

        const auto root = parseSvg (renderSvgPlot (report));
        // Ends the whole test, not just this case, because the lines below dereference root.
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "svg");
        EXPECT_EQ (root->getStringAttribute ("xmlns"), "http://www.w3.org/2000/svg");
        EXPECT_GT (root->getIntAttribute ("height"), 100);
        const auto text = allText (*root);
        // The parser has undone the escaping by now, so the plain name is what to look for.
        EXPECT_TRUE (text.contains ("Take <1> & \"B\".wav")) << "the file's name, escaped in the SVG";

        const auto notes = byClass (*root, "note");
        EXPECT_EQ (notes.size(), c.pitchAnalysed ? static_cast<int> (report.notes.size()) : 0);

        for (int i = 0; i < notes.size() && c.pitchAnalysed; ++i)
        {
            const auto& expected = report.notes[static_cast<size_t> (i)];
            EXPECT_EQ (notes[i]->getStringAttribute ("data-note"), expected.noteName);
            EXPECT_NEAR (notes[i]->getDoubleAttribute ("data-start"), expected.startSeconds, 0.001);
            EXPECT_NEAR (notes[i]->getDoubleAttribute ("data-cents"), expected.cents, 0.05);
            EXPECT_TRUE (text.contains (expected.noteName)) << "the note's row is labelled";
        }

        // The message needs an analysis that ran and found nothing. When pitch was not analysed,
        // neither notes nor the message may appear.
        EXPECT_EQ (text.contains ("No notes found"), c.pitchAnalysed && ! c.notes);
        EXPECT_EQ (text.contains ("Time (s)"), true);
        EXPECT_EQ (text.contains ("Tempo (BPM)"), c.tempoAnalysed && c.tempo);

        const auto finals = byClass (*root, "final-tempo");
        EXPECT_EQ (finals.size(), c.tempoAnalysed && c.tempo ? 1 : 0);

        // Keeps finals[0] from being read in the cases without a tempo, where the array is empty.
        if (! finals.isEmpty())
        {
            EXPECT_DOUBLE_EQ (finals[0]->getDoubleAttribute ("data-bpm"), 120.0);
            EXPECT_TRUE (text.contains ("120.0 BPM"));
            EXPECT_EQ (byClass (*root, "alternate-tempo").size(), 2);
            EXPECT_EQ (byClass (*root, "beat measured").size(), 16);
            EXPECT_EQ (byClass (*root, "beat grid").size(), 4);
            EXPECT_EQ (byClass (*root, "running-tempo").size(), 2) << "a gap in the running tempo breaks its line";
        }

        EXPECT_EQ (text.contains ("No tempo found"), c.tempoAnalysed && ! c.tempo);
    }
}

namespace
{
// 2 s of A4, then clicks at 120 BPM: one note and one tempo to find.
juce::File writeToneThenClicks (const juce::File& file)
{
    constexpr double rate = 44100.0;
    juce::WavAudioFormat wav;
    // The writer takes over the stream and deletes it, hence the release(). The file is mono with
    // 16 bits a sample.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    const auto total = static_cast<int> (12.0 * rate);
    juce::AudioBuffer<float> buffer (1, total);

    for (int i = 0; i < total; ++i)
    {
        const auto t = i / rate;
        // Samples since the last click, counted from 2.0 s: sample 88200 gives 0, and so does
        // 110250, half a second later. During the tone the value is zero or negative, but there it
        // goes unused.
        const auto inBeat = (i - static_cast<int> (2.0 * rate)) % static_cast<int> (0.5 * rate);
        // A click lasts 400 samples, about 9 ms, and has decayed to roughly a thousandth by its
        // end, so cutting it off there adds no second click.
        buffer.setSample (0, i, t < 2.0 ? 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)) : (inBeat < 400 ? 0.8f * static_cast<float> (std::exp (-inBeat / 60.0) * std::sin (inBeat * 0.9)) : 0.0f));
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, total);
    // The writer is destroyed as the function returns, which completes the file before a caller
    // hands it to the program.
    return file;
}

// TemporaryFile only picks an unused path, so SetUp has to make the folder. TearDown removes it
// with its contents. GoogleTest builds a new fixture for each test, so no files are shared between
// them.
class PlotFiles : public ::testing::Test
{
protected:
    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File dir() const { return folder.getFile(); }

    juce::TemporaryFile folder { "tonlark-plot-test" };
};
} // namespace

TEST_F (PlotFiles, TheProgramsPlotHoldsWhatItsJsonHolds)
{
    const auto input = writeToneThenClicks (dir().getChildFile ("song.wav"));
    const auto svgFile = dir().getChildFile ("out/song plot.svg");
    // The folder has to be there first: a plot path in a missing folder makes the program fail, as
    // a later test expects.
    dir().getChildFile ("out").createDirectory();

    const auto run = runTool ({ "--json", "--plot", svgFile.getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto json = juce::JSON::parse (run.out);
    ASSERT_TRUE (json.isObject()) << run.out;

    const auto root = parseSvg (svgFile.loadFileAsString());
    ASSERT_NE (root, nullptr);

    const auto* jsonNotes = json["notes"].getArray();
    ASSERT_NE (jsonNotes, nullptr);
    const auto svgNotes = byClass (*root, "note");
    // An ASSERT, since the loop below uses the index of a drawn note to read the JSON array.
    ASSERT_EQ (svgNotes.size(), jsonNotes->size());
    // With no notes at all the loop would check nothing and the test would still pass.
    ASSERT_FALSE (svgNotes.isEmpty());

    for (int i = 0; i < svgNotes.size(); ++i)
    {
        EXPECT_EQ (svgNotes[i]->getStringAttribute ("data-note"), jsonNotes->getReference (i)["note"].toString());
        EXPECT_NEAR (svgNotes[i]->getDoubleAttribute ("data-start"), static_cast<double> (jsonNotes->getReference (i)["start"]), 0.001);
        EXPECT_NEAR (svgNotes[i]->getDoubleAttribute ("data-end"), static_cast<double> (jsonNotes->getReference (i)["end"]), 0.001);
    }

    const auto tempo = json["tempo"];
    const auto finals = byClass (*root, "final-tempo");
    ASSERT_EQ (finals.size(), 1);
    const auto bpm = static_cast<double> (tempo["bpm"]);
    // Leaves room for a bpm written with two decimals; the visible text below is compared with
    // one.
    EXPECT_NEAR (finals[0]->getDoubleAttribute ("data-bpm"), bpm, 0.005);
    EXPECT_TRUE (allText (*root).contains (juce::String (bpm, 1) + " BPM"));
    // Measured and grid beats together must make up the JSON's list, so neither kind may be left
    // out.
    EXPECT_EQ (byClass (*root, "beat measured").size() + byClass (*root, "beat grid").size(), tempo["beats"].getArray()->size());

    // The picture opens in an SVG renderer as well as in an XML parser.
    if (juce::File ("/usr/bin/rsvg-convert").existsAsFile())
    {
        const auto png = dir().getChildFile ("song.png");
        juce::ChildProcess convert;
        // The arguments go as a list, so the space in "song plot.svg" needs no quoting.
        ASSERT_TRUE (convert.start (juce::StringArray { "/usr/bin/rsvg-convert", "-o", png.getFullPathName(), svgFile.getFullPathName() }));
        // Waits at most 30 s; the exit code is read after that.
        convert.waitForProcessToFinish (30000);
        EXPECT_EQ (convert.getExitCode(), 0u) << convert.readAllProcessOutput();
        EXPECT_GT (png.getSize(), 1000);
    }
}

TEST_F (PlotFiles, SeveralFilesGetOnePictureEachInTheFolder)
{
    dir().getChildFile ("a").createDirectory();
    dir().getChildFile ("b").createDirectory();
    const auto first = writeToneThenClicks (dir().getChildFile ("a/take.wav"));
    const auto second = writeToneThenClicks (dir().getChildFile ("b/take.wav"));
    // Not created here: with several inputs the path names a folder, and the program has to make
    // it.
    const auto plots = dir().getChildFile ("plots");

    const auto run = runTool ({ "--tempo", "--plot", plots.getFullPathName(), first.getFullPathName(), second.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (plots.getChildFile ("take.svg").existsAsFile());
    EXPECT_TRUE (plots.getChildFile ("take-2.svg").existsAsFile()) << "a second file of the same name does not overwrite the first";
    EXPECT_NE (parseSvg (plots.getChildFile ("take-2.svg").loadFileAsString()), nullptr);
}

TEST_F (PlotFiles, APictureThatCannotBeWrittenIsAFailureThatNamesIt)
{
    const auto input = writeToneThenClicks (dir().getChildFile ("song.wav"));
    // Its parent folder is never created, so opening the picture for writing fails.
    const auto unwritable = dir().getChildFile ("no such folder/song.svg");

    const auto run = runTool ({ "--tempo", "--plot", unwritable.getFullPathName(), input.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains (unwritable.getFullPathName())) << run.err;
    EXPECT_TRUE (run.out.contains ("BPM") || run.out.isNotEmpty()) << "the report itself is still given";
}
