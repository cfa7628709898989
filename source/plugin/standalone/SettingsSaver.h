#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

// Writes the standalone application's settings file soon after a value
// changes, and says so when it cannot: the problem (which file, and why) is
// handed to the window until a later save succeeds. A save that failed is
// tried again now and then, so a file that is fixed is written without the
// user doing anything.
class SettingsSaver final : private juce::ChangeListener
    , private juce::Timer
{
public:
    // The file must not save by itself (its Options::millisecondsBeforeSaving
    // below zero): saving goes through here.
    using ProblemCallback = std::function<void (const juce::String& problem)>;

    SettingsSaver (juce::PropertiesFile&, ProblemCallback, int delayMs = 1000, int retryMs = 5000);
    ~SettingsSaver() override;

    // Writes what has changed now. False when the file could not be written.
    bool saveNow();

    const juce::String& getProblem() const noexcept { return problem; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { startTimer (delayMs); }
    void timerCallback() override;
    void setProblem (const juce::String&);

    juce::PropertiesFile& file;
    const ProblemCallback onProblem;
    const int delayMs, retryMs;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSaver)
};
