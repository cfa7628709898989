/*
 * Runs the audio side of the plug-in: each block goes to the analysis engine first and is then
 * shaped by two gains, with a short metronome preview mixed in between them. Setters store a
 * choice in the preferences and, where the engine needs it, push it on from there; prepareToPlay
 * pushes those same engine settings again before it prepares the engine. The preview is asked for
 * through atomics and played by processBlock, which alone moves the click counters while audio
 * runs. Gains, counters and the sample rate are plain members set up in prepareToPlay, so that
 * must come before the first block.
 */
#include "plugin/PluginProcessor.h"

#include "analysis/core/Rounding.h"
#include "plugin/PluginEditor.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double clickSeconds = 0.026;
constexpr double clickRadiansPerSecond = 11623.892818282235; // 2 pi x 1850 Hz
constexpr float clickPeak = 0.115f;
// The click's envelope is exp (-7.5 x progress), so it falls to about 0.0235 halfway and about
// 0.0006 at the end, low enough to stop there without a fade.
constexpr float clickDecay = 7.5f;
constexpr int clicksPerPreview = 4;
// Upper limit only: a block shorter than this completes its ramp within its own length.
constexpr int maxMuteRampSamples = 64;
constexpr int maxBpmHundredths = 40000;

// 48000 Hz gives 1248 samples, 44100 Hz gives 1147. The result is at least 1, also for a rate of 0
// or below, because renderTempoPreview divides by it.
int clickLengthFor (double sampleRate) noexcept
{
    return std::max (1, static_cast<int> (std::lround (clickSeconds * std::max (0.0, sampleRate))));
}

// Radians the click's sine moves on per sample: about 0.242 at 48000 Hz, or some 26 samples a
// cycle. Without a sample rate it is 0, which avoids the division and gives silence.
float phaseIncrementFor (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? static_cast<float> (clickRadiansPerSecond / sampleRate) : 0.0f;
}

// A VST3 plug-in's window goes to the display its host names in DISPLAY.
// With none named, JUCE would open ":0.0", on a shared machine somebody
// else's screen; the plug-in then offers no window, which a VST3 host asks
// about before it makes a view. (The LV2 plug-in declares its window in files
// written when it is built, where JUCE makes an editor without any display;
// an LV2 host shows it only inside an X11 window of its own. The standalone
// application's window is the whole program.)
bool mayOpenAWindow (juce::AudioProcessor::WrapperType wrapper)
{
    if (wrapper != juce::AudioProcessor::wrapperType_VST3)
        return true;

    const auto* display = std::getenv ("DISPLAY");
    // A DISPLAY that is set but empty counts as none named.
    return display != nullptr && *display != '\0';
}
} // namespace

TonlarkAudioProcessor::TonlarkAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

TonlarkAudioProcessor::~TonlarkAudioProcessor() = default;

//==============================================================================
void TonlarkAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The settings go to the engine before it is prepared, the tempo workflow after, since prepare
    // would clear that command.
    pushSectionEnablesToEngine();
    pushFilterSettingsToEngine();
    pushSpectralLiftToEngine();
    pushTempoRangeToEngine();
    engine.prepare (sampleRate, samplesPerBlock, getTotalNumInputChannels());
    restartAudioTempoWorkflow();
    hostPosition.forget();

    currentSampleRate = sampleRate;
    // The gains start on their targets, so a mute or switched-off monitoring holds from the first
    // sample instead of fading in.
    muteGain = tunerMuteEnabled.load() ? 0.0f : 1.0f;
    monitorGain = inputMonitoringEnabled.load() ? 1.0f : 0.0f;

    stopPreviewPlayback();
    // Requests made before this point count as handled; otherwise a preview asked for while the
    // audio was stopped would start clicking with the first block.
    lastHandledPreviewRequest = previewRequestCount.load();
    clickLengthSamples = clickLengthFor (sampleRate);
    phaseIncrement = phaseIncrementFor (sampleRate);
}

void TonlarkAudioProcessor::releaseResources()
{
    engine.reset();
    restartAudioTempoWorkflow();
    hostPosition.forget();
}

void TonlarkAudioProcessor::setAudioTempoWorkflow (AudioTempoWorkflow workflow) noexcept
{
    // Stored before the restart, which reads the workflow back from this atomic to choose the
    // engine command.
    audioTempoWorkflow.store (static_cast<int> (workflow));

    if (workflow == AudioTempoWorkflow::none)
        engine.stopAudioTempoDetect();
    else
        restartAudioTempoWorkflow();
}

