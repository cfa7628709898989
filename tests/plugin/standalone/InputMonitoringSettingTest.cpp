// The standalone application's monitoring choice, read from its settings.
#include "plugin/standalone/InputMonitoringSetting.h"

#include <gtest/gtest.h>

namespace
{
// The rows fix the order of precedence. A stored monitorInput wins whatever the other key says, so
// 1 and 1 give true. Without it the mute key counts in reverse, so a 0 there means monitoring.
// With neither key the answer is false, and a first start does not send the input to the output.
struct SettingCase
{
    const char* what;
    const char* monitorInput; // nullptr: not in the settings
    const char* shouldMuteInput; // the wrapper's own key; nullptr: not in the settings
    bool expectMonitoring;
};

// clang-format off
const SettingCase settingCases[] = {
    { "a first start",                               nullptr, nullptr, false },
    { "an older file that kept the input muted",     nullptr, "1",     false },
    { "an older file whose user unmuted the input",  nullptr, "0",     true },
    { "monitoring chosen",                           "1",     "0",     true },
    { "monitoring switched off again",               "0",     "0",     false },
    { "monitoring chosen, wrapper's key left over",  "1",     "1",     true },
};
// clang-format on
} // namespace

TEST (InputMonitoringSettingTest, ReadsTheChoiceAndOlderSettings)
{
    for (const auto& c : settingCases)
    {
        juce::PropertySet settings;

        // A null leaves the key out altogether, because a missing key and a stored value are
        // different cases for load().
        if (c.monitorInput != nullptr)
            settings.setValue (InputMonitoringSetting::key, c.monitorInput);

        if (c.shouldMuteInput != nullptr)
            settings.setValue (InputMonitoringSetting::wrapperInputMuteKey, c.shouldMuteInput);

        EXPECT_EQ (InputMonitoringSetting::load (settings), c.expectMonitoring) << c.what;
    }
}

TEST (InputMonitoringSettingTest, AStoredChoiceReadsBack)
{
    // Both values are tried, as false alone would also be the answer for empty settings. The mute
    // key starts as the inverse of the choice.
    for (const auto monitoring : { false, true })
    {
        juce::PropertySet settings;
        settings.setValue (InputMonitoringSetting::wrapperInputMuteKey, ! monitoring);
        InputMonitoringSetting::store (settings, monitoring);
        EXPECT_EQ (InputMonitoringSetting::load (settings), monitoring);
    }
}
