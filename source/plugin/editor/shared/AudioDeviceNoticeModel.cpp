#include "plugin/editor/shared/AudioDeviceNoticeModel.h"

juce::String AudioDeviceNoticeModel::getDeviceText (AudioDeviceState state)
{
    switch (state)
    {
        case AudioDeviceState::noDevice:
            return juce::CharPointer_UTF8 ("No audio device \xe2\x80\x94 choose one in Options \xe2\x86\x92 Audio/MIDI Settings");
        case AudioDeviceState::lost:
            return juce::CharPointer_UTF8 ("Audio device lost \xe2\x80\x94 reconnecting\xe2\x80\xa6");
        case AudioDeviceState::hostRuns:
        case AudioDeviceState::running:
            break;
    }

    return {};
}

bool AudioDeviceNoticeModel::isListening (AudioDeviceState state) noexcept
{
    return state == AudioDeviceState::hostRuns || state == AudioDeviceState::running;
}

juce::Rectangle<int> AudioDeviceNoticeModel::getBounds (bool mini) noexcept
{
    // The Options button starts at x 516 (Mini: 292); the header band is 48
    // units high.
    return mini ? juce::Rectangle<int> { 8, 5, 278, 38 } : juce::Rectangle<int> { 12, 6, 496, 36 };
}

AudioDeviceNoticeModel AudioDeviceNoticeModel::compute (const Input& in)
{
    AudioDeviceNoticeModel m;
    juce::StringArray lines;

    if (const auto device = getDeviceText (in.deviceState); device.isNotEmpty())
        lines.add (device);

    if (in.settingsProblem.isNotEmpty())
        lines.add (in.settingsProblem);

    m.visible = ! lines.isEmpty();
    m.text = lines.joinIntoString ("\n");
    m.lineCount = lines.size();

    // A lost device comes back by itself; no device at all, or settings that
    // are not saved, need the user.
    m.tone = in.deviceState == AudioDeviceState::lost && in.settingsProblem.isEmpty() ? Tone::waiting : Tone::problem;
    m.bounds = m.visible ? getBounds (in.mini) : juce::Rectangle<int>();
    return m;
}
