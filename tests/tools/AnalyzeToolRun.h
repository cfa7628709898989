#pragma once

// Runs the tonlark-analyze program the build made, for the tests that check it from outside.

#include <juce_core/juce_core.h>

struct RunResult
{
    int exitCode = -1;
    juce::String out, err;
};

// Runs the program with stdout and stderr captured apart.
inline RunResult runTool (const juce::StringArray& arguments)
{
    const auto errFile = juce::File::createTempFile (".err");
    juce::StringArray command { "/bin/sh", "-c", "\"$0\" \"$@\" 2>\"" + errFile.getFullPathName() + "\"", TONLARK_ANALYZE_PATH };
    command.addArray (arguments);

    juce::ChildProcess process;
    RunResult result;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return result;

    result.out = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = static_cast<int> (process.getExitCode());
    result.err = errFile.loadFileAsString();
    errFile.deleteFile();
    return result;
}
