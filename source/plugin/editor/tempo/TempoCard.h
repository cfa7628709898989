#pragma once

#include "plugin/editor/tempo/choices/AlternateButton.h"
#include "plugin/editor/tempo/DisplayedTempo.h"
#include "plugin/editor/shared/look/EditorStyle.h"
#include "plugin/editor/shared/look/IconButton.h"
#include "plugin/editor/shared/look/SectionCard.h"
#include "plugin/editor/tempo/SubdivisionButton.h"
#include "plugin/editor/tempo/choices/TempoAlternates.h"
#include "plugin/editor/tempo/readout/TempoBeatCount.h"
#include "plugin/editor/tempo/readout/TempoBeatMeter.h"
#include "plugin/editor/tempo/TempoCardModel.h"
#include "plugin/editor/tempo/readout/TempoFlashGrid.h"
#include "plugin/editor/tempo/choices/TempoHalfDouble.h"
#include "plugin/editor/tempo/TempoHistory.h"
#include "plugin/editor/tempo/choices/TempoRangeChoices.h"
#include "plugin/editor/tempo/TransportStartWatch.h"

#include <array>
#include <vector>

// What the tempo card may ask of the processor, and read from it.
class TempoCardCommands
{
public:
    virtual ~TempoCardCommands() = default;

    virtual bool isAnalysisEnabled() const = 0;
    virtual bool isFlashEnabled() const = 0;
    virtual void setFlashEnabled (bool) = 0;
    virtual bool isLockEnabled() const = 0;
    virtual float getLockedBpm() const = 0;
    virtual void setLock (bool enabled, float bpm) = 0;
    virtual bool isQuantizeEnabled() const = 0;
    virtual int getQuantizeResolution() const = 0;
    virtual void setQuantize (bool enabled, int resolution) = 0;
    virtual void startPreview (float bpm) = 0;
    virtual int getSubdivision() const = 0;
    virtual void setSubdivision (int) = 0;
    virtual int getTapKeyCode() const = 0; // 0 without a key
    virtual void clearTapKey() = 0; // also ends a learn
    virtual bool isLearningTapKey() const = 0;
    virtual void beginTapKeyLearning() = 0;
    virtual bool isPreviewPlaying() const = 0;
    virtual void stopPreview() = 0;
    virtual tonlark::TempoDetectorType getDetectorType() const = 0;

    // Where the tempo comes from now, as the processor runs it: taps when no
    // audio detection runs, else Analyze or Live.
    virtual TempoSource getSource() const = 0;

    // False where no host transport can ever play (the standalone
    // application): there Analyze listens as Live does.
    virtual bool canHostTransportPlay() const { return true; }

    // The tempo on show (0 for none), handed on to the MIDI clock sent out.
    virtual void showTempoToSyncOut (float) {}

    // Whether MIDI clock is going out now (the card's indicator).
    virtual bool isSyncOutSending() const { return false; }

    virtual void registerTap() = 0;
    virtual void resetTaps() = 0;
    virtual void startAnalyze() = 0;
    virtual void startLive() = 0;
    virtual void stopAudioDetection() = 0;
    virtual void resetAudioDetection() = 0;

    // Hands the keyboard focus back to the editor after a click, so the tap
    // key keeps working.
    virtual void returnFocusToEditor() = 0;

    // What the tempo detector listens to (the settings panel).
    struct AnalysisFilter
    {
        bool lowCutOn = false;
        float lowCutHz = 30.0f;
        bool highCutOn = false;
        float highCutHz = 10000.0f;
    };

    struct SpectralLift
    {
        bool on = false;
        int octaves = 1;
        float weight = 0.0f;
    };

    virtual AnalysisFilter getAnalysisFilter() const = 0;
    virtual void setAnalysisFilter (const AnalysisFilter&) = 0;
    virtual SpectralLift getSpectralLift() const = 0;
    virtual void setSpectralLift (const SpectralLift&) = 0;

    // The band the tempo from the audio is read in, whole BPM; 0 and 0 leave
    // the choice to the detector.
    struct TempoRange
    {
        int minBpm = 0;
        int maxBpm = 0;
    };

    virtual TempoRange getPreferredTempoRange() const = 0;
    virtual void setPreferredTempoRange (const TempoRange&) = 0;
};

// The tempo card: the tempo from the audio with its status, the tap tempo,
// and the tap, Analyze, Live and Reset workflow.
class TempoCard final : public SectionCard
{
public:
    TempoCard (const TonlarkEditorLayout&, TempoCardCommands&);
    ~TempoCard() override;

    // Once per timer tick, with the newest snapshot when there is one:
    // follows the host transport (a start switches to Analyze), smooths the
    // confidence, adds beat bars, runs the flash grid, and repaints what
    // changed. Says whether anything did.
    bool refresh (const tonlark::AnalysisState* newSnapshot);

    // The workflow.
    void tap();
    void startAnalyze();
    void startLive();
    void reset();
    void setSubdivision (int subdivision);

    TempoSource getSource() const { return commands.getSource(); }
    const TempoCardModel& getModel() const noexcept { return model; }

    std::vector<juce::Component*> getControls();

