#include "plugin/PluginProcessor.h"

#include "plugin/state/SavedStateReader.h"

// The preferences are saved as one element of integer attributes inside JUCE's
// binary XML container.

void TonlarkAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    copyXmlToBinary (preferences.toXml(), destData);
}

void TonlarkAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not exactly a saved state is refused whole and the
    // current preferences stay.
    const auto xml = SavedStateReader::readStateElement (data, sizeInBytes);

    if (xml == nullptr)
        return;

    preferences.loadFrom (*xml);
    pushSectionEnablesToEngine();
    pushFilterSettingsToEngine();
    pushSpectralLiftToEngine();
    pushTempoRangeToEngine();
    pushSyncOutMode();
}
