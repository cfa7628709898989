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
//
// It also looks after the audio device (a device or JACK server that goes
// away is waited for and reopened with the user's setup, and the window says
// what is going on) and after the settings file (a file that cannot be
// written is reported, in the window and before quitting).
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/standalone/AudioDeviceWatcher.h"
#include "plugin/standalone/InputMonitoringSetting.h"
#include "plugin/PluginProcessor.h"
#include "plugin/standalone/SettingsSaver.h"
#include "plugin/standalone/StandaloneCommandLine.h"
#include "plugin/standalone/StandaloneDeviceClock.h"
#include "plugin/editor/shared/OptionsMenu.h"
#include "plugin/sync/StandaloneSyncOut.h"
#include "plugin/sync/SyncOutOption.h"

#include <cstdio>
#include <iostream>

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
    , private juce::ChangeListener
{
public:
    TonlarkStandaloneWindow (const juce::String& title, juce::PropertySet& settingsToUse, SettingsSaver& saverToUse,
                             bool monitorInput, std::function<void()> onCloseRequest)
        : StandaloneFilterWindow (title,
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  &settingsToUse, false)
        , settings (settingsToUse)
        , saver (saverToUse)
        , monitoring (monitorInput)
        , closeRequested (std::move (onCloseRequest))
    {
        monitorButton.onClick = [this]
        { setMonitoring (! monitoring); };
        Component::addAndMakeVisible (monitorButton);

        AudioDeviceWatcher::Options watchOptions;
        watchOptions.numInputChannels = pluginHolder->getNumInputChannels();
        watchOptions.numOutputChannels = pluginHolder->getNumOutputChannels();
        deviceWatcher = std::make_unique<AudioDeviceWatcher> (getDeviceManager(), watchOptions, [this] (AudioDeviceState state)
                                                              {
                                                                  deviceState = state;
                                                                  applyStatusToProcessor(); });
        getDeviceManager().addChangeListener (this);

        applyMonitoringToProcessor();
        useTheEditorsOptionsButton();
        startDeviceClock();
        resized();
    }

    ~TonlarkStandaloneWindow() override
    {
        stopDeviceClock();
        OptionsMenu::setApplicationSection ({});
        getDeviceManager().removeChangeListener (this);
        deviceWatcher = nullptr;
    }

    void closeButtonPressed() override
    {
        if (closeRequested != nullptr)
            closeRequested();
    }

    // Everything the session changed, into the settings (the file is written
    // by the caller).
    void storeSession()
    {
        pluginHolder->savePluginState();
        storeDeviceChoice();
        settings.setValue ("windowX", getX());
        settings.setValue ("windowY", getY());
    }

    void showSettingsProblem (const juce::String& problem)
    {
        settingsProblem = problem;
        applyStatusToProcessor();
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
        saver.saveNow();
        applyMonitoringToProcessor();
    }

    // The user's device choice is written as soon as it changes (the wrapper
    // itself writes it only at quit). What is written is the manager's saved
    // setup: while a lost device is being reconnected that is still the
    // user's choice, never "none".
    void changeListenerCallback (juce::ChangeBroadcaster*) override { storeDeviceChoice(); }

    void storeDeviceChoice()
    {
        const auto chosen = getDeviceManager().createStateXml();
        const auto stored = settings.getXmlValue ("audioSetup");

        if (chosen == nullptr || (stored != nullptr && stored->isEquivalentTo (chosen.get(), false)))
            return;

        pluginHolder->saveAudioDeviceState();
    }

    void applyStatusToProcessor()
    {
        if (auto* processor = dynamic_cast<TonlarkAudioProcessor*> (getAudioProcessor()))
        {
            processor->setAudioDeviceState (deviceState);
            processor->setSettingsSaveProblem (settingsProblem);
        }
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

        applyStatusToProcessor();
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

    // The host card's clock counts the time the device has run (JUCE's player
    // starts over with every start of audio).
    void startDeviceClock()
    {
        getDeviceManager().addAudioCallback (&deviceClock);

        if (auto* processor = getAudioProcessor())
        {
            const juce::ScopedLock audioLock (processor->getCallbackLock());
            processor->setPlayHead (&deviceClock);
        }
    }

    void stopDeviceClock()
    {
        if (auto* processor = getAudioProcessor())
        {
            const juce::ScopedLock audioLock (processor->getCallbackLock());
            processor->setPlayHead (nullptr);
        }

        getDeviceManager().removeAudioCallback (&deviceClock);
    }

    // The wrapper's items and the monitoring switch, with `offset` added to
    // their ids.
    void addWindowItems (juce::PopupMenu& menu, int offset) const
    {
        menu.addItem (offset + audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (offset + saveStateItem, TRANS ("Save current state..."));
        menu.addItem (offset + loadStateItem, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (offset + resetStateItem, TRANS ("Reset to default state"));
        menu.addSeparator();
        menu.addItem (offset + monitorInputItem, "Monitor input (pass it to the output)", true, monitoring);
    }

    // One Options button, the editor's (in the window's header, as in the
    // plug-ins): its menu takes the wrapper's items, and the wrapper's own
    // button in the title bar is hidden.
    void useTheEditorsOptionsButton()
    {
        const auto offset = OptionsMenu::firstApplicationItem;
        OptionsMenu::setApplicationSection ({ [this, offset] (juce::PopupMenu& menu)
                                              { addWindowItems (menu, offset); },
                                              [safeThis = SafePointer<TonlarkStandaloneWindow> (this), offset] (int result)
                                              {
                                                  if (safeThis != nullptr)
                                                      safeThis->handleWindowMenuResult (result - offset);
                                              } });

        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button != &monitorButton
                                                                        && button->getButtonText() == "Options")
                button->setVisible (false);
    }

    // The wrapper's Options button (hidden; the editor's menu holds its items).
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        addWindowItems (menu, 0);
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

        // The settings dialog scans the device types as it opens: not while
        // the device watcher's scan opens JACK clients of its own.
        if (result == audioSettingsItem && deviceWatcher != nullptr)
            deviceWatcher->withJackClientsToItself ([this]
                                                    { handleMenuResult (audioSettingsItem); });
        else
            handleMenuResult (result);

        // A reset makes a new processor: it gets the monitoring and the clock.
        if (result == resetStateItem)
        {
            applyMonitoringToProcessor();

            if (auto* processor = getAudioProcessor())
            {
                const juce::ScopedLock audioLock (processor->getCallbackLock());
                processor->setPlayHead (&deviceClock);
            }
        }
    }

    static constexpr int monitorButtonWidth = 96;
    static constexpr int minimumMonitorButtonWidth = 64;

    juce::PropertySet& settings;
    SettingsSaver& saver;
    bool monitoring;
    std::function<void()> closeRequested;
    juce::TextButton monitorButton;
    StandaloneDeviceClock deviceClock;
    std::unique_ptr<AudioDeviceWatcher> deviceWatcher;
    AudioDeviceState deviceState = AudioDeviceState::noDevice;
    juce::String settingsProblem;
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
        // Saved by the SettingsSaver, which reports a file that cannot be
        // written.
        options.millisecondsBeforeSaving = -1;
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto syncOption = SyncOutOption::parse (getCommandLineParameterArray());

        if (syncOption.error.isNotEmpty())
        {
            std::cerr << "tonlark: " << syncOption.error << std::endl;
            setApplicationReturnValue (2);
            quit();
            return;
        }

        syncOut.install();

        auto& settings = *appProperties.getUserSettings();
        const auto monitorInput = InputMonitoringSetting::load (settings);
        InputMonitoringSetting::store (settings, monitorInput);

        // The wrapper reads its input mute from the settings as it opens the
        // device: off from the first block on.
        settings.setValue (InputMonitoringSetting::wrapperInputMuteKey, false);

        saver = std::make_unique<SettingsSaver> (settings, [this] (const juce::String& problem)
                                                 {
                                                     if (mainWindow != nullptr)
                                                         mainWindow->showSettingsProblem (problem); });

        mainWindow = std::make_unique<TonlarkStandaloneWindow> (getApplicationName(), settings, *saver, monitorInput, [this]
                                                                { requestQuit(); });
        mainWindow->showSettingsProblem (saver->getProblem());
        mainWindow->setVisible (true);

        syncOut.follow ([this, syncOption, applied = static_cast<TonlarkAudioProcessor*> (nullptr)]() mutable
                        {
                            auto* processor = mainWindow != nullptr ? dynamic_cast<TonlarkAudioProcessor*> (mainWindow->getAudioProcessor()) : nullptr;

                            // The command line's choice holds for the session, also
                            // for a processor built anew.
                            if (processor != nullptr && processor != applied && syncOption.given)
                                processor->setSyncOutModeForSession (syncOption.mode);

                            applied = processor;
                            return processor; });
    }

    void shutdown() override
    {
        syncOut.release();
        mainWindow = nullptr;

        if (saver != nullptr)
            saver->saveNow();

        saver = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            requestQuit();
        }
    }

