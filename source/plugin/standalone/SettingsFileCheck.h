#pragma once

#include <juce_core/juce_core.h>

// Why a settings file could not be written, in words for the user. The file
// is written to a new file next to it and then moved over the old one, so
// both the folder and the file itself must allow it.
namespace SettingsFileCheck
{
// The reason, or an empty string when nothing stands in the way (then the
// cause was something passing, such as a full disk). Changes nothing on disk
// but a folder that did not exist.
juce::String findWriteProblem (const juce::File& settingsFile);

// The line the window shows, naming the file and the reason.
juce::String describeFailedSave (const juce::File& settingsFile);
} // namespace SettingsFileCheck
