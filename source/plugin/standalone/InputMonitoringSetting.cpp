/*
 * Keeps the monitoring choice in the settings, falling back on the wrapper's mute key.
 */
#include "plugin/standalone/InputMonitoringSetting.h"

bool InputMonitoringSetting::load (const juce::PropertySet& settings)
{
    if (settings.containsKey (key))
        return settings.getBoolValue (key, false);

    // Mute stored as false gives true; neither key gives false.
    return settings.containsKey (wrapperInputMuteKey) && ! settings.getBoolValue (wrapperInputMuteKey, true);
}

void InputMonitoringSetting::store (juce::PropertySet& settings, bool monitoring)
{
    settings.setValue (key, monitoring);
}
