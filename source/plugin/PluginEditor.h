#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/ProcessorCardCommands.h"
#include "plugin/editor/host/HostCard.h"
#include "plugin/editor/shared/AudioDeviceNotice.h"
#include "plugin/editor/shared/layout/DesignCanvas.h"
#include "plugin/editor/shared/EditorHotZones.h"
#include "plugin/editor/shared/layout/EditorLayout.h"
#include "plugin/editor/shared/KeyboardNavigation.h"
#include "plugin/editor/shared/look/PaintedControlButtons.h"
#include "plugin/editor/tempo/TempoCard.h"
#include "plugin/editor/tuner/TunerCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The application's one window. The shell: the design canvas with the header
// band, the Options button and the three cards (input/host, tuner, tempo),
// the views and focus modes, the window size, and the 30 Hz refresh that
// hands each card its slice of the newest snapshot.
class TonlarkAudioProcessorEditor final : public juce::AudioProcessorEditor
    , public juce::TooltipClient
    , private juce::KeyListener
    , private juce::Timer
    , private juce::FocusChangeListener
{
public:
    using SectionId = TonlarkEditorLayout::SectionId;
    using EditorView = TonlarkEditorLayout::EditorView;
    using EditorDisplayMode = TonlarkEditorLayout::EditorDisplayMode;
    using ContentSize = TonlarkEditorLayout::ContentSize;

    explicit TonlarkAudioProcessorEditor (TonlarkAudioProcessor&);
    ~TonlarkAudioProcessorEditor() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // The controls Tab and Shift+Tab move through, in reading order: those
    // shown and enabled now.
    std::vector<juce::Component*> getKeyboardFocusOrder();

    // Every control of the window (shown or not).
    std::vector<juce::Component*> getAllControls() { return getKeyListenerChildren(); }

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
    bool isAlwaysOnTopEnabled() const noexcept { return processor.getAlwaysOnTopPreference(); }
    bool isMiniTransitionPending() const noexcept { return miniTransitionPending; }
    ContentSize getRequestedContentSize() const noexcept { return requestedContentSize; }

    // The Options menu (the Options button's action) and what its items do.
    void showOptionsMenu();
    void handleOptionsMenuResult (int result);

    // The painted parts that answer the mouse, for the current layout.
    EditorHotZones getHotZones() const;
    void performHotZoneAction (const EditorHotZones::Hit&);

    // The painted controls the keyboard reaches now, with their states.
    std::vector<EditorHotZones::KeyboardTarget> getKeyboardTargets() const;

    // The tap key.
    void beginQwertyTempoTapLearn();
    bool isTapKeyLearning() const noexcept { return tapKey.isLearning(); }
    bool isValidTempoTapKey (const juce::KeyPress& key) const noexcept { return TapKey::isValidTapKey (key.getKeyCode()); }
    bool isAssignedTempoTapKey (const juce::KeyPress& key) const noexcept;
    bool isEditingTextField() const noexcept;

    // Section toggles, reached from the cards' hot zones.
    void toggleCorrelationMeter();
    void toggleTunerAnalysisEnabled() { toggleSectionAnalysis (SectionId::pitch); }
    void toggleTempoAnalysisEnabled() { toggleSectionAnalysis (SectionId::tempo); }
    bool isCorrelationMeterVisible() const noexcept { return layout.correlationMeterVisible; }
    bool isTunerAnalysisEnabled() const noexcept { return processor.getTunerAnalysisEnabledPreference(); }
    bool isTempoAnalysisEnabled() const noexcept { return processor.getTempoAnalysisEnabledPreference(); }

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
    int getSectionExpansionMask() const noexcept { return layout.getSectionExpansionMask(); }
    void setSectionExpanded (SectionId, bool expanded);

    //==============================================================================
    // The tempo workflow, carried out by the tempo card.
    void registerTempoTapFromUi() { tempoCard.tap(); }
    void enterAutoAnalyzeMode() { tempoCard.startAnalyze(); }
    void enterLiveListenMode() { tempoCard.startLive(); }
    void resetTempoWorkflow() { tempoCard.reset(); }
    void setTempoTapSubdivision (int subdivision) { tempoCard.setSubdivision (subdivision); }

    const tonlark::AnalysisState& getLatestState() const noexcept { return latestState; }

    // Shows a given snapshot until the processor publishes a newer one
    // (previews of the window and rendering checks).
    void showAnalysisState (const tonlark::AnalysisState& state);

    // One refresh, as the timer runs it: pulls the newest snapshot and hands
    // the cards their slices. Says which cards changed what they show.
    struct RefreshResult
    {
        bool newSnapshot = false;
        bool hostChanged = false;
        bool tunerChanged = false;
        bool tempoChanged = false;
    };

    RefreshResult refreshFromProcessor();

    // The refresh runs only while the window can be seen: a host may hide a
    // closed window and keep the editor. While hidden, a slow look at the
    // window is all the timer does; shown again, the refresh starts at once.
    bool isRefreshRunning() const noexcept { return refreshRunning; }

    // Whose a key is that nothing in the window used, and how many went on
    // to the host's window.
    KeyboardNavigation::KeyOwner getKeyOwner (const juce::KeyPress&) const;
    int getKeysPassedToHost() const noexcept { return keysPassedToHost; }
    int getTimerRefreshCount() const noexcept { return timerRefreshCount; }
    static constexpr int refreshRateHz = 30;
    static constexpr int hiddenCheckIntervalMs = 250;

    // Controls by their text or name, anywhere in the window, and by card.
    juce::Component* findChildControl (const juce::String& text) const;
    std::vector<juce::Component*> getTunerControls() { return tunerCard.getDimmingControls(); }
    std::vector<juce::Component*> getTempoControls() { return tempoCard.getControls(); }

    const HostCard& getHostCard() const noexcept { return hostCard; }
    HostCard& getHostCard() noexcept { return hostCard; }
    const TunerCard& getTunerCard() const noexcept { return tunerCard; }
    TunerCard& getTunerCard() noexcept { return tunerCard; }
    const TempoCard& getTempoCard() const noexcept { return tempoCard; }
    TempoCard& getTempoCard() noexcept { return tempoCard; }
    const AudioDeviceNotice& getDeviceNotice() const noexcept { return deviceNotice; }

private:
    void timerCallback() override;
    bool isOnScreen() const;
    void updateRefreshRunning();

    // Any change of the keyboard focus moves the focus ring.
    void globalFocusChanged (juce::Component*) override { repaintFocusRing(); }

    // KeyListener: keys pressed while a child control has the focus. The tap
    // key first, then Space and Return press the focused control.
    bool keyPressed (const juce::KeyPress& key, juce::Component* focused) override;
    bool performKeyboardAction (const juce::KeyPress&, juce::Component* focused);
    void pressButton (juce::Button&);
    juce::Component* getFocusRingComponent() const;
    void repaintFocusRing();
    void returnFocusAfterClick();
    bool keyStateChanged (bool isKeyDown, juce::Component*) override { return keyStateChanged (isKeyDown); }
    bool handleTapKey (const juce::KeyPress&);
    void passKeyToHost (const juce::KeyPress&);
    void addTempoTapKeyListeners();
    void removeTempoTapKeyListeners();
    std::vector<juce::Component*> getKeyListenerChildren();

    TonlarkEditorLayout::DesignMapping getDesignMapping() const noexcept { return layout.getDesignMapping (getWidth(), getHeight()); }
    void loadLayoutPreferences();
    void applyContentSize (ContentSize);
    void applyResizeLimits();
    void updateScreenRoom();
    void keepWindowOnScreen();
    void fitToScreen();
    void layoutChanged();
    void refreshCards (const tonlark::AnalysisState* newSnapshot);
    void updatePaintedControls();
    void toggleSectionAnalysis (SectionId);
    void grabEditorFocus();

    //==============================================================================
    TonlarkAudioProcessor& processor;
    tonlark::AnalysisState latestState;
    TonlarkEditorLayout layout;

    TapKey tapKey;
    ProcessorTunerCommands tunerCommands;
    ProcessorTempoCommands tempoCommands;

    DesignCanvas canvas { layout };
    HostCard hostCard { layout };
    TunerCard tunerCard { layout, tunerCommands };
    TempoCard tempoCard { layout, tempoCommands };
    juce::TextButton optionsButton { "Options" };
    AudioDeviceNotice deviceNotice { layout };
    PaintedControlButtons paintedControls { canvas, [this] (const EditorHotZones::Hit& hit)
                                            { performHotZoneAction (hit); } };

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    ContentSize requestedContentSize;
    bool miniTransitionPending = false;
    bool initialFocusTaken = false;
    bool refreshRunning = false;
    int timerRefreshCount = 0;
    int keysPassedToHost = 0;
    juce::KeyPress lastKeyPassedToHost;
    juce::uint32 lastKeyPassedToHostMs = 0;
    static constexpr juce::uint32 keyEchoWindowMs = 30;
    juce::Rectangle<int> focusRingArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonlarkAudioProcessorEditor)
};
