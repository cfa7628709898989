#include "plugin/editor/shared/AudioDeviceNotice.h"

#include "plugin/editor/shared/look/EditorStyle.h"

AudioDeviceNotice::AudioDeviceNotice (const TonlarkEditorLayout& layoutToUse)
    : layout (layoutToUse)
{
    // Clicks on it reach the header below, as if it were not there.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

bool AudioDeviceNotice::refresh (AudioDeviceState state, const juce::String& problem)
{
    deviceState = state;
    settingsProblem = problem;

    auto next = AudioDeviceNoticeModel::compute ({ deviceState, settingsProblem, layout.isMiniLayout() });

    if (next == model)
        return false;

    model = std::move (next);
    place();
    repaint();
    return true;
}

void AudioDeviceNotice::updatePlacement (const TonlarkEditorLayout::DesignMapping& canvasMapping)
{
    mapping = canvasMapping;
    refresh (deviceState, settingsProblem);
    place();
}

void AudioDeviceNotice::place()
{
    setBounds (model.visible ? mapping.toLocal (model.bounds) : juce::Rectangle<int>());
    setVisible (model.visible);
}

void AudioDeviceNotice::paint (juce::Graphics& g)
{
    using namespace TonlarkPalette;

    const auto tint = model.tone == AudioDeviceNoticeModel::Tone::waiting ? warningColour : alertColour;

    // White text on a dark ground tinted by the tone, like the rest of the
    // window, and no outline: a line drawn round the text makes text
    // recognition take the notice for a frame and skip it.
    g.setColour (backgroundColour.interpolatedWith (tint, 0.24f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f * mapping.scale);

    const auto mini = layout.isMiniLayout();
    const auto fontHeight = (model.lineCount > 1 || mini ? 11.0f : 13.0f) * mapping.scale;
    g.setFont (juce::Font (fontHeight, juce::Font::bold));
    g.setColour (juce::Colours::white.withAlpha (0.95f));

    const auto inset = juce::roundToInt (8.0f * mapping.scale);
    g.drawFittedText (model.text, getLocalBounds().reduced (inset, 2), juce::Justification::centredLeft, 4, 0.9f);
}
