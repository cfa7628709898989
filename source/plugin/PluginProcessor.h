#pragma once

#include "analysis/AnalysisEngine.h"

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

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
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
    void startAudioTempoDetect() noexcept { engine.startAudioTempoDetect(); }
    void startLiveAudioTempoDetect() noexcept { engine.startLiveAudioTempoDetect(); }
    void stopAudioTempoDetect() noexcept { engine.stopAudioTempoDetect(); }
    void resetAudioTempoDetect() noexcept { engine.resetAudioTempoDetect(); }
    tonlark::TempoDetectorType getTempoDetectorType() const noexcept { return engine.getTempoDetectorType(); }
    tonlark::AnalysisMode getAnalysisMode() const noexcept { return engine.getAnalysisMode(); }
    bool pullLatestAnalysisState (tonlark::AnalysisState& out) noexcept { return engine.pullLatestState (out); }

    tonlark::AnalysisEngine& getAnalysisEngine() noexcept { return engine; }

    //==============================================================================
    TempoTapAssignment getTempoTapAssignment() const noexcept { return tapAssignment; }
    void setTempoTapQwertyAssignment (int keyCode) noexcept;
    void clearTempoTapAssignment() noexcept { tapAssignment = {}; }

    void setReferencePitchHz (float hz) noexcept;
    float getReferencePitchHz() const noexcept { return static_cast<float> (referencePitchTenths) * 0.1f; }
    int getReferencePitchTenths() const noexcept { return referencePitchTenths; }

    void setAlwaysOnTopPreference (bool shouldBeOnTop) noexcept { alwaysOnTop = shouldBeOnTop; }
    bool getAlwaysOnTopPreference() const noexcept { return alwaysOnTop; }
    void setCompactModePreference (bool shouldBeCompact) noexcept { compactMode = shouldBeCompact; }
    bool getCompactModePreference() const noexcept { return compactMode; }
    void setMiniModePreference (bool shouldBeMini) noexcept { miniMode = shouldBeMini; }
    bool getMiniModePreference() const noexcept { return miniMode; }
    void setEditorDisplayModePreference (int mode) noexcept;
    int getEditorDisplayModePreference() const noexcept { return editorDisplayMode; }
    void setTunerDisplayModePreference (int mode) noexcept { tunerDisplayMode = mode > 0 ? 1 : 0; }
    int getTunerDisplayModePreference() const noexcept { return tunerDisplayMode; }
    void setTunerSecondaryViewPreference (bool shouldShow) noexcept { tunerSecondaryView = shouldShow; }
    bool getTunerSecondaryViewPreference() const noexcept { return tunerSecondaryView; }

    void setTunerAnalysisEnabledPreference (bool enabled) noexcept;
    bool getTunerAnalysisEnabledPreference() const noexcept { return tunerAnalysisEnabled; }
    void setCorrelationMeterPreference (bool enabled) noexcept;
    bool getCorrelationMeterPreference() const noexcept { return correlationMeter; }
    void setTempoAnalysisEnabledPreference (bool enabled) noexcept;
    bool getTempoAnalysisEnabledPreference() const noexcept { return tempoAnalysisEnabled; }

    void setTempoFlashEnabledPreference (bool enabled) noexcept { tempoFlashEnabled = enabled; }
    bool getTempoFlashEnabledPreference() const noexcept { return tempoFlashEnabled; }
    void setTempoLockPreference (bool enabled, float bpm) noexcept;
    bool getTempoLockPreference() const noexcept { return tempoLock; }
    float getTempoLockedBpmPreference() const noexcept { return static_cast<float> (lockedBpmHundredths) * 0.01f; }
    int getTempoLockedBpmHundredths() const noexcept { return lockedBpmHundredths; }
    void setTempoTapQuantizePreference (bool enabled, int resolution) noexcept;
    bool getTempoTapQuantizePreference() const noexcept { return tapQuantize; }
    int getTempoTapQuantizeResolutionPreference() const noexcept { return tapQuantizeResolution; }
    void setTempoTapSubdivisionPreference (int subdivision) noexcept;
    int getTempoTapSubdivisionPreference() const noexcept { return tapSubdivision; }

    void setTempoAnalysisFilterPreference (bool lowCutOn, float lowCutHz, bool highCutOn, float highCutHz) noexcept;
    bool getTempoAnalysisLowCutEnabledPreference() const noexcept { return lowCutEnabled; }
    float getTempoAnalysisLowCutHzPreference() const noexcept { return static_cast<float> (lowCutFrequency); }
    bool getTempoAnalysisHighCutEnabledPreference() const noexcept { return highCutEnabled; }
    float getTempoAnalysisHighCutHzPreference() const noexcept { return static_cast<float> (highCutFrequency); }

    void setTempoSpectralLiftPreference (bool enabled, int octaves, float weight) noexcept;
    bool getTempoSpectralLiftPreference() const noexcept { return spectralLiftEnabled; }
    int getTempoSpectralLiftOctavePreference() const noexcept { return spectralLiftOctaves; }
    float getTempoSpectralLiftWeightPreference() const noexcept { return static_cast<float> (spectralLiftWeightPermille) * 0.001f; }
    int getTempoSpectralLiftWeightPermille() const noexcept { return spectralLiftWeightPermille; }

    // Saved and restored with the state; nothing else reads it.
    bool getTempoAnalysisGainControlPreference() const noexcept { return tempoAnalysisGainControl; }
    void setTempoAnalysisGainControlPreference (bool enabled) noexcept { tempoAnalysisGainControl = enabled; }

    void setSectionExpansionPreference (int mask) noexcept;
    int getSectionExpansionPreference() const noexcept { return sectionExpansionMask; }

    void setTunerMuteEnabled (bool enabled) noexcept { tunerMuteEnabled.store (enabled); }
    bool getTunerMuteEnabled() const noexcept { return tunerMuteEnabled.load(); }

    void setEditorUiScalePreference (bool mini, int percent) noexcept;
    int getEditorUiScalePreference (bool mini) const noexcept { return mini ? uiScaleMini : uiScaleFull; }

    //==============================================================================
    void startTempoPreview (float bpm) noexcept;
    void stopTempoPreview() noexcept;
    bool isTempoPreviewPlaying() const noexcept { return previewPlaying.load(); }

