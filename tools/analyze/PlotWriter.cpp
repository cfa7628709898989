/*
 * Decides where each report's SVG goes and writes it there. The constructor settles once between a
 * single file and a folder; write() then makes the folder if needed, picks a name and replaces
 * that file's contents with the rendered plot. Names given out are remembered for the life of the
 * object, so one instance has to see all reports whose names may clash.
 */
#include "PlotWriter.h"

#include "SvgPlot.h"

namespace tonlark::analyze
{

PlotWriter::PlotWriter (const juce::String& plotPath, int numberOfInputs)
    : target (juce::File::getCurrentWorkingDirectory().getChildFile (plotPath))
    , intoFolder (numberOfInputs > 1 || target.isDirectory() || plotPath.endsWithChar ('/'))
{
}

juce::File PlotWriter::chooseFileFor (const FileReport& report)
{
    if (! intoFolder)
        return target;

    const auto stem = juce::File (report.path).getFileNameWithoutExtension();
    auto name = stem + ".svg";

    // Two inputs called kick.wav give kick.svg and kick-2.svg. Only names given out by this object
    // are checked, so a plot left on disk by an earlier run is overwritten.
    for (int copy = 2; usedNames.count (name) > 0; ++copy)
        name = stem + "-" + juce::String (copy) + ".svg";

    usedNames.insert (name);
    return target.getChildFile (name);
}

juce::Result PlotWriter::write (const FileReport& report, juce::File& written)
{
    if (intoFolder && ! target.isDirectory())
    {
        const auto created = target.createDirectory();
        if (created.failed())
            return juce::Result::fail (target.getFullPathName() + ": the plot folder cannot be made (" + created.getErrorMessage() + ")");
    }

    written = chooseFileFor (report);
    const auto svg = renderSvgPlot (report);

    juce::FileOutputStream out (written);
    if (out.failedToOpen())
        return juce::Result::fail (written.getFullPathName() + ": the plot cannot be written (" + out.getStatus().getErrorMessage() + ")");

    // The stream opens an existing file at its end; without the rewind and truncate the new plot
    // would be appended to the old one.
    out.setPosition (0);
    out.truncate();
    out.writeText (svg, false, false, nullptr);
    // Pushes buffered bytes out first, so that a full disk shows in the status checked next.
    out.flush();

    if (out.getStatus().failed())
        return juce::Result::fail (written.getFullPathName() + ": the plot cannot be written (" + out.getStatus().getErrorMessage() + ")");

    return juce::Result::ok();
}

} // namespace tonlark::analyze
