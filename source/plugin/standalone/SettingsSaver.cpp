/*
 * Saves once changes pause: each change message restarts the timer, so with a delay of 1000 ms,
 * changes at 0 and 600 are written at about 1600.
 */
#include "plugin/standalone/SettingsSaver.h"

#include "plugin/standalone/SettingsFileCheck.h"

SettingsSaver::SettingsSaver (juce::PropertiesFile& fileToSave, ProblemCallback callback, int delay, int retry)
    : file (fileToSave)
    , onProblem (std::move (callback))
    , delayMs (delay)
    , retryMs (retry)
{
    file.addChangeListener (this);
}

SettingsSaver::~SettingsSaver()
{
    file.removeChangeListener (this);
}

bool SettingsSaver::saveNow()
{
    // Makes the timer one-shot: after a success it stays idle until the next change.
    stopTimer();

    if (file.saveIfNeeded())
    {
        setProblem ({});
        return true;
    }

    // What failed stays to be written; the old file is left as it was.
    setProblem (SettingsFileCheck::describeFailedSave (file.getFile()));
    startTimer (retryMs);
    return false;
}

void SettingsSaver::timerCallback()
{
    saveNow();
}

void SettingsSaver::setProblem (const juce::String& newProblem)
{
    // A retry that fails for the same reason does not call back again.
    if (newProblem == problem)
        return;

    problem = newProblem;

    if (onProblem != nullptr)
        onProblem (problem);
}
