// The standalone application's settings file: a save that cannot be written
// says which file and why, loses nothing (the values stay to be written), and
// is written by itself once the way is clear again.
#include "plugin/standalone/SettingsFileCheck.h"
#include "plugin/standalone/SettingsSaver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace juce
{
// Declared by hand because JUCE's public headers leave it out. Without a running application, the
// tests have to dispatch the messages themselves.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Timers fire only while messages are dispatched, so a delayed save can happen only inside this
// loop. It returns false when the time runs out first.
bool runUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

std::unique_ptr<juce::PropertiesFile> makeSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    // A negative value turns off the delayed saving of PropertiesFile itself, so a write seen
    // during a test comes from the saver.
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile> (file, options);
}

class SettingsSaverTest : public ::testing::Test
{
protected:
    // Supplies only an unused path, at which SetUp creates a folder. TearDown deletes it
    // recursively because the tests leave files in it.
    juce::TemporaryFile folder;

    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};
} // namespace

TEST_F (SettingsSaverTest, ASettingsFileThatCannotBeWrittenIsNamedWithTheReasonAndWrittenOnceItCan)
{
    // The settings folder's place is taken by a plain file.
    const auto blocker = folder.getFile().getChildFile ("config");
    // A folder cannot be created below a plain file, even by a user with full rights, so the
    // failure does not depend on file permissions.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto settingsFile = blocker.getChildFile ("Tonlark.settings");

    auto settings = makeSettings (settingsFile);
    juce::StringArray reported;
    // The saver refers to settings and to reported, so it is declared after both and destroyed
    // before them.
    SettingsSaver saver (
        *settings, [&] (const juce::String& p)
        { reported.add (p); },
        20, 50);

    settings->setValue ("monitorInput", true);
    EXPECT_FALSE (saver.saveNow());

    const auto problem = saver.getProblem();
    EXPECT_TRUE (problem.contains (settingsFile.getFullPathName())) << problem;
    EXPECT_TRUE (problem.contains ("folder cannot be created")) << problem;
    // No message has been dispatched yet, so the report has to come from within saveNow().
    EXPECT_EQ (reported, juce::StringArray { problem });
    EXPECT_TRUE (settings->needsToBeSaved()) << "what could not be written stays to be written";

    // The way is clear again: the retry writes the file and the notice goes.
    ASSERT_TRUE (blocker.deleteFile());
    ASSERT_TRUE (runUntil ([&]
                           { return saver.getProblem().isEmpty(); }));
    // An empty text is the report that the problem is over, and it comes once.
    EXPECT_EQ (reported, (juce::StringArray { problem, juce::String() }));

    // A second object reads the file from disk, so the value cannot come from the memory of the
    // first.
    juce::PropertiesFile reread (settingsFile, {});
    EXPECT_TRUE (reread.getBoolValue ("monitorInput", false));
}

TEST_F (SettingsSaverTest, AChangedValueIsWrittenSoonAfter)
{
    const auto settingsFile = folder.getFile().getChildFile ("Tonlark.settings");
    auto settings = makeSettings (settingsFile);
    // Without a function to report to, the saver still has to work. Nothing here calls saveNow(),
    // so the change alone has to lead to the write.
    SettingsSaver saver (*settings, nullptr, 20, 50);

    settings->setValue ("windowX", 42);
    // Both are needed: the file shows that something was written, and the flag that no change is
    // still waiting.
    ASSERT_TRUE (runUntil ([&]
                           { return settingsFile.existsAsFile() && ! settings->needsToBeSaved(); }));
    EXPECT_EQ (juce::PropertiesFile (settingsFile, {}).getIntValue ("windowX"), 42);
    EXPECT_TRUE (saver.getProblem().isEmpty());
}

TEST_F (SettingsSaverTest, AWritableFileHasNoProblem)
{
    const auto settingsFile = folder.getFile().getChildFile ("Tonlark.settings");
    ASSERT_TRUE (settingsFile.replaceWithText ("<PROPERTIES/>"));
    EXPECT_EQ (SettingsFileCheck::findWriteProblem (settingsFile), juce::String());
    EXPECT_EQ (settingsFile.loadFileAsString(), "<PROPERTIES/>") << "the check changes nothing";
    // The one entry is the settings file, so a trial file left in the folder would be counted.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "and leaves nothing behind";
}
