/*
 * Draws one report as an SVG document by building an XML tree and turning it into text at the end.
 * renderSvgPlot lays the page out from the top down: each panel function takes the y where its
 * plot begins, adds its shapes under a group of its own and returns a y from which the caller
 * spaces what follows. Both panels share one TimeAxis, so a given second falls at the same x in
 * each. SVG paints in document order, so the order of the drawing calls decides what lies on top.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cmath>

namespace tonlark::analyze
{

namespace
{
    // Lengths are in SVG user units. The plot area is 1000 - 72 - 28 = 900 wide, so x runs from 72
    // to 972; the left margin holds the note names and tempo labels.
    constexpr double width = 1000.0;
    constexpr double left = 72.0;
    constexpr double right = 28.0;
    constexpr double plotWidth = width - left - right;
    constexpr double tempoPanelHeight = 220.0;
    constexpr double semitoneHeight = 14.0;

    const char* const textColour = "#222222";
    const char* const gridColour = "#e4e4e4";
    const char* const axisColour = "#666666";
    const char* const tempoColour = "#1f6fb2";
    const char* const finalTempoColour = "#d9480f";

    juce::String number (double value, int decimals = 2)
    {
        return juce::String (value, decimals);
    }

    juce::String signedCents (double cents)
    {
        return (cents >= 0.0 ? "+" : "") + juce::String (cents, 1);
    }

    // In tune, a little off, clearly off: the colours a tuner shows.
    const char* colourForCents (double cents)
    {
        // Flat and sharp count alike, and a limit belongs to the better band: -5.0 still gets the
        // first colour and 15.0 the second.
        const auto off = std::abs (cents);

        if (off <= 5.0)
            return "#2f9e44";

        if (off <= 15.0)
            return "#f08c00";

        return "#e03131";
    }

    juce::String noteNameForMidi (int midi)
    {
        // MIDI 60 gives index 0 and octave 60 / 12 - 1 = 4, so C4; 69 gives A4. The second modulo
        // keeps the index within 0 to 11 for negative numbers too, where a plain % would give a
        // negative one.
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        return juce::String (names[((midi % 12) + 12) % 12]) + juce::String (midi / 12 - 1);
    }

    // A step of 1, 2 or 5 times a power of ten that gives at most maxTicks ticks.
    double niceStep (double span, int maxTicks)
    {
        // A span of 187 with 12 ticks gives raw 15.58 and power 10; the first factor to reach raw
        // is 2, so the step is 20. The lower bound on span keeps log10 from being given zero.
        const auto raw = std::max (span, 1.0e-9) / maxTicks;
        const auto power = std::pow (10.0, std::floor (std::log10 (raw)));

        // The 10 serves raw values above 5 times the power: a span of 70 with 12 ticks gives raw
        // 5.83 and power 1, so the step is 10.
        for (auto factor : { 1.0, 2.0, 5.0, 10.0 })
            if (factor * power >= raw)
                return factor * power;

        // A fallback for when rounding in log10 or pow leaves even 10 * power a hair below raw.
        return 10.0 * power;
    }

    // Elements belong to their parent and so in the end to root. The references handed out by add
    // and text stay valid while this object lives, which lets callers go on setting attributes on
    // them.
    struct Svg
    {
        juce::XmlElement root { "svg" };

        juce::XmlElement& add (juce::XmlElement& parent, const juce::String& tag)
        {
            return *parent.createNewChildElement (tag);
        }

        void line (juce::XmlElement& parent, double x1, double y1, double x2, double y2, const char* colour,
                   double strokeWidth = 1.0, const juce::String& dashes = {})
        {
            auto& e = add (parent, "line");
            e.setAttribute ("x1", number (x1));
            e.setAttribute ("y1", number (y1));
            e.setAttribute ("x2", number (x2));
            e.setAttribute ("y2", number (y2));
            e.setAttribute ("stroke", colour);
            e.setAttribute ("stroke-width", number (strokeWidth, 1));

            if (dashes.isNotEmpty())
                e.setAttribute ("stroke-dasharray", dashes);
        }

        // y is the baseline, not the top of the letters, so callers add a few units to centre a
        // label on a line. anchor says which part of the text sits at x: "end" makes labels finish
        // there. The XML writer escapes the content, so a file name with & or < needs no handling
        // here.
        juce::XmlElement& text (juce::XmlElement& parent, double x, double y, const juce::String& content,
                                double size = 12.0, const char* anchor = "start", const char* colour = textColour)
        {
            auto& e = add (parent, "text");
            e.setAttribute ("x", number (x));
            e.setAttribute ("y", number (y));
            e.setAttribute ("font-size", number (size, 0));
            e.setAttribute ("text-anchor", anchor);
            e.setAttribute ("fill", colour);
            e.addTextElement (content);
            return e;
        }
    };

    struct TimeAxis
    {
        // Must be above zero, because x() divides by it.
        double seconds = 1.0;

        // Times outside the axis are pinned to its edges. With 200 s, t = 50 gives 72 + 900 * 0.25
        // = 297, and t = 201 gives 972 like the end itself.
        double x (double t) const { return left + plotWidth * juce::jlimit (0.0, 1.0, t / seconds); }

        void draw (Svg& svg, juce::XmlElement& parent, double top, double bottom) const
        {
            const auto step = niceStep (seconds, 12);

            // The small allowance keeps the last tick when repeated adding lands just past the
            // end, as steps of 0.1 on a 1 s axis can. One decimal is enough for the labels, since
            // an axis of 1 s or more does not step finer than that.
            for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
            {
                svg.line (parent, x (t), top, x (t), bottom, gridColour);
                svg.text (parent, x (t), bottom + 16.0, juce::String (t, step < 1.0 ? 1 : 0), 11.0, "middle", axisColour);
            }

            svg.line (parent, left, bottom, left + plotWidth, bottom, axisColour);
            svg.text (parent, left + plotWidth / 2.0, bottom + 34.0, "Time (s)", 12.0, "middle");
        }
    };

    juce::String describeTempo (const TempoReport& tempo)
    {
        if (! tempo.hasTempo)
            return "Tempo: none found (" + tempo.status + ")";

        auto text = "Tempo: " + number (tempo.bpm, 1) + " BPM (" + tempo.status + ", confidence " + number (tempo.confidence, 2) + ")";

        if (! tempo.alternates.empty())
        {
            juce::StringArray alternates;
            for (const auto& alternate : tempo.alternates)
                alternates.add (number (alternate.bpm, 1));

            text << ", alternates " << alternates.joinIntoString (", ") << " BPM";
        }

        return text;
    }

    // Returns the bottom edge of the plot itself. The tick labels and the axis title hang below
    // it, as far as bottom + 34, and the caller has to leave room for them.
    double drawTempoPanel (Svg& svg, const TempoReport& tempo, const TimeAxis& time, double top)
    {
        auto& panel = svg.add (svg.root, "g");
        panel.setAttribute ("id", "tempo");
        const auto bottom = top + tempoPanelHeight;
        svg.text (panel, left, top - 10.0, "Tempo over time", 14.0).setAttribute ("font-weight", "bold");
        svg.text (panel, left + plotWidth, top - 10.0, "ticks: beats (dark: heard, light: carried by the grid)", 11.0, "end", axisColour);

        // Collects each tempo that will be drawn, so that the scale also covers a final tempo or
        // an alternate far from the running estimate.
        std::vector<double> shown;
        for (const auto& bpm : tempo.tempoPerSecond)
            if (bpm.has_value())
                shown.push_back (*bpm);

        if (tempo.hasTempo)
            shown.push_back (tempo.bpm);

        for (const auto& alternate : tempo.alternates)
            shown.push_back (alternate.bpm);

        // With nothing to scale by, minmax_element would return end iterators that must not be
        // dereferenced, so this case draws only the message and the time axis and leaves.
        if (shown.empty())
        {
            svg.text (panel, left + plotWidth / 2.0, top + tempoPanelHeight / 2.0, "No tempo found", 16.0, "middle", axisColour);
            time.draw (svg, panel, top, bottom);
            return bottom;
        }

        const auto [lowest, highest] = std::minmax_element (shown.begin(), shown.end());
        // Tempos from 118 to 122 give a span of 24 and a step of 5; low becomes floor (113 / 5) *
        // 5 = 110 and high ceil (127 / 5) * 5 = 130. The margin of 5 on each side also keeps high
        // above low when there is a single value, which the division in y relies on.
        const auto step = niceStep (*highest - *lowest + 20.0, 6);
        const auto low = std::floor ((*lowest - 5.0) / step) * step;
        const auto high = std::ceil ((*highest + 5.0) / step) * step;
        // SVG's y grows downwards, so a higher tempo is taken off bottom: on a scale from 110 to
        // 130, 120 lies 110 units above it, half way up the panel.
        const auto y = [&] (double bpm)
        { return bottom - (bpm - low) / (high - low) * tempoPanelHeight; };

        for (double bpm = low; bpm <= high + 1.0e-9; bpm += step)
        {
            svg.line (panel, left, y (bpm), left + plotWidth, y (bpm), gridColour);
            svg.text (panel, left - 8.0, y (bpm) + 4.0, juce::String (bpm, step < 1.0 ? 1 : 0), 11.0, "end", axisColour);
        }

        time.draw (svg, panel, top, bottom);
        svg.line (panel, left, top, left, bottom, axisColour);
        // Placed at the origin because rotate turns about the origin. The transform list works
        // from right to left: the text is turned first and then moved into the margin.
        auto& yLabel = svg.text (panel, 0.0, 0.0, "Tempo (BPM)", 12.0, "middle");
        yLabel.setAttribute ("transform", "translate(" + number (18.0) + "," + number (top + tempoPanelHeight / 2.0) + ") rotate(-90)");

        // The running estimate: one stroke per stretch of seconds with a tempo.
        juce::String points;
        // Does nothing while no points are waiting, so a gap at the start or several in a row
        // leave no empty polyline. Clearing the points afterwards starts the next stroke.
        auto flush = [&]
        {
            if (points.isEmpty())
                return;

            auto& path = svg.add (panel, "polyline");
            path.setAttribute ("class", "running-tempo");
            path.setAttribute ("points", points.trim());
            path.setAttribute ("fill", "none");
            path.setAttribute ("stroke", tempoColour);
            path.setAttribute ("stroke-width", "2");
            points.clear();
        };

        for (size_t i = 0; i < tempo.tempoPerSecond.size(); ++i)
        {
            const auto& bpm = tempo.tempoPerSecond[i];

            if (! bpm.has_value())
            {
                flush();
                continue;
            }

            // Entry i is drawn at the end of its second, so the first one sits at t = 1 and not at
            // 0.
            const auto t = static_cast<double> (i + 1);
            points << number (time.x (t)) << "," << number (y (*bpm)) << " ";
            // A polyline of one point shows no line, so the dot is what makes a single second
            // between two gaps visible.
            auto& dot = svg.add (panel, "circle");
            dot.setAttribute ("cx", number (time.x (t)));
            dot.setAttribute ("cy", number (y (*bpm)));
            dot.setAttribute ("r", "2.5");
            dot.setAttribute ("fill", tempoColour);
        }

        // The last stretch has no gap after it to end it, so it is written here.
        flush();

        for (const auto& alternate : tempo.alternates)
        {
            auto& group = svg.add (panel, "g");
            group.setAttribute ("class", "alternate-tempo");
            // data-bpm keeps two decimals, as the JSON report does, while the label beside the
            // line shows one.
            group.setAttribute ("data-bpm", number (alternate.bpm));
            svg.line (group, left, y (alternate.bpm), left + plotWidth, y (alternate.bpm), axisColour, 1.0, "2,4");
            svg.text (group, left + plotWidth - 4.0, y (alternate.bpm) - 4.0, "alternate " + number (alternate.bpm, 1) + " BPM", 11.0, "end", axisColour);
        }

        if (tempo.hasTempo)
        {
            // Comes after the estimate and the alternates, so the final tempo's line is painted
            // over them where they meet.
            auto& group = svg.add (panel, "g");
            group.setAttribute ("class", "final-tempo");
            group.setAttribute ("data-bpm", number (tempo.bpm));
            svg.line (group, left, y (tempo.bpm), left + plotWidth, y (tempo.bpm), finalTempoColour, 1.5, "8,4");
            svg.text (group, left + plotWidth - 4.0, y (tempo.bpm) - 5.0, number (tempo.bpm, 1) + " BPM", 13.0, "end", finalTempoColour)
                .setAttribute ("font-weight", "bold");
        }

        // Beats along the bottom: heard ones dark, the grid's bridges light.
        for (const auto& beat : tempo.beats)
        {
            // The class tells the two kinds apart without reading colours. data-time has three
            // decimals where the JSON report has four, so a comparison must allow for the
            // rounding.
            auto& tick = svg.add (panel, "line");
            tick.setAttribute ("class", beat.measured ? "beat measured" : "beat grid");
            tick.setAttribute ("data-time", number (beat.seconds, 3));
            tick.setAttribute ("x1", number (time.x (beat.seconds)));
            tick.setAttribute ("x2", number (time.x (beat.seconds)));
            tick.setAttribute ("y1", number (bottom - 12.0));
            tick.setAttribute ("y2", number (bottom));
            tick.setAttribute ("stroke", beat.measured ? "#343a40" : "#adb5bd");
        }

        return bottom;
    }

    void drawCentsLegend (Svg& svg, juce::XmlElement& parent, double y)
    {
        struct Entry
        {
            double cents;
            const char* label;
        };

        // x moves right as the legend is drawn: the heading starts at 72 and the swatches at 134,
        // 224 and 314.
        double x = left;
        svg.text (parent, x, y + 10.0, "Cents off:", 11.0);
        x += 62.0;

        // The sample values go through colourForCents, so the swatches follow a change of colour
        // there. The labels repeat its limits of 5 and 15 as text and have to be changed along
        // with them.
        for (const auto& entry : { Entry { 0.0, "within 5" }, Entry { 10.0, "5 to 15" }, Entry { 20.0, "over 15" } })
        {
            auto& swatch = svg.add (parent, "rect");
            swatch.setAttribute ("x", number (x));
            swatch.setAttribute ("y", number (y));
            swatch.setAttribute ("width", "14");
            swatch.setAttribute ("height", "12");
            swatch.setAttribute ("fill", colourForCents (entry.cents));
            svg.text (parent, x + 19.0, y + 10.0, entry.label, 11.0);
            x += 90.0;
        }
    }

    double drawNotesPanel (Svg& svg, const std::vector<PitchSegment>& notes, const TimeAxis& time, double top)
    {
        auto& panel = svg.add (svg.root, "g");
        panel.setAttribute ("id", "notes");
        svg.text (panel, left, top - 10.0, "Notes", 14.0).setAttribute ("font-weight", "bold");

        if (notes.empty())
        {
            const auto bottom = top + 80.0;
            svg.text (panel, left + plotWidth / 2.0, top + 45.0, "No notes found", 16.0, "middle", axisColour);
            time.draw (svg, panel, top, bottom);
            return bottom;
        }

        // front() needs at least one note, which the early return above ensures.
        int lowest = notes.front().midiNote, highest = lowest;
        for (const auto& note : notes)
        {
            lowest = std::min (lowest, note.midiNote);
            highest = std::max (highest, note.midiNote);
        }

        // A semitone of room above and below, and at least an octave shown.
        lowest -= 1;
        // Uses lowest after it was lowered. A lone note 69 gives lowest 68 and highest max (70,
        // 80) = 80, so 13 rows with the spare room above the note; notes 60 to 76 give rows 59 to
        // 77.
        highest = std::max (highest + 1, lowest + 12);
        const auto rows = highest - lowest + 1;
        const auto bottom = top + rows * semitoneHeight;
        // Rows count down from the highest note, which starts at top; the lowest note's row ends
        // exactly at bottom.
        const auto rowTop = [&] (int midi)
        { return top + (highest - midi) * semitoneHeight; };

        for (int midi = lowest; midi <= highest; ++midi)
        {
            const auto isSharp = noteNameForMidi (midi).containsChar ('#');
            auto& band = svg.add (panel, "rect");
            band.setAttribute ("x", number (left));
            band.setAttribute ("y", number (rowTop (midi)));
            band.setAttribute ("width", number (plotWidth));
            band.setAttribute ("height", number (semitoneHeight));
            band.setAttribute ("fill", isSharp ? "#f1f3f5" : "#ffffff");
            svg.text (panel, left - 8.0, rowTop (midi) + semitoneHeight - 3.0, noteNameForMidi (midi), 10.0, "end", isSharp ? axisColour : textColour);
        }

        // Has to follow the bands, whose solid fill would otherwise cover the vertical grid lines.
        time.draw (svg, panel, top, bottom);
        svg.line (panel, left, top, left, bottom, axisColour);

        for (const auto& note : notes)
        {
            auto& group = svg.add (panel, "g");
            group.setAttribute ("class", "note");
            group.setAttribute ("data-note", note.noteName);
            group.setAttribute ("data-midi", note.midiNote);
            group.setAttribute ("data-start", number (note.startSeconds, 3));
            group.setAttribute ("data-end", number (note.endSeconds, 3));
            group.setAttribute ("data-cents", number (note.cents, 1));

            auto& block = svg.add (group, "rect");
            block.setAttribute ("x", number (time.x (note.startSeconds)));
            // The block starts one unit inside its row and is two units lower than it, so notes in
            // neighbouring rows do not touch.
            block.setAttribute ("y", number (rowTop (note.midiNote) + 1.0));
            // Gives very short notes a visible width. On a 180 s axis 1.5 units stand for 0.3 s,
            // so a shorter note looks longer than it is; data-start and data-end carry its real
            // times.
            block.setAttribute ("width", number (std::max (1.5, time.x (note.endSeconds) - time.x (note.startSeconds))));
            block.setAttribute ("height", number (semitoneHeight - 2.0));
            block.setAttribute ("rx", "2");
            block.setAttribute ("fill", colourForCents (note.cents));

            // Browsers show a group's title as a tooltip while the pointer rests on the note.
            svg.add (group, "title").addTextElement (note.noteName + ", " + number (note.frequencyHz, 2) + " Hz, " + signedCents (note.cents) + " cents, " + number (note.startSeconds, 2) + " to " + number (note.endSeconds, 2) + " s");
        }

        // Starting at 44 clears the axis title at bottom + 34. The swatches are 12 high, so the
        // legend ends at the 56 returned below.
        drawCentsLegend (svg, panel, bottom + 44.0);
        return bottom + 56.0;
    }
} // namespace

juce::String renderSvgPlot (const FileReport& report)
{
    Svg svg;
    auto& root = svg.root;
    root.setAttribute ("xmlns", "http://www.w3.org/2000/svg");
    root.setAttribute ("version", "1.1");
    root.setAttribute ("font-family", "DejaVu Sans, Liberation Sans, Arial, sans-serif");

    // Added before the other shapes, so that it lies beneath them.
    auto& background = svg.add (root, "rect");
    background.setAttribute ("width", "100%");
    background.setAttribute ("height", "100%");
    background.setAttribute ("fill", "#ffffff");

    svg.add (root, "title").addTextElement ("tonlark-analyze: " + report.path);
    svg.text (root, left, 28.0, juce::File (report.path).getFileName(), 18.0).setAttribute ("font-weight", "bold");

    juce::String summary = number (report.durationSeconds, 1) + " s";
    if (report.tempoAnalysed)
        summary = describeTempo (report.tempo) + " \xc2\xb7 " + summary;

    svg.text (root, left, 50.0, summary, 13.0, "start", axisColour).setAttribute ("id", "summary");

    // At least 1 s, so that TimeAxis does not divide by zero for an empty file; a file of 0.4 s is
    // drawn on an axis of 1 s.
    const TimeAxis time { std::max (report.durationSeconds, 1.0) };
    double bottom = 56.0;

    // The panel puts its heading 10 units above the top it is given, hence the room before it; the
    // 40 after it clears the axis labels. With both panels the tempo plot runs from 96 to 316 and
    // the notes begin at 386.
    if (report.tempoAnalysed)
        bottom = drawTempoPanel (svg, report.tempo, time, bottom + 40.0) + 40.0;

    if (report.pitchAnalysed)
        bottom = drawNotesPanel (svg, report.notes, time, bottom + (report.tempoAnalysed ? 30.0 : 40.0)) + 10.0;

    // The height depends on the panels drawn and the range of notes, so the size can only be set
    // now. Using the same numbers for the viewBox makes one user unit one pixel at natural size.
    const auto height = std::ceil (bottom + 20.0);
    root.setAttribute ("width", number (width, 0));
    root.setAttribute ("height", number (height, 0));
    root.setAttribute ("viewBox", "0 0 " + number (width, 0) + " " + number (height, 0));

    juce::XmlElement::TextFormat format;
    format.customHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    format.lineWrapLength = 200;
    return root.toString (format);
}

} // namespace tonlark::analyze
