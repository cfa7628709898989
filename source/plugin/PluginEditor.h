#pragma once

#include "plugin/EditorLayout.h"
#include "plugin/KorvaneLookAndFeel.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The application's one window: a custom-painted component that shows three
// cards (input/host, tuner, tempo) in a fixed design space, letter-boxed into
// the window, and hosts a small set of real child controls.
class TonlarkAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                          public juce::TooltipClient,
                                          private juce::KeyListener,
                                          private juce::Timer
{
public:
    using SectionId = TonlarkEditorLayout::SectionId;
    using EditorView = TonlarkEditorLayout::EditorView;
    using EditorDisplayMode = TonlarkEditorLayout::EditorDisplayMode;
    using ContentSize = TonlarkEditorLayout::ContentSize;

    explicit TonlarkAudioProcessorEditor (TonlarkAudioProcessor&);
    ~TonlarkAudioProcessorEditor() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    juce::String getTooltip() override;

    //==============================================================================
    // Views, focus modes and the window.
    EditorView getCurrentEditorView() const noexcept { return layout.getCurrentEditorView(); }
    void setCurrentEditorView (EditorView);
    void setCompactModeEnabled (bool);
    void setMiniModeEnabled (bool);
    void performDeferredMiniModeTransition (bool);
    EditorDisplayMode getEditorDisplayMode() const noexcept { return layout.displayMode; }
    void setEditorDisplayMode (EditorDisplayMode);
    bool isTunerDisplayMode() const noexcept { return layout.displayMode == EditorDisplayMode::tuner; }
    bool isTempoDisplayMode() const noexcept { return layout.displayMode == EditorDisplayMode::tempo; }
    void setUiScaleForCurrentMode (int percent);
    void toggleAlwaysOnTop();
    void applyAlwaysOnTopPreference();
    bool isAlwaysOnTopEnabled() const noexcept { return alwaysOnTop; }
    bool isMiniTransitionPending() const noexcept { return miniTransitionPending; }
    ContentSize getRequestedContentSize() const noexcept { return requestedContentSize; }

    void updateChildVisibilityForLayoutMode();
    void updateSectionEnablementStates();

    // Section toggles, reached from the cards' hot zones.
    void toggleCorrelationMeter();
    void toggleTunerAnalysisEnabled();
    void toggleTempoAnalysisEnabled();
    bool isCorrelationMeterVisible() const noexcept { return layout.correlationMeterVisible; }
    bool isTunerAnalysisEnabled() const noexcept { return tunerAnalysisEnabled; }
    bool isTempoAnalysisEnabled() const noexcept { return tempoAnalysisEnabled; }

    //==============================================================================
    // The design space.
    const TonlarkEditorLayout& getLayout() const noexcept { return layout; }
    bool isMiniLayout() const noexcept { return layout.isMiniLayout(); }
    int getCurrentDesignWidth() const noexcept { return layout.getCurrentDesignWidth(); }
    int getCurrentDesignHeight() const noexcept { return layout.getCurrentDesignHeight(); }
    int getUiScaleForMode (bool mini) const noexcept { return layout.getUiScaleForMode (mini); }
    ContentSize getScaledEditorContentSize (bool mini) const noexcept { return layout.getScaledEditorContentSize (mini); }
    float getDesignToLocalScale() const noexcept { return getDesignMapping().scale; }
    juce::AffineTransform getDesignToLocalTransform() const noexcept { return getDesignMapping().getTransform(); }
    juce::Rectangle<int> scaleBoundsToLocal (juce::Rectangle<int> design) const noexcept { return getDesignMapping().toLocal (design); }
    juce::Point<int> localPointToDesign (juce::Point<int> local) const noexcept { return getDesignMapping().toDesign (local); }
    bool isSectionShownInDisplayMode (SectionId id) const noexcept { return layout.isSectionShownInDisplayMode (id); }
    bool isSectionExpanded (SectionId id) const noexcept { return layout.isSectionExpanded (id); }
    bool isSectionBodyVisible (SectionId id) const noexcept { return layout.isSectionBodyVisible (id); }
    juce::Rectangle<int> getSectionPanelBounds (SectionId id) const noexcept { return layout.getSectionPanelBounds (id); }
    juce::Rectangle<int> getSectionHeaderBounds (SectionId id) const noexcept { return layout.getSectionHeaderBounds (id); }
    juce::Rectangle<int> getSectionEnableToggleBounds (SectionId id) const noexcept { return layout.getSectionEnableToggleBounds (id); }
    int getSectionExpansionMask() const noexcept { return layout.getSectionExpansionMask(); }
    void restoreSectionExpansionMask (int storedMask) noexcept { layout.restoreSectionExpansionMask (storedMask); }
    void setSectionExpanded (SectionId, bool expanded);

    //==============================================================================
    // Tempo workflow commands used by the buttons.
    void registerTempoTapFromUi();
    void enterAutoAnalyzeMode();
    void enterLiveListenMode();
    void resetTempoWorkflow();
    void setTempoTapSubdivision (int subdivision);

    const tonlark::AnalysisState& getLatestState() const noexcept { return latestState; }

    // Shows a given snapshot until the processor publishes a newer one
    // (previews of the window and rendering checks).
    void showAnalysisState (const tonlark::AnalysisState& state);

    // Children by role, for the layout pass and for tests.
    juce::Component* findChildControl (const juce::String& text) const;
    std::vector<juce::Component*> getTunerControls();
    std::vector<juce::Component*> getTempoControls();

private:
    // Design rectangles of the tuner card's header controls.
    struct TunerHeaderLayout
    {
        juce::Rectangle<int> displayMode, instrument, tuning, secondaryView, mute, referenceLabel, referenceEditor, referenceReset;
    };

    // KeyListener
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;

    void timerCallback() override;

    //==============================================================================
    TonlarkEditorLayout::DesignMapping getDesignMapping() const noexcept { return layout.getDesignMapping (getWidth(), getHeight()); }
    void applyContentSize (ContentSize);
    void applyResizeLimits();
    void configureChildControls();
    void applyLookAndColours();
    void addChildControls();
    void loadPreferences();
    void repaintDesignArea (juce::Rectangle<int> design);
    void repaintTempoDynamicContent (bool includeHistory);
    void placeChildControls();
    void grabEditorFocus();

    // Tuner card (EditorTunerCard.cpp)
    TunerHeaderLayout getTunerHeaderLayout() const noexcept;
    void layoutTunerHeaderControls();
    void updateTunerControlVisibility();
    void drawTunerCard (juce::Graphics&, const tonlark::PitchResult&) const;
    juce::String formatTunerSummaryText (const tonlark::PitchResult&) const;

    // Tempo card (EditorTempoCard.cpp)
    void layoutTempoControls();
    void updateTempoControlVisibility();
    void updateTempoTapSubdivisionButtons();
    void setTempoWorkflowToggles();
    bool hasUsablePreviewTempo() const noexcept;
    void drawTempoCard (juce::Graphics&, const tonlark::TempoResult& tap, const tonlark::AudioTempoDetectResult& audio) const;
    juce::String formatTempoSummaryText (const tonlark::TempoResult& tap, const tonlark::AudioTempoDetectResult& audio) const;
    juce::Rectangle<int> getTempoDisplayCardBounds() const noexcept;

    // Input/host card (EditorHostCard.cpp)
    void drawHostCard (juce::Graphics&, const tonlark::InputLevelResult&, const tonlark::HostTransportResult&) const;
    juce::String formatHostSummaryText (const tonlark::InputLevelResult&, const tonlark::HostTransportResult&) const;

    // The frame (EditorPaint.cpp)
    void drawHeaderBand (juce::Graphics&) const;
    void drawSectionHeader (juce::Graphics&, SectionId, juce::Colour collapsedColour, juce::Colour expandedColour) const;
    void drawSectionEnableToggle (juce::Graphics&, juce::Rectangle<int> pill, bool on, juce::Colour accent, juce::Colour muted) const;
    void drawCollapsedSectionSummary (juce::Graphics&, juce::Rectangle<int> card, SectionId, juce::Colour accent, juce::Colour muted,
                                      const tonlark::InputLevelResult&, const tonlark::PitchResult&,
                                      const tonlark::HostTransportResult&, const tonlark::TempoResult&,
                                      const juce::String& tempoStatusText) const;

    //==============================================================================
    TonlarkAudioProcessor& processor;
    tonlark::AnalysisState latestState;
    TonlarkEditorLayout layout;

    juce::ComboBox tunerDisplayModeSelector;
    juce::ComboBox tunerModeSelector;
    juce::ComboBox tuningSelector;
    juce::TextEditor referencePitchEditor;
    juce::TextButton referencePitchResetButton{juce::String::fromUTF8 ("\xe2\x86\xba")};
    juce::TextButton tunerSecondaryViewButton{"2nd"};
    juce::TextButton tempoTapButton{"Tap"};
    juce::TextButton tempoTapLearnButton{"Learn"};
    juce::TextButton tempoTapClearButton{"Clear"};
    juce::TextButton audioTempoDetectButton{"Analyze"};
    juce::TextButton liveListenButton{"Live"};
    juce::TextButton tempoPreviewButton{"Preview"};
    juce::TextButton tapTempoResetButton{"Reset"};
    juce::TextButton tempoFlashButton{"Flash"};
    juce::TextButton tempoLockButton{"Lock"};
    juce::TextButton tempoQuantizeButton{"Quant"};
    juce::TextButton tempoQuantizeResolutionButton{"1 BPM"};
    std::array<juce::TextButton, 3> tempoTapSubdivisionButtons;
    juce::TextButton tempoAlternateButton{"Alt"};
    juce::TextButton tempoSettingsButton{juce::String::fromUTF8 ("\xe2\x9a\x99")};
    juce::TextButton tempoLowCutButton{"Off"};
    juce::TextButton tempoHighCutButton{"Off"};
    juce::Slider tempoLowCutSlider;
    juce::Slider tempoHighCutSlider;
    juce::TextButton tempoSpectralLiftButton{"Off"};
    juce::ComboBox tempoSpectralLiftSelector;
    juce::TextButton tunerMuteButton{"Mute"};
    juce::TextButton optionsButton{"Options"};

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    ContentSize requestedContentSize;
    bool miniTransitionPending = false;
    bool alwaysOnTop = false;
    bool tunerAnalysisEnabled = true;
    bool tempoAnalysisEnabled = true;

    // Tuner card state.
    int tunerDisplayMode = 0;
    bool tunerSecondaryViewEnabled = true;
    float tuningSelectorSlotAlpha = 0.0f;

    // Tempo card state.
    int autoTempoMode = 1;
    bool autoAnalyzeMode = true;
    bool liveListenMode = false;
    bool tempoLockEnabled = false;
    float lockedTempoBpm = 0.0f;
    bool tapQuantizeEnabled = false;
    int tapQuantizeResolution = 0;
    int tapSubdivision = 0;
    bool tempoSettingsExpanded = false;
    double lastTapTimeSeconds = -1.0;
    float tempoFlashAlpha = 0.0f;

    double lastTickSeconds = -1.0;
    double frameDeltaSeconds = 1.0 / 30.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonlarkAudioProcessorEditor)
};
