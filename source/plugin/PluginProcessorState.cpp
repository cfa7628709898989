#include "plugin/PluginProcessor.h"

void TonlarkAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void TonlarkAudioProcessor::setStateInformation (const void*, int)
{
}
