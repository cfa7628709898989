#pragma once

#include <juce_core/juce_core.h>

// The standalone application's choice whether the input is heard through the
// output, kept in the application's settings next to the audio device.
//
// JUCE's standalone wrapper guards against a microphone-to-speaker howl by
// muting the *input*, which would leave the tuner and the tempo detection deaf
// on a first start. The application keeps the wrapper's input mute off and
// guards the output instead: on a first start the input is analysed but not
// passed through until the user turns monitoring on.
namespace InputMonitoringSetting
{
constexpr const char* key = "monitorInput";

// The wrapper's own key. Settings written before this choice existed carry
// it: a user who had switched the input mute off wanted to hear the input.
constexpr const char* wrapperInputMuteKey = "shouldMuteInput";

bool load (const juce::PropertySet& settings);
void store (juce::PropertySet& settings, bool monitoring);
} // namespace InputMonitoringSetting