// The engine's prepare and reset clear the detection and any pending
// command; the chosen workflow is asked for again, so Live listens and
// Analyze waits for the transport as before the restart (where no transport
// can play, Analyze listens as Live does).
void TonlarkAudioProcessor::restartAudioTempoWorkflow() noexcept
{
    switch (getAudioTempoWorkflow())
    {
        case AudioTempoWorkflow::analyze:
            if (canHostTransportPlay())
                engine.startAudioTempoDetect();
            else
                engine.startLiveAudioTempoDetect();
            break;
        case AudioTempoWorkflow::live:
            engine.startLiveAudioTempoDetect();
            break;
        // Nothing to start. Stopping a running detection is done by setAudioTempoWorkflow, which
        // does not come here for none.
        case AudioTempoWorkflow::none:
            break;
    }
}

bool TonlarkAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Input and output must match, both mono or both stereo, because the audio is passed through
    // in place, channel for channel.
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();

    if (in.isDisabled() || out.isDisabled() || in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

bool TonlarkAudioProcessor::hasEditor() const
{
    return mayOpenAWindow (wrapperType);
}

juce::AudioProcessorEditor* TonlarkAudioProcessor::createEditor()
{
    // Asked again here as in hasEditor, so a caller that goes straight to createEditor gets no
    // window either.
    if (! mayOpenAWindow (wrapperType))
        return nullptr;

    return new TonlarkAudioProcessorEditor (*this);
}

//==============================================================================
void TonlarkAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    // Hosts that send the transport only when it changes still get it read
    // in every block.
    hostPosition.update (getPlayHead(), numSamples, currentSampleRate);
    // The engine reads the buffer before any gain or click touches it, so muting, monitoring and
    // the preview do not change what is analysed.
    engine.analyzeBlock (buffer, midi, numInputs, &hostPosition);
    runSyncOut (numSamples, midi);

    // Output channels with no input behind them may hold leftover data, so they are silenced
    // before the clicks are added.
    for (auto ch = numInputs; ch < numOutputs && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto muteTarget = tunerMuteEnabled.load() ? 0.0f : 1.0f;
    const auto monitorTarget = inputMonitoringEnabled.load() ? 1.0f : 0.0f;

    // An empty block has nothing to ramp over, and a ramp length of 0 would divide by zero in
    // rampGain. The gains jump to their targets, and a waiting preview request stays for the next
    // block with samples.
    if (numSamples <= 0)
    {
        muteGain = muteTarget;
        monitorGain = monitorTarget;
        return;
    }

    // Monitoring acts on the input passed through only; the tuner mute
    // silences everything, the preview clicks included.
    rampGain (buffer, numOutputs, numSamples, monitorGain, monitorTarget);
    renderTempoPreview (buffer, numOutputs, numSamples);
    rampGain (buffer, numOutputs, numSamples, muteGain, muteTarget);
}

// Brings the block from the gain left by the previous one to the target, and leaves the target in
// gain for the next. A steady gain of 1 leaves the samples untouched.
void TonlarkAudioProcessor::rampGain (juce::AudioBuffer<float>& buffer, int numOutputChannels, int numSamples,
                                      float& gain, float target) noexcept
{
    const auto numChannels = std::min (numOutputChannels, buffer.getNumChannels());

    // A cleared buffer is silent whatever the gain; only the ramp's end counts.
    if (buffer.hasBeenCleared())
    {
        gain = target;
        return;
    }

    if (std::abs (gain - target) > 1.0e-6f)
    {
        // A short linear ramp so switching never clicks. The ramp ends on the
        // target with the first sample after it.
        const auto rampLength = std::min (numSamples, maxMuteRampSamples);
        // From 1 to 0 in a block of 512, the step is -1/64: sample 0 keeps its full level, sample
        // 63 is scaled by 1/64, and samples from 64 on by 0.
        const auto step = (target - gain) / static_cast<float> (rampLength);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);

            for (int i = 0; i < rampLength; ++i)
                samples[i] *= gain + static_cast<float> (i) * step;

            if (numSamples > rampLength)
                juce::FloatVectorOperations::multiply (samples + rampLength, target, numSamples - rampLength);
        }

        // Set only after the channel loop, so each channel ramps from the same starting gain.
        gain = target;
        return;
    }

    // Here the gain already rests on its target, so silence has to be written again for each new
    // block of input.
    if (target == 0.0f)
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), numSamples);
}

