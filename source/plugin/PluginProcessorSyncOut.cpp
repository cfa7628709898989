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

SyncOutClock::Block TonlarkAudioProcessor::makeSyncOutBlock (int numSamples) const noexcept
{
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
    return block;
}

void TonlarkAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
    midi.clear();
}

void TonlarkAudioProcessor::runSyncOut (int numSamples, juce::MidiBuffer& midi) noexcept
{
    if (wrapperType == wrapperType_Standalone)
        runStandaloneSyncOut (numSamples);
    else
        runPluginSyncOut (numSamples, midi);
}

void TonlarkAudioProcessor::runStandaloneSyncOut (int numSamples) noexcept
{
    // The clock goes out through the application's JACK port.
    auto& handOver = ClockHandOver::forThisProcess();

    if (! sendsMidiClock (syncOut.getMode()) && ! syncOut.getGenerator().isRunning())
    {
        handOver.publishPosition (false, 0.0, 0.0);
        return; // nothing to do for a user who never sends a clock
    }

    auto block = makeSyncOutBlock (numSamples);
    // Heard by whoever is connected to the port.
    block.heard = handOver.portConnected.load (std::memory_order_relaxed);

    const auto count = syncOut.process (block);
    const auto& generator = syncOut.getGenerator();
    handOver.addBlock (syncOut.getEvents(), count, numSamples);
    handOver.publishPosition (generator.isRunning(), generator.getClockPosition(), generator.getTargetBpm());
}

void TonlarkAudioProcessor::runPluginSyncOut (int numSamples, juce::MidiBuffer& midi) noexcept
{
    // The host's MIDI has been read (and is not acted on); what goes out on
    // the plug-in's MIDI output is the clock alone, never the host's input
    // sent back to it.
    midi.clear();

    if (! producesMidi())
        return; // a VST3: its MIDI output could not carry the clock

    if (! sendsMidiClock (syncOut.getMode()) && ! syncOut.getGenerator().isRunning())
        return; // nothing to do for a user who never sends a clock

    // A plug-in cannot tell whether the host routes its MIDI output, so the
    // clock is written whenever it runs. The wrapper sizes its buffer in
    // advance (8 kB; a clock takes 7 bytes in it, and even 400 BPM, the
    // highest tempo, in blocks of a whole second makes 160 clocks, 1.1 kB),
    // so adding the block's clocks does not allocate.
    auto block = makeSyncOutBlock (numSamples);
    block.heard = true;

    const auto count = syncOut.process (block);
    const auto* events = syncOut.getEvents();

    for (int i = 0; i < count; ++i)
    {
        juce::uint8 bytes[3] {};
        const auto size = events[i].toBytes (bytes);
        midi.addEvent (bytes, size, std::clamp (static_cast<int> (events[i].sampleOffset), 0, juce::jmax (0, numSamples - 1)));
    }
}
