/*
 * Passes what the tuner and tempo cards ask for on to the processor, so the cards depend on their
 * command interfaces and not on the processor itself. Both adapters keep no settings of their own:
 * each query reads the processor or the tap key at the moment of the call, so a card sees a change
 * made elsewhere the next time it asks. Keyboard focus and the start of tap key learning go back
 * to the owner through callbacks given at construction, since neither is the processor's business.
 */
#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/editor/tempo/TapKey.h"
#include "plugin/editor/tempo/TempoCard.h"
#include "plugin/editor/tuner/TunerCard.h"

#include <functional>

// The cards' commands, carried out on the processor.
class ProcessorTunerCommands final : public TunerCardCommands
{
public:
    // The callback is taken by value and moved into place. It must hold a target, as
    // returnFocusToEditor() calls it without a check and an empty std::function throws.
    ProcessorTunerCommands (TonlarkAudioProcessor& p, std::function<void()> focusEditor)
        : processor (p)
        , focus (std::move (focusEditor))
    {
    }

    bool isAnalysisEnabled() const override { return processor.getTunerAnalysisEnabledPreference(); }
    int getDisplayMode() const override { return processor.getTunerDisplayModePreference(); }
    void setDisplayMode (int mode) override { processor.setTunerDisplayModePreference (mode); }
    bool isSecondaryViewEnabled() const override { return processor.getTunerSecondaryViewPreference(); }
    void setSecondaryViewEnabled (bool on) override { processor.setTunerSecondaryViewPreference (on); }
    bool isMuteEnabled() const override { return processor.getTunerMuteEnabled(); }
    void setMuteEnabled (bool on) override { processor.setTunerMuteEnabled (on); }
    // The pitch is in Hz here, while the saved state keeps tenths of a hertz: 4400 there stands
    // for 440 Hz, and loading clamps it to 4300 to 4500.
    float getReferencePitchHz() const override { return processor.getReferencePitchHz(); }
    void setReferencePitchHz (float hz) override { processor.setReferencePitchHz (hz); }
    void returnFocusToEditor() override { focus(); }

private:
    // Held by reference, so the processor has to outlive this object.
    TonlarkAudioProcessor& processor;
    std::function<void()> focus;
};

class ProcessorTempoCommands final : public TempoCardCommands
{
public:
    // Both callbacks must hold a target, as they are called without a check.
    ProcessorTempoCommands (TonlarkAudioProcessor& p, TapKey& key, std::function<void()> focusEditor, std::function<void()> learningBegun)
        : processor (p)
        , tapKey (key)
        , focus (std::move (focusEditor))
        , onLearningBegun (std::move (learningBegun))
    {
    }

    bool isAnalysisEnabled() const override { return processor.getTempoAnalysisEnabledPreference(); }
    bool isFlashEnabled() const override { return processor.getTempoFlashEnabledPreference(); }
    void setFlashEnabled (bool on) override { processor.setTempoFlashEnabledPreference (on); }
    bool isLockEnabled() const override { return processor.getTempoLockPreference(); }
    // Can be 0 while isLockEnabled() is true, because loading a state keeps the lock flag even
    // when no tempo was saved with it.
    float getLockedBpm() const override { return processor.getTempoLockedBpmPreference(); }
    // Flag and tempo travel in one call, so the card never has to set one and then the other.
    void setLock (bool enabled, float bpm) override { processor.setTempoLockPreference (enabled, bpm); }
    bool isQuantizeEnabled() const override { return processor.getTempoTapQuantizePreference(); }
    int getQuantizeResolution() const override { return processor.getTempoTapQuantizeResolutionPreference(); }
    void setQuantize (bool enabled, int resolution) override { processor.setTempoTapQuantizePreference (enabled, resolution); }
    void startPreview (float bpm) override { processor.startTempoPreview (bpm); }
    int getSubdivision() const override { return processor.getTempoTapSubdivisionPreference(); }
    void setSubdivision (int subdivision) override { processor.setTempoTapSubdivisionPreference (subdivision); }
    int getTapKeyCode() const override { return processor.getTempoTapAssignment().keyCode; }