//==============================================================================
void TonlarkAudioProcessor::startTempoPreview (float bpm) noexcept
{
    // Written as a negation so that a NaN, which fails every comparison, is turned away too.
    if (! (bpm > 0.0f))
        return;

    // Whole hundredths fit an atomic int: 120.5 BPM becomes 12050, and the limit of 40000 stands
    // for 400 BPM.
    const auto hundredths = tonlark::roundAndClamp (static_cast<double> (bpm) * 100.0, 0, maxBpmHundredths);

    // A tiny tempo such as 0.001 BPM comes out as 0, which takePreviewRequest would read as a
    // stop.
    if (hundredths <= 0)
        return;

    // The tempo is stored before the count goes up, and takePreviewRequest reads them in the
    // opposite order, so whoever sees the new count also sees its tempo or a later one. Several
    // requests between two blocks come down to the last.
    previewBpmHundredths.store (hundredths);
    previewRequestCount.fetch_add (1);
}

void TonlarkAudioProcessor::stopTempoPreview() noexcept
{
    // A tempo of 0 is the stop request. The playing flag drops at once for the editor, while the
    // click counters are cleared by the audio thread in its next block.
    previewBpmHundredths.store (0);
    previewRequestCount.fetch_add (1);
    previewPlaying.store (false);
}

// Clears the click counters directly, so it belongs to the audio thread or to prepareToPlay. Click
// length and phase increment stay, as they depend on the sample rate alone.
void TonlarkAudioProcessor::stopPreviewPlayback() noexcept
{
    previewPlaying.store (false);
    samplesPerBeat = 0;
    samplesUntilNextClick = 0;
    clicksToStart = 0;
    clickSamplesLeft = 0;
    clickPhase = 0.0f;
}

void TonlarkAudioProcessor::takePreviewRequest() noexcept
{
    const auto requestCount = previewRequestCount.load();

    // Only a difference counts, not which number is larger, so the counter may wrap around.
    if (requestCount == lastHandledPreviewRequest)
        return;

    lastHandledPreviewRequest = requestCount;
    const auto bpm = static_cast<double> (previewBpmHundredths.load()) * 0.01;

    // A start taken while there is no sample rate is used up and treated as a stop.
    if (bpm > 0.0 && currentSampleRate > 0.0)
    {
        // 120 BPM at 48000 Hz gives 60 x 48000 / 120 = 24000 samples. Even at 400 BPM a beat lasts
        // 0.15 s, so a click of 0.026 s ends before the next begins.
        samplesPerBeat = std::max (1, static_cast<int> (std::lround (60.0 * currentSampleRate / bpm)));
        // Zero makes the first click fall on the first sample of this block, and a new request
        // cuts off a preview that is still sounding.
        samplesUntilNextClick = 0;
        clicksToStart = clicksPerPreview;
        clickSamplesLeft = 0;
        clickLengthSamples = clickLengthFor (currentSampleRate);
        phaseIncrement = phaseIncrementFor (currentSampleRate);
        clickPhase = 0.0f;
        previewPlaying.store (true);
    }
    else
    {
        stopPreviewPlayback();
    }
}

void TonlarkAudioProcessor::renderTempoPreview (juce::AudioBuffer<float>& buffer, int numOutputChannels, int numSamples) noexcept
{
    takePreviewRequest();

    const auto numChannels = std::min (buffer.getNumChannels(), numOutputChannels);
    const auto active = clicksToStart > 0 || clickSamplesLeft > 0;

    // Without an output channel the counters stand still, and the preview waits rather than
    // running out unheard.
    if (numChannels >= 1 && numSamples > 0 && samplesPerBeat >= 1 && active)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // At 24000 samples per beat the clicks start at samples 0, 24000, 48000 and 72000. The
            // counter carries over between blocks, so the spacing does not depend on the block
            // size.
            if (samplesUntilNextClick <= 0 && clicksToStart >= 1)
            {
                --clicksToStart;
                clickSamplesLeft = clickLengthSamples;
                clickPhase = 0.0f;
                samplesUntilNextClick += samplesPerBeat;
            }

            if (clickSamplesLeft > 0)
            {
                // Runs from 0 on the click's first sample to just under 1 on its last. The phase
                // starts at 0 as well, so the click rises from silence without a jump.
                const auto progress = 1.0f - static_cast<float> (clickSamplesLeft) / static_cast<float> (clickLengthSamples);
                const auto envelope = std::min (1.0f, std::exp (-clickDecay * progress));
                const auto value = std::sin (clickPhase) * envelope * clickPeak;
                clickPhase += phaseIncrement;
                --clickSamplesLeft;

                // Adding a sample makes JUCE drop the buffer's cleared mark, which rampGain relies
                // on for its shortcut, so zeros are not added.
                if (value != 0.0f)
                    for (int ch = 0; ch < numChannels; ++ch)
                        buffer.addSample (ch, i, value);
            }

            --samplesUntilNextClick;
        }
    }

    // Clicks still to come keep the preview marked as playing through the silent gaps; the flag
    // falls at the end of the block in which the last click runs out.
    if (clicksToStart > 0)
        return;

    if (clickSamplesLeft <= 0)
        previewPlaying.store (false);
}