private:
    void pushSectionEnablesToEngine() noexcept;
    void pushFilterSettingsToEngine() noexcept;
    void pushSpectralLiftToEngine() noexcept;
    void stopPreviewPlayback() noexcept;
    void takePreviewRequest() noexcept;
    void renderTempoPreview (juce::AudioBuffer<float>& buffer, int numOutputChannels, int numSamples) noexcept;
    void applyMuteGain (juce::AudioBuffer<float>& buffer, int numOutputChannels, int numSamples) noexcept;

    tonlark::AnalysisEngine engine;

    TempoTapAssignment tapAssignment;
    int referencePitchTenths = 4400;
    bool alwaysOnTop = false;
    bool compactMode = false;
    bool miniMode = false;
    int editorDisplayMode = 0;
    int tunerDisplayMode = 0;
    bool tunerSecondaryView = true;
    bool tunerAnalysisEnabled = true;
    bool correlationMeter = true;
    bool tempoAnalysisEnabled = true;
    bool tempoFlashEnabled = false;
    bool tempoLock = false;
    int lockedBpmHundredths = 0;
    bool tapQuantize = false;
    int tapQuantizeResolution = 0;
    int tapSubdivision = 0;
    bool tempoAnalysisGainControl = true;
    bool lowCutEnabled = false;
    int lowCutFrequency = 30;
    bool highCutEnabled = false;
    int highCutFrequency = 10000;
    bool spectralLiftEnabled = false;
    int spectralLiftOctaves = 2;
    int spectralLiftWeightPermille = 180;
    int sectionExpansionMask = 15;
    std::atomic<bool> tunerMuteEnabled { false };
    int uiScaleFull = 100;
    int uiScaleMini = 100;

    // Output path (audio thread).
    float muteGain = 1.0f;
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