private:
    // Quits once the session is saved. A settings file that cannot be written
    // is not passed over in silence: the user is told where and why, and
    // chooses between quitting without saving and staying (to fix the file,
    // or to save the state elsewhere with Options).
    void requestQuit()
    {
        if (mainWindow == nullptr || saver == nullptr)
        {
            quit();
            return;
        }

        mainWindow->storeSession();

        if (saver->saveNow())
        {
            quit();
            return;
        }

        if (askingToQuit)
            return;

        askingToQuit = true;
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("Tonlark could not save its settings")
                                 .withMessage (saver->getProblem() + ".\n\nIf you quit now, the changes of this session (the audio device, monitoring, the window's and the cards' settings) are lost. You can fix the file and close again, or keep the cards' settings with Options > Save current state... first.")
                                 .withButton ("Quit without saving")
                                 .withButton ("Cancel")
                                 .withAssociatedComponent (mainWindow.get());

        juce::AlertWindow::showAsync (options, [this] (int result)
                                      {
                                          askingToQuit = false;

                                          if (result == 1)
                                              quit(); });
    }

    juce::ApplicationProperties appProperties;
    StandaloneSyncOut syncOut; // before the window: its device's JACK client is observed
    std::unique_ptr<SettingsSaver> saver;
    std::unique_ptr<TonlarkStandaloneWindow> mainWindow;
    bool askingToQuit = false;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TonlarkStandaloneApp();
}

// The command line is read before JUCE starts: JUCE opens the display as it
// initialises (and the wrapper then the audio device), and without a display
// that ended in a crash after the audio server's messages, with no help.
int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto outcome = StandaloneCommandLine::decide (arguments, StandaloneCommandLine::canReachDisplay());

    if (outcome.action == StandaloneCommandLine::Action::printAndExit)
    {
        std::fputs (outcome.text.toRawUTF8(), outcome.toStandardError ? stderr : stdout);
        return outcome.exitCode;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
