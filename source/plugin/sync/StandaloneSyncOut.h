#pragma once

#include "plugin/sync/JackSyncOut.h"

#include <juce_events/juce_events.h>

#include <functional>

class TonlarkAudioProcessor;

// The standalone application's side of sync out: the JACK clock port and
// transport master (JackSyncOut), kept in step with the processor's choice
// on the message thread, and the processor told what JACK allows.
class StandaloneSyncOut final : private juce::Timer
{
public:
    StandaloneSyncOut();
    ~StandaloneSyncOut() override;

    // Before the audio device opens: the port is registered as its JACK
    // client opens.
    void install() { jack.install(); }

    // The processor to follow (it can be replaced: "Reset to default state").
    void follow (std::function<TonlarkAudioProcessor*()> processorToFollow);

    // At quit: the master role given back while the client still exists.
    void release();

private:
    void timerCallback() override;

    JackSyncOut jack;
    std::function<TonlarkAudioProcessor*()> processor;
};