    void clearTapKey() override
    {
        // A learn still under way is ended before the assignment is cleared, so that neither an
        // old key nor a pending learn is left behind.
        tapKey.cancelLearning();
        processor.clearTempoTapAssignment();
    }

    // Learning is a state of the tap key, not of the processor, whose assignment says nothing
    // about a learn in progress.
    bool isLearningTapKey() const override { return tapKey.isLearning(); }

    // The editor arms the learn and keeps the keyboard focus for it.
    void beginTapKeyLearning() override { onLearningBegun(); }
    bool isPreviewPlaying() const override { return processor.isTempoPreviewPlaying(); }
    void showTempoToSyncOut (float bpm) override { processor.setSyncOutShownTempo (bpm); }
    bool isSyncOutSending() const override { return processor.isSyncOutSending(); }
    void stopPreview() override { processor.stopTempoPreview(); }
    tonlark::TempoDetectorType getDetectorType() const override { return processor.getTempoDetectorType(); }

    TempoSource getSource() const override
    {
        // There is no default case, so a compiler that checks enum switches can point out a
        // workflow added later. With no audio workflow the switch is left and the source is
        // tapping.
        switch (processor.getAudioTempoWorkflow())
        {
            case TonlarkAudioProcessor::AudioTempoWorkflow::analyze:
                return TempoSource::analyze;
            case TonlarkAudioProcessor::AudioTempoWorkflow::live:
                return TempoSource::live;
            case TonlarkAudioProcessor::AudioTempoWorkflow::none:
                break;
        }

        return TempoSource::tap;
    }

    bool canHostTransportPlay() const override { return processor.canHostTransportPlay(); }
    void registerTap() override { processor.registerTempoTap(); }
    void resetTaps() override { processor.resetTempoTap(); }
    void startAnalyze() override { processor.startAudioTempoDetect(); }
    void startLive() override { processor.startLiveAudioTempoDetect(); }
    void stopAudioDetection() override { processor.stopAudioTempoDetect(); }
    void resetAudioDetection() override { processor.resetAudioTempoDetect(); }
    void returnFocusToEditor() override { focus(); }

    AnalysisFilter getAnalysisFilter() const override
    {
        // The values are matched by position: low cut switch and Hz, then high cut switch and Hz.
        // Exchanging the two pairs would still compile and swap the filters.
        return { processor.getTempoAnalysisLowCutEnabledPreference(), processor.getTempoAnalysisLowCutHzPreference(),
                 processor.getTempoAnalysisHighCutEnabledPreference(), processor.getTempoAnalysisHighCutHzPreference() };
    }

    void setAnalysisFilter (const AnalysisFilter& f) override
    {
        processor.setTempoAnalysisFilterPreference (f.lowCutOn, f.lowCutHz, f.highCutOn, f.highCutHz);
    }

    SpectralLift getSpectralLift() const override
    {
        // Filled by position as well: switch, octaves, weight, the same order in which
        // setSpectralLift() hands them back.
        return { processor.getTempoSpectralLiftPreference(), processor.getTempoSpectralLiftOctavePreference(),
                 processor.getTempoSpectralLiftWeightPreference() };
    }

    void setSpectralLift (const SpectralLift& l) override { processor.setTempoSpectralLiftPreference (l.on, l.octaves, l.weight); }

    TempoRange getPreferredTempoRange() const override
    {
        // Minimum first, then maximum, as in the setter below.
        return { processor.getTempoPreferredRangeMinBpmPreference(), processor.getTempoPreferredRangeMaxBpmPreference() };
    }

    void setPreferredTempoRange (const TempoRange& r) override { processor.setTempoPreferredRangePreference (r.minBpm, r.maxBpm); }

private:
    // The processor and the tap key are borrowed, not owned; both must outlive this object.
    TonlarkAudioProcessor& processor;
    TapKey& tapKey;
    std::function<void()> focus;
    std::function<void()> onLearningBegun;
};