    // The model's input as the card sees it now (times in seconds).
    TempoCardModel::Input makeInput() const;
    TempoCardModel::Input makeInput (double nowSeconds) const;

    const TempoBeatMeter& getBeatMeter() const noexcept { return beatMeter; }
    const TempoBeatCount& getBeatCount() const noexcept { return beatCount; }
    const TempoFlashGrid& getFlashGrid() const noexcept { return flashGrid; }
    const TempoAlternates& getAlternates() const noexcept { return alternates; }
    const TempoHalfDouble& getHalfDouble() const noexcept { return halfDouble; }
    const TempoHistory& getHistory() const noexcept { return history; }

    // The Alt button: the detector's tempo, its first alternate, its second.
    void cycleAlternate();

    // A click on the Half or Double choice: halves or doubles the detector's
    // tempo (or the locked one).
    void adoptSuggestion (TempoSuggestion);

    // The cog: the analysis settings panel in place of the statistics. A
    // change of focus mode closes it.
    void toggleSettings();
    void closeSettings();
    bool isSettingsOpen() const noexcept { return settingsExpanded; }

    // The Learn button's menu: learn a key, or clear the one assigned.
    void showLearnMenu();

    // The tempo the card shows: a lock, else the active source's tempo as
    // presented (taps divided by the subdivision, quantised if asked).
    float getDisplayedTempoBpm() const;
    void setLockEnabled (bool enable);
    void setQuantizeEnabled (bool enable);
    void setQuantizeResolution (int resolution);
    void startPreview();

    // The displayed tempo, two decimals and no unit, to the clipboard;
    // nothing without a tempo.
    void copyDisplayedTempoToClipboard();
    void setCopyHovered (bool hovered);

private:
    using Control = TempoCardModel::Control;

    juce::String getSummaryText() const override { return model.summaryText; }
    void paintBody (juce::Graphics&) override;
    void paintOverSurface (juce::Graphics&) override;
    void paintCollapsedSummary (juce::Graphics&, juce::Rectangle<int> panel) override;
    bool hasEnableToggle() const override { return true; }
    bool isAnalysisOn() const override { return commands.isAnalysisEnabled(); }

    void configureControls();
    void describeControls();
    DisplayedTempo::Settings getDisplaySettings() const;
    const tonlark::TempoResult& getActiveResult() const noexcept;
    void showQuantizeResolutionMenu();
    void followSnapshot (const tonlark::AnalysisState&);
    void enterAudioWorkflow (TempoSource);
    void applyAnalysisFilter (bool flipLowCut, bool flipHighCut);
    void applySpectralLift (bool flip);
    void applyTempoRange();
    void loadTempoRangeChoices();
    void loadSettingsControls();
    void applyAlternateLook();
    std::vector<float> getHistoryValues (double now) const;
    bool isFlashing() const { return commands.isFlashEnabled() && hostPlaying; }
    void applyModel();
    void placeControls() override
    {
        applyModel();
        placeSyncIndicator();
    }
    void placeSyncIndicator();
    juce::Component& getComponent (Control);

    TempoCardCommands& commands;
    tonlark::TempoResult tapTempo;
    tonlark::AudioTempoDetectResult audioTempo;
    double copiedAtSeconds = -1.0;
    double lastTapSeconds = -1.0;
    bool copyHovered = false;
    bool hostPlaying = false;
    bool flashWasEnabled = false;
    float lastBaseTempoBpm = 0.0f; // the newest tempo, kept for a preview after it is gone
    float displayedConfidence = 0.0f;
    TempoBeatMeter beatMeter;
    TempoBeatCount beatCount;
    TempoFlashGrid flashGrid;
    TransportStartWatch transportStartWatch;
    TempoAlternates alternates;
    TempoHalfDouble halfDouble;
    TempoHistory history;
    bool settingsExpanded = false;
    TempoCardModel model;

    juce::TextButton tapButton { "Tap" };
    juce::TextButton learnButton { "Learn" };
    juce::TextButton clearKeyButton { "Clear" };
    juce::TextButton analyzeButton { "Analyze" };
    juce::TextButton liveButton { "Live" };
    juce::TextButton previewButton { "Preview" };
    juce::TextButton resetButton { "Reset" };
    juce::TextButton flashButton { "Flash" };
    juce::TextButton lockButton { "Lock" };
    juce::TextButton quantizeButton { "Quant" };
    juce::TextButton quantizeResolutionButton { "1 BPM" };
    std::array<SubdivisionButton, 3> subdivisionButtons;
    AlternateButton alternateButton;
    IconButton settingsButton { juce::String::fromUTF8 ("\xe2\x9a\x99"), TonlarkControlNames::settingsCog };
    juce::Label syncIndicator { "syncOutIndicator", "CLOCK OUT" };
    bool syncIndicatorShown = false;
    juce::TextButton lowCutButton { "Off" };
    juce::TextButton highCutButton { "Off" };
    juce::Slider lowCutSlider;
    juce::Slider highCutSlider;
    juce::TextButton spectralLiftButton { "Off" };
    juce::ComboBox spectralLiftSelector;
    juce::ComboBox tempoRangeSelector;
    std::vector<TempoRangeChoices::Choice> tempoRangeChoices; // what tempoRangeSelector lists
};
