#pragma once

#include "plugin/editor/shared/AudioDeviceNoticeModel.h"
#include "plugin/editor/shared/layout/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The notice line over the header band: shown while the standalone
// application has no running audio device (or cannot save its settings), in
// every view and focus mode, gone as soon as audio runs. The shell hosts it
// on the canvas, over everything else.
class AudioDeviceNotice final : public juce::Component
{
public:
    explicit AudioDeviceNotice (const TonlarkEditorLayout&);

    // Follows the processor's device state and settings problem. Says
    // whether what it shows changed.
    bool refresh (AudioDeviceState, const juce::String& settingsProblem);

    // Follows the layout (Mini or not) and the canvas's mapping.
    void updatePlacement (const TonlarkEditorLayout::DesignMapping&);

    bool isListening() const noexcept { return AudioDeviceNoticeModel::isListening (deviceState); }
    const AudioDeviceNoticeModel& getModel() const noexcept { return model; }

    void paint (juce::Graphics&) override;

private:
    void place();

    const TonlarkEditorLayout& layout;
    TonlarkEditorLayout::DesignMapping mapping;
    AudioDeviceState deviceState = AudioDeviceState::hostRuns;
    juce::String settingsProblem;
    AudioDeviceNoticeModel model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceNotice)
};
