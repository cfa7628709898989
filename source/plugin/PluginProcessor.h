#pragma once

#include "analysis/core/AnalysisEngine.h"
#include "plugin/standalone/AudioDeviceState.h"
#include "plugin/state/HostPositionMemory.h"
#include "plugin/state/TonlarkPreferences.h"
#include "plugin/sync/SyncOutClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The key (or none) that taps the tempo.
struct TempoTapAssignment
{
    enum Type : int
    {
        none = 0,
        qwertyKey = 1
    };

    int type = none;
    int keyCode = 0;
};

class TonlarkAudioProcessor final : public juce::AudioProcessor
{
public:
    TonlarkAudioProcessor();
    ~TonlarkAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tonlark"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Bypassed by the host, the plug-in passes its audio through and sends
    // no MIDI (the host's own included).
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // A VST3 plug-in in a host with no display named has no editor (see
    // PluginProcessor.cpp); everywhere else there is one.
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    bool acceptsMidi() const override { return true; }
    // The LV2 plug-in sends MIDI clock on its MIDI output. A VST3 event
    // carries no MIDI clock; the standalone application sends it on a JACK
    // port of its own (StandaloneSyncOut), so it offers no MIDI output device.
    bool producesMidi() const override { return wrapperType == wrapperType_LV2; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Commands from the editor: each only posts a request to the audio thread.
    void registerTempoTap() noexcept { engine.registerTempoTap(); }
    void resetTempoTap() noexcept { engine.resetTempoTap(); }
    void startAudioTempoDetect() noexcept { setAudioTempoWorkflow (AudioTempoWorkflow::analyze); }
    void startLiveAudioTempoDetect() noexcept { setAudioTempoWorkflow (AudioTempoWorkflow::live); }
    void stopAudioTempoDetect() noexcept { setAudioTempoWorkflow (AudioTempoWorkflow::none); }
    void resetAudioTempoDetect() noexcept { engine.resetAudioTempoDetect(); }

    // What the user chose for the tempo from the audio. It outlives the
    // detector's own run: a restart of the device (prepareToPlay,
    // releaseResources) clears the detector and starts the chosen workflow
    // again from a clean state.
    enum class AudioTempoWorkflow : int
    {
        none,
        analyze,
        live
    };

    AudioTempoWorkflow getAudioTempoWorkflow() const noexcept { return static_cast<AudioTempoWorkflow> (audioTempoWorkflow.load()); }

    // Whether a host transport can ever play here. The standalone
    // application's player never plays, so there Analyze listens to the
    // input as Live does instead of waiting for ever.
    bool canHostTransportPlay() const noexcept { return wrapperType != wrapperType_Standalone; }
    tonlark::TempoDetectorType getTempoDetectorType() const noexcept { return engine.getTempoDetectorType(); }
    tonlark::AnalysisMode getAnalysisMode() const noexcept { return engine.getAnalysisMode(); }
    bool pullLatestAnalysisState (tonlark::AnalysisState& out) noexcept { return engine.pullLatestState (out); }

    tonlark::AnalysisEngine& getAnalysisEngine() noexcept { return engine; }

    //==============================================================================
    TempoTapAssignment getTempoTapAssignment() const noexcept { return { get (Preference::tapAssignmentType), get (Preference::tapQwertyKeyCode) }; }
    void setTempoTapQwertyAssignment (int keyCode) noexcept { preferences.setTapKey (keyCode); }
    void clearTempoTapAssignment() noexcept { preferences.setTapKey (0); }

    void setReferencePitchHz (float hz) noexcept;
    float getReferencePitchHz() const noexcept { return static_cast<float> (getReferencePitchTenths()) * 0.1f; }
    int getReferencePitchTenths() const noexcept { return get (Preference::referencePitchTenthsHz); }

    void setAlwaysOnTopPreference (bool shouldBeOnTop) noexcept { preferences.setOn (Preference::alwaysOnTop, shouldBeOnTop); }
    bool getAlwaysOnTopPreference() const noexcept { return isOn (Preference::alwaysOnTop); }
    void setCompactModePreference (bool shouldBeCompact) noexcept { preferences.setOn (Preference::compactMode, shouldBeCompact); }
    bool getCompactModePreference() const noexcept { return isOn (Preference::compactMode); }
    void setMiniModePreference (bool shouldBeMini) noexcept { preferences.setOn (Preference::miniMode, shouldBeMini); }
    bool getMiniModePreference() const noexcept { return isOn (Preference::miniMode); }
    void setEditorDisplayModePreference (int mode) noexcept { preferences.set (Preference::editorDisplayMode, mode); }
    int getEditorDisplayModePreference() const noexcept { return get (Preference::editorDisplayMode); }
    void setTunerDisplayModePreference (int mode) noexcept { preferences.set (Preference::tunerDisplayMode, mode); }
    int getTunerDisplayModePreference() const noexcept { return get (Preference::tunerDisplayMode); }
    void setTunerSecondaryViewPreference (bool shouldShow) noexcept { preferences.setOn (Preference::tunerSecondaryView, shouldShow); }
    bool getTunerSecondaryViewPreference() const noexcept { return isOn (Preference::tunerSecondaryView); }

    void setTunerAnalysisEnabledPreference (bool enabled) noexcept;
    bool getTunerAnalysisEnabledPreference() const noexcept { return isOn (Preference::tunerAnalysisEnabled); }
    void setCorrelationMeterPreference (bool enabled) noexcept;
    bool getCorrelationMeterPreference() const noexcept { return isOn (Preference::correlationMeter); }
    void setTempoAnalysisEnabledPreference (bool enabled) noexcept;
    bool getTempoAnalysisEnabledPreference() const noexcept { return isOn (Preference::tempoAnalysisEnabled); }

    void setTempoFlashEnabledPreference (bool enabled) noexcept { preferences.setOn (Preference::tempoFlashEnabled, enabled); }
    bool getTempoFlashEnabledPreference() const noexcept { return isOn (Preference::tempoFlashEnabled); }
    void setTempoLockPreference (bool enabled, float bpm) noexcept;
    bool getTempoLockPreference() const noexcept { return isOn (Preference::tempoLock); }
    float getTempoLockedBpmPreference() const noexcept { return static_cast<float> (getTempoLockedBpmHundredths()) * 0.01f; }
    int getTempoLockedBpmHundredths() const noexcept { return get (Preference::tempoLockedBpmHundredths); }
    void setTempoTapQuantizePreference (bool enabled, int resolution) noexcept;
    bool getTempoTapQuantizePreference() const noexcept { return isOn (Preference::tempoTapQuantize); }
    int getTempoTapQuantizeResolutionPreference() const noexcept { return get (Preference::tempoTapQuantizeResolution); }
    void setTempoTapSubdivisionPreference (int subdivision) noexcept { preferences.set (Preference::tempoTapSubdivision, subdivision); }
    int getTempoTapSubdivisionPreference() const noexcept { return get (Preference::tempoTapSubdivision); }

    void setTempoAnalysisFilterPreference (bool lowCutOn, float lowCutHz, bool highCutOn, float highCutHz) noexcept;
    bool getTempoAnalysisLowCutEnabledPreference() const noexcept { return isOn (Preference::lowCutEnabled); }
    float getTempoAnalysisLowCutHzPreference() const noexcept { return static_cast<float> (get (Preference::lowCutHz)); }
    bool getTempoAnalysisHighCutEnabledPreference() const noexcept { return isOn (Preference::highCutEnabled); }
    float getTempoAnalysisHighCutHzPreference() const noexcept { return static_cast<float> (get (Preference::highCutHz)); }

    void setTempoSpectralLiftPreference (bool enabled, int octaves, float weight) noexcept;
    bool getTempoSpectralLiftPreference() const noexcept { return isOn (Preference::spectralLift); }
    int getTempoSpectralLiftOctavePreference() const noexcept { return get (Preference::spectralLiftOctaves); }
    float getTempoSpectralLiftWeightPreference() const noexcept { return static_cast<float> (getTempoSpectralLiftWeightPermille()) * 0.001f; }
    int getTempoSpectralLiftWeightPermille() const noexcept { return get (Preference::spectralLiftWeightPermille); }

    // The band of tempi the tempo from the audio is read in, whole BPM; 0 and
    // 0 leave the choice to the detector (see tonlark::PreferredTempoRange
    // for how other values are brought into shape).
    void setTempoPreferredRangePreference (int minBpm, int maxBpm) noexcept;
    int getTempoPreferredRangeMinBpmPreference() const noexcept { return get (Preference::tempoRangeMinBpm); }
    int getTempoPreferredRangeMaxBpmPreference() const noexcept { return get (Preference::tempoRangeMaxBpm); }

    // Saved and restored with the state; nothing else reads it.
    bool getTempoAnalysisGainControlPreference() const noexcept { return isOn (Preference::tempoAnalysisGainControl); }
    void setTempoAnalysisGainControlPreference (bool enabled) noexcept { preferences.setOn (Preference::tempoAnalysisGainControl, enabled); }

    void setSectionExpansionPreference (int mask) noexcept { preferences.set (Preference::sectionExpansion, mask); }
    int getSectionExpansionPreference() const noexcept { return get (Preference::sectionExpansion); }

    void setTunerMuteEnabled (bool enabled) noexcept { tunerMuteEnabled.store (enabled); }
    bool getTunerMuteEnabled() const noexcept { return tunerMuteEnabled.load(); }

    // Whether the input is passed through to the output. The analysis hears
    // the input either way, and the preview clicks are heard either way. On by
    // default in a host, which does its own monitoring; the standalone
    // application starts with it off (a microphone next to the speakers would
    // howl) and switches it as the user chooses.
    void setInputMonitoringEnabled (bool enabled) noexcept { inputMonitoringEnabled.store (enabled); }
    bool getInputMonitoringEnabled() const noexcept { return inputMonitoringEnabled.load(); }

    // What the window says about the audio device and the settings file. The
    // standalone application sets them as it watches its device and saves its
    // settings (message thread); in a host they stay as they are: the host
    // runs the audio and keeps the state.
    void setAudioDeviceState (AudioDeviceState state) noexcept { audioDeviceState.store (static_cast<int> (state)); }
    AudioDeviceState getAudioDeviceState() const noexcept { return static_cast<AudioDeviceState> (audioDeviceState.load()); }
    void setSettingsSaveProblem (const juce::String& problem) { settingsSaveProblem = problem; }
    const juce::String& getSettingsSaveProblem() const noexcept { return settingsSaveProblem; }

    void setEditorUiScalePreference (bool mini, int percent) noexcept { preferences.set (uiScalePreference (mini), percent); }
    int getEditorUiScalePreference (bool mini) const noexcept { return get (uiScalePreference (mini)); }

    //==============================================================================
    // Sync out (MIDI clock, and JACK transport in the standalone application):
    // the user's choice, remembered; a choice for this session only (the
    // standalone application's command line) wins over it until the user
    // chooses again. See PluginProcessorSyncOut.cpp.
    void setSyncOutModePreference (SyncOutMode mode) noexcept;
    SyncOutMode getSyncOutModePreference() const noexcept { return static_cast<SyncOutMode> (get (Preference::syncOutMode)); }
    void setSyncOutModeForSession (SyncOutMode mode) noexcept;
    SyncOutMode getSyncOutMode() const noexcept { return syncOut.getMode(); }
    void setSyncOutShownTempo (float bpm) noexcept { syncOut.setShownTempo (bpm); }
    bool isSyncOutSending() const noexcept { return syncOut.isSending(); }

    // What JACK allows, as the standalone application finds it (message
    // thread): whether the audio device is JACK (with the clock port), and the
    // transport master's state (JackSyncOut::TransportStatus). In a host
    // neither is ever set.
    void setSyncOutJackState (bool jackPresent, int transportStatus) noexcept
    {
        syncOutJackPresent.store (jackPresent);
        syncOutTransportStatus.store (transportStatus);
    }
    bool isSyncOutJackPresent() const noexcept { return syncOutJackPresent.load(); }
    int getSyncOutTransportStatus() const noexcept { return syncOutTransportStatus.load(); }

    //==============================================================================
    void startTempoPreview (float bpm) noexcept;
    void stopTempoPreview() noexcept;
    bool isTempoPreviewPlaying() const noexcept { return previewPlaying.load(); }

private:
    int get (Preference id) const noexcept { return preferences.get (id); }
    bool isOn (Preference id) const noexcept { return preferences.isOn (id); }
    void setAudioTempoWorkflow (AudioTempoWorkflow) noexcept;
    void restartAudioTempoWorkflow() noexcept;
    static Preference uiScalePreference (bool mini) noexcept { return mini ? Preference::miniEditorUiScale : Preference::fullEditorUiScale; }

    void pushSectionEnablesToEngine() noexcept;
    void pushFilterSettingsToEngine() noexcept;
    void pushSpectralLiftToEngine() noexcept;
    void pushTempoRangeToEngine() noexcept;
    void pushSyncOutMode() noexcept;
    SyncOutClock::Block makeSyncOutBlock (int numSamples) const noexcept;
    void runSyncOut (int numSamples, juce::MidiBuffer& midi) noexcept;
    void runStandaloneSyncOut (int numSamples) noexcept;
    void runPluginSyncOut (int numSamples, juce::MidiBuffer& midi) noexcept;
    void stopPreviewPlayback() noexcept;
    void takePreviewRequest() noexcept;
    void renderTempoPreview (juce::AudioBuffer<float>& buffer, int numOutputChannels, int numSamples) noexcept;
    static void rampGain (juce::AudioBuffer<float>& buffer, int numOutputChannels, int numSamples, float& gain, float target) noexcept;

    tonlark::AnalysisEngine engine;
    HostPositionMemory hostPosition; // audio thread only
    SyncOutClock syncOut;
    std::atomic<int> sessionSyncOutMode { -1 }; // -1: none, the preference holds
    std::atomic<bool> syncOutJackPresent { false };
    std::atomic<int> syncOutTransportStatus { 0 };

    TonlarkPreferences preferences;
    std::atomic<bool> tunerMuteEnabled { false };
    std::atomic<int> audioTempoWorkflow { static_cast<int> (AudioTempoWorkflow::none) };
    std::atomic<bool> inputMonitoringEnabled { wrapperType != wrapperType_Standalone };
    std::atomic<int> audioDeviceState { static_cast<int> (AudioDeviceState::hostRuns) };
    juce::String settingsSaveProblem; // message thread

    // Output path (audio thread).
    float muteGain = 1.0f;
    float monitorGain = 1.0f;
    double currentSampleRate = 0.0;

    std::atomic<int> previewBpmHundredths { 0 };
    std::atomic<int> previewRequestCount { 0 };
    std::atomic<bool> previewPlaying { false };
    int lastHandledPreviewRequest = 0;
    int samplesPerBeat = 0;
    int samplesUntilNextClick = 0;
    int clicksToStart = 0;
    int clickSamplesLeft = 0;
    int clickLengthSamples = 1;
    float clickPhase = 0.0f;
    float phaseIncrement = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonlarkAudioProcessor)
};
