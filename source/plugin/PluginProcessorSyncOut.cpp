// The processor's sync out: which clock is wanted, and the clock run for
// every block from the tempo on show and the beats heard.
#include "plugin/PluginProcessor.h"

#include "plugin/editor/tempo/DisplayedTempo.h"
#include "plugin/sync/ClockHandOver.h"

#include <algorithm>

void TonlarkAudioProcessor::setSyncOutModePreference (SyncOutMode mode) noexcept
{
    sessionSyncOutMode.store (-1);
    preferences.set (Preference::syncOutMode, static_cast<int> (mode));
    pushSyncOutMode();
}

void TonlarkAudioProcessor::setSyncOutModeForSession (SyncOutMode mode) noexcept
{
    sessionSyncOutMode.store (std::clamp (static_cast<int> (mode), 0, 2));
    pushSyncOutMode();
}

void TonlarkAudioProcessor::pushSyncOutMode() noexcept
{
    const auto session = sessionSyncOutMode.load();
    syncOut.setMode (session >= 0 ? static_cast<SyncOutMode> (session) : getSyncOutModePreference());
}

void TonlarkAudioProcessor::runSyncOut (int numSamples) noexcept
{
    // The clock goes out through the standalone application's JACK port; a
    // plug-in has no MIDI output to carry it (its Sync Out menu says so).
    if (wrapperType != wrapperType_Standalone)
        return;

    auto& handOver = ClockHandOver::forThisProcess();

    if (! sendsMidiClock (syncOut.getMode()) && ! syncOut.getGenerator().isRunning())
    {
        handOver.publishPosition (false, 0.0, 0.0);
        return; // nothing to do for a user who never sends a clock
    }

    const auto& state = engine.getWorkingState();
    const auto audioSource = getAudioTempoWorkflow() != AudioTempoWorkflow::none;

    DisplayedTempo::Settings shown;
    shown.audioSource = audioSource;
    shown.subdivision = getTempoTapSubdivisionPreference();
    shown.quantize = getTempoTapQuantizePreference();
    shown.resolution = getTempoTapQuantizeResolutionPreference();
    shown.locked = getTempoLockPreference();
    shown.lockedBpm = getTempoLockedBpmPreference();

    SyncOutClock::Block block;
    block.sampleRate = currentSampleRate;
    block.numSamples = numSamples;
    block.ownReadingBpm = DisplayedTempo::getDisplayedTempoBpm (audioSource ? state.audioTempoDetect.result : state.tempo, shown);
    block.audioSource = audioSource;
    block.lastBeatSamples = engine.getLastAcceptedPulseSamplePosition();
    block.analysedSamples = engine.getAnalysedSamples();
    block.tapCount = state.tempo.tapCount;
    // Heard by whoever is connected to the port.
    block.heard = handOver.portConnected.load (std::memory_order_relaxed);

    const auto count = syncOut.process (block);
    const auto& generator = syncOut.getGenerator();
    handOver.addBlock (syncOut.getEvents(), count, numSamples);
    handOver.publishPosition (generator.isRunning(), generator.getClockPosition(), generator.getTargetBpm());
}
