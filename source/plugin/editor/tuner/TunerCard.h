#pragma once

#include "plugin/editor/shared/look/EditorStyle.h"
#include "plugin/editor/shared/look/IconButton.h"
#include "plugin/editor/shared/look/SectionCard.h"
#include "plugin/editor/tuner/TunerCardModel.h"

// What the tuner card may ask of the processor, and read from it.
class TunerCardCommands
{
public:
    virtual ~TunerCardCommands() = default;

    virtual bool isAnalysisEnabled() const = 0;
    virtual int getDisplayMode() const = 0;
    virtual void setDisplayMode (int mode) = 0;
    virtual bool isSecondaryViewEnabled() const = 0;
    virtual void setSecondaryViewEnabled (bool) = 0;
    virtual bool isMuteEnabled() const = 0;
    virtual void setMuteEnabled (bool) = 0;
    virtual float getReferencePitchHz() const = 0;
    virtual void setReferencePitchHz (float) = 0;

    // Hands the keyboard focus back to the editor after a click, so the tap
    // key keeps working.
    virtual void returnFocusToEditor() = 0;
};

// The tuner card: note, frequency and cents, and the header with the display
// mode, the secondary view, the mute, the reference pitch and the instrument.
class TunerCard final : public SectionCard
{
public:
    TunerCard (const TonlarkEditorLayout&, TunerCardCommands&);
    ~TunerCard() override;

    // Takes the card's slice of a new snapshot (or keeps the last one) at the
    // given time, reads its preferences, moves the guided tuner and the
    // tuning selector's slot on, and updates its controls and repaints where
    // what it shows has changed. Returns whether anything did.
    bool refresh (const tonlark::AnalysisState* newSnapshot, double nowSeconds);
    bool refresh (const tonlark::AnalysisState* newSnapshot) { return refresh (newSnapshot, lastTickSeconds); }

    const TunerCardModel& getModel() const noexcept { return model; }
    const GuidedTuner& getGuidedTuner() const noexcept { return tuner; }

    // The instrument and tuning, as the selectors choose them.
    void setInstrument (tonlark::TunerMode mode);
    void setTuning (int tuningId);

    // Reads the reference pitch typed into the field ("445", "445 Hz"),
    // clamps it to 430..450 Hz, stores it and starts the guided tuning over;
    // an empty or unreadable entry shows the pitch there was again.
    void commitReferencePitch (const juce::String& typed);

    // The model's input as the card sees it now.
    TunerCardModel::Input makeInput() const;

    // A click on a guided string's slot makes it the string being tuned.
    void selectGuidedString (int index);

    // The controls that dim with the tuner analysis (the mute does not).
    std::vector<juce::Component*> getDimmingControls();

    // The header's other controls: the mute and the tuning selector.
    std::vector<juce::Component*> getHeaderExtras() { return { &muteButton, &tuningSelector }; }

private:
    juce::String getSummaryText() const override { return model.summaryText; }
    void paintBody (juce::Graphics&) override;
    bool hasEnableToggle() const override { return true; }
    bool isAnalysisOn() const override { return commands.isAnalysisEnabled(); }

    void paintCollapsedSummary (juce::Graphics&, juce::Rectangle<int> panel) override;
    void paintStringSlots (juce::Graphics&);
    void paintNote (juce::Graphics&);

    void configureControls();
    void populateTuningSelector();
    void followReferencePitch();
    void applyModel();
    void placeControls() override { applyModel(); }
    void showReferencePitch();

    TunerCardCommands& commands;
    tonlark::PitchResult pitch;
    GuidedTuner tuner;
    float tuningSlotAlpha = 0.0f;
    double lastTickSeconds = -1.0;
    TunerCardModel model;

    juce::ComboBox displayModeSelector;
    juce::ComboBox instrumentSelector;
    juce::ComboBox tuningSelector;
    juce::TextEditor referencePitchEditor;
    IconButton referencePitchResetButton { juce::String::fromUTF8 ("\xe2\x86\xba"), TonlarkControlNames::referencePitchReset };
    juce::TextButton secondaryViewButton { "Mini Strobe" };
    juce::TextButton muteButton { "Mute" };
};
