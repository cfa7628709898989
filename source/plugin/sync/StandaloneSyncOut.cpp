/*
 * Ten times a second, a timer on the message thread turns the processor's sync-out mode into a
 * request for JACK's transport role and reports the outcome back to the processor.
 */
#include "plugin/sync/StandaloneSyncOut.h"

#include "plugin/PluginProcessor.h"

namespace
{
constexpr int checksPerSecond = 10;
}

StandaloneSyncOut::StandaloneSyncOut()
    : jack (ClockHandOver::forThisProcess())
{
}

StandaloneSyncOut::~StandaloneSyncOut()
{
    stopTimer();
    jack.uninstall();
}

void StandaloneSyncOut::follow (std::function<TonlarkAudioProcessor*()> processorToFollow)
{
    processor = std::move (processorToFollow);
    // Run once now, so the first check need not wait 100 ms.
    timerCallback();
    startTimerHz (checksPerSecond);
}

void StandaloneSyncOut::release()
{
    stopTimer();
    jack.setTransportWanted (false);
}

void StandaloneSyncOut::timerCallback()
{
    auto* p = processor != nullptr ? processor() : nullptr;

    if (p == nullptr)
        return;

    const auto status = jack.setTransportWanted (leadsJackTransport (p->getSyncOutMode()));
    p->setSyncOutJackState (jack.hasJackClient(), static_cast<int> (status));
}
