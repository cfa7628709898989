// The standalone application: JUCE's standalone wrapper with its window,
// device handling and settings, except for how it guards against feedback.
//
// JUCE's wrapper mutes the *input* of a device that has inputs and outputs
// until the user finds a checkbox in the audio settings. For an analyser that
// leaves the tuner and the tempo detection deaf on a first start. Here the
// wrapper's input mute stays off and the guard sits on the output: the input
// is always analysed, and passed through to the speakers only once the user
// turns monitoring on (the title bar's button or the Options menu). The
// choice is remembered in the settings file.
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/InputMonitoringSetting.h"
#include "plugin/PluginProcessor.h"

namespace
{
enum WindowMenuItem
{
    audioSettingsItem = 1, // the wrapper's own items keep the wrapper's numbers
    saveStateItem,
    loadStateItem,
    resetStateItem,
    monitorInputItem
};

class TonlarkStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    TonlarkStandaloneWindow (const juce::String& title, juce::PropertySet& settingsToUse, bool monitorInput)
        : StandaloneFilterWindow (title,
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  &settingsToUse, false)
        , settings (settingsToUse)
        , monitoring (monitorInput)
    {
        monitorButton.onClick = [this]
        { setMonitoring (! monitoring); };
        Component::addAndMakeVisible (monitorButton);
        applyMonitoringToProcessor();
        resized();
    }

    void resized() override
    {
        StandaloneFilterWindow::resized();

        // In the title bar, left of the minimise and close buttons, and clear
        // of the centred title (in the Mini view it narrows; its text is fitted).
        const auto right = getMinimiseButton() != nullptr ? getMinimiseButton()->getX() : getWidth() - 2 * getTitleBarHeight();
        const auto titleWidth = juce::Font (static_cast<float> (getTitleBarHeight()) * 0.65f).getStringWidth (getName());
        const auto titleRight = (getWidth() + titleWidth) / 2;
        const auto left = juce::jmin (right - 8 - minimumMonitorButtonWidth, juce::jmax (right - 8 - monitorButtonWidth, titleRight + 6));
        monitorButton.setBounds (left, 6, right - 8 - left, getTitleBarHeight() - 8);
    }

private:
    void setMonitoring (bool shouldMonitor)
    {
        monitoring = shouldMonitor;
        InputMonitoringSetting::store (settings, monitoring);

        if (auto* file = dynamic_cast<juce::PropertiesFile*> (&settings))
            file->saveIfNeeded();

        applyMonitoringToProcessor();
    }

    // Also after "Reset to default state", which builds a new processor.
    void applyMonitoringToProcessor()
    {
        // The wrapper's input mute stays off, and its settings dialog does not
        // offer it: the guard against feedback is the monitoring switch.
        pluginHolder->getMuteInputValue().setValue (false);
        pluginHolder->processorHasPotentialFeedbackLoop = false;

        if (auto* processor = dynamic_cast<TonlarkAudioProcessor*> (getAudioProcessor()))
            processor->setInputMonitoringEnabled (monitoring);

        updateMonitorButton();
    }

    void updateMonitorButton()
    {
        monitorButton.setButtonText (monitoring ? "Monitoring on" : "Monitoring off");
        monitorButton.setTooltip (monitoring ? "Your input is heard through the output. Click to silence it."
                                             : "Your input is analysed but not sent to the output (so a microphone "
                                               "cannot howl through the speakers). Click to hear it.");
        monitorButton.setColour (juce::TextButton::buttonColourId,
                                 monitoring ? juce::Colour (0xff3a3f46) : juce::Colour (0xffe0a030));
        monitorButton.setColour (juce::TextButton::textColourOffId,
                                 monitoring ? juce::Colours::white : juce::Colours::black);
    }

    // The wrapper's Options button: its own menu, plus the monitoring switch.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (saveStateItem, TRANS ("Save current state..."));
        menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (resetStateItem, TRANS ("Reset to default state"));
        menu.addSeparator();
        menu.addItem (monitorInputItem, "Monitor input (pass it to the output)", true, monitoring);

        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [safeThis = SafePointer<TonlarkStandaloneWindow> (this)] (int result)
                            {
                                if (safeThis != nullptr)
                                    safeThis->handleWindowMenuResult (result);
                            });
    }

    void handleWindowMenuResult (int result)
    {
        if (result == monitorInputItem)
        {
            setMonitoring (! monitoring);
            return;
        }

        handleMenuResult (result);

        if (result == resetStateItem)
            applyMonitoringToProcessor();
    }

    static constexpr int monitorButtonWidth = 96;
    static constexpr int minimumMonitorButtonWidth = 64;

    juce::PropertySet& settings;
    bool monitoring;
    juce::TextButton monitorButton;
};

class TonlarkStandaloneApp final : public juce::JUCEApplication
{
public:
    TonlarkStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto& settings = *appProperties.getUserSettings();
        const auto monitorInput = InputMonitoringSetting::load (settings);
        InputMonitoringSetting::store (settings, monitorInput);

        // The wrapper reads its input mute from the settings as it opens the
        // device: off from the first block on.
        settings.setValue (InputMonitoringSetting::wrapperInputMuteKey, false);

        mainWindow = std::make_unique<TonlarkStandaloneWindow> (getApplicationName(), settings, monitorInput);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<TonlarkStandaloneWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TonlarkStandaloneApp();
}