//==============================================================================
void TonlarkAudioProcessor::setReferencePitchHz (float hz) noexcept
{
    // Kept in tenths of a hertz: 440.5 Hz is handed over as 4405.
    preferences.setRounded (Preference::referencePitchTenthsHz, static_cast<double> (hz) * 10.0);
}

void TonlarkAudioProcessor::setTunerAnalysisEnabledPreference (bool enabled) noexcept
{
    // Stored first, because the push reads the preferences back. The engine takes the three
    // section switches in one call, so changing one sends all of them.
    preferences.setOn (Preference::tunerAnalysisEnabled, enabled);
    pushSectionEnablesToEngine();
}

void TonlarkAudioProcessor::setCorrelationMeterPreference (bool enabled) noexcept
{
    preferences.setOn (Preference::correlationMeter, enabled);
    pushSectionEnablesToEngine();
}

void TonlarkAudioProcessor::setTempoAnalysisEnabledPreference (bool enabled) noexcept
{
    preferences.setOn (Preference::tempoAnalysisEnabled, enabled);
    pushSectionEnablesToEngine();
}

void TonlarkAudioProcessor::setTempoLockPreference (bool enabled, float bpm) noexcept
{
    // A tempo that is not above 0 (or not a number) locks nothing.
    preferences.setRounded (Preference::tempoLockedBpmHundredths, bpm > 0.0f ? static_cast<double> (bpm) * 100.0 : 0.0);
    // Tests the tempo as stored, so it must follow the line above: one that ends up as 0
    // hundredths leaves the lock off even when enabled is true. Switching the lock off still
    // stores the tempo passed in.
    preferences.setOn (Preference::tempoLock, enabled && getTempoLockedBpmHundredths() > 0);
}

void TonlarkAudioProcessor::setTempoTapQuantizePreference (bool enabled, int resolution) noexcept
{
    preferences.setOn (Preference::tempoTapQuantize, enabled);
    preferences.set (Preference::tempoTapQuantizeResolution, resolution);
}

void TonlarkAudioProcessor::setTempoAnalysisFilterPreference (bool lowCutOn, float lowCutHz, bool highCutOn, float highCutHz) noexcept
{
    preferences.setOn (Preference::lowCutEnabled, lowCutOn);
    preferences.setRounded (Preference::lowCutHz, lowCutHz);
    preferences.setOn (Preference::highCutEnabled, highCutOn);
    preferences.setRounded (Preference::highCutHz, highCutHz);
    pushFilterSettingsToEngine();
}

void TonlarkAudioProcessor::setTempoSpectralLiftPreference (bool enabled, int octaves, float weight) noexcept
{
    preferences.setOn (Preference::spectralLift, enabled);
    preferences.set (Preference::spectralLiftOctaves, octaves);
    // A weight of 0.35 is handed over as 350 and read back times 0.001.
    preferences.setRounded (Preference::spectralLiftWeightPermille, static_cast<double> (weight) * 1000.0);
    pushSpectralLiftToEngine();
}

void TonlarkAudioProcessor::setTempoPreferredRangePreference (int minBpm, int maxBpm) noexcept
{
    preferences.setPreferredTempoRange (minBpm, maxBpm);
    // Sends the range as the preferences now hold it, not the arguments as given.
    pushTempoRangeToEngine();
}

void TonlarkAudioProcessor::pushSectionEnablesToEngine() noexcept
{
    engine.setAnalysisSectionEnabled (getTunerAnalysisEnabledPreference(), getTempoAnalysisEnabledPreference(),
                                      getCorrelationMeterPreference());
}

void TonlarkAudioProcessor::pushFilterSettingsToEngine() noexcept
{
    engine.setTempoAnalysisFilterSettings (getTempoAnalysisLowCutEnabledPreference(), getTempoAnalysisLowCutHzPreference(),
                                           getTempoAnalysisHighCutEnabledPreference(), getTempoAnalysisHighCutHzPreference());
}

void TonlarkAudioProcessor::pushSpectralLiftToEngine() noexcept
{
    engine.setTempoSpectralLiftSettings (getTempoSpectralLiftPreference(), getTempoSpectralLiftOctavePreference(),
                                         getTempoSpectralLiftWeightPreference());
}

void TonlarkAudioProcessor::pushTempoRangeToEngine() noexcept
{
    engine.setPreferredTempoRange (getTempoPreferredRangeMinBpmPreference(), getTempoPreferredRangeMaxBpmPreference());
}

//==============================================================================
// The saved state is written and read in PluginProcessorState.cpp.

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller, JUCE's plug-in wrapper, owns the new processor and deletes it.
    return new TonlarkAudioProcessor();
}
