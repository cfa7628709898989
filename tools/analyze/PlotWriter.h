#pragma once

#include "FileReport.h"

#include <set>

namespace tonlark::analyze
{

// Writes each analysed file's picture where --plot asks: to the file named,
// or, for several inputs or a folder, into that folder as one NAME.svg per
// input (NAME-2.svg and so on where two inputs share a name). Reports come in
// input order, so the names are the same on every run.
class PlotWriter
{
public:
    PlotWriter (const juce::String& plotPath, int numberOfInputs);

    bool writesIntoFolder() const { return intoFolder; }

    // The file written, or an error naming the file and why it failed.
    juce::Result write (const FileReport& report, juce::File& written);

private:
    juce::File chooseFileFor (const FileReport& report);

    juce::File target;
    bool intoFolder = false;
    std::set<juce::String> usedNames;
};

} // namespace tonlark::analyze
