/*
 * Looks for the reason a save failed by trying the disk itself: the folder is created if need be,
 * a probe file is made in it, and an existing settings file is opened for writing. The first
 * failure ends the search.
 */
#include "plugin/standalone/SettingsFileCheck.h"

juce::String SettingsFileCheck::findWriteProblem (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return "its folder cannot be created (" + made.getErrorMessage() + ")";

    {
        const auto probe = folder.getNonexistentChildFile (".tonlark-write-check", ".tmp", false);
        juce::Result status = juce::Result::ok();

        {
            // The scope closes the stream before the probe is deleted; status outlives it for the
            // message.
            juce::FileOutputStream out (probe);
            status = out.getStatus();
        }

        probe.deleteFile();

        if (status.failed())
            return "its folder " + folder.getFullPathName() + " does not allow new files (" + status.getErrorMessage() + ")";
    }

    if (file.exists())
    {
        // Opened for writing, nothing written: the file stays as it is.
        juce::FileOutputStream out (file);

        if (out.getStatus().failed())
            return "the file is locked or read-only (" + out.getStatus().getErrorMessage() + ")";
    }

    return {};
}

juce::String SettingsFileCheck::describeFailedSave (const juce::File& file)
{
    auto reason = findWriteProblem (file);

    // The checks can all pass after a failed save, so the line still needs a reason.
    if (reason.isEmpty())
        reason = "the file could not be written";

    return juce::String (juce::CharPointer_UTF8 ("Settings not saved \xe2\x80\x94 ")) + file.getFullPathName() + ": " + reason;
}
