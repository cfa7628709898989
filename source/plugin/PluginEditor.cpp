#include "plugin/PluginEditor.h"

namespace
{
constexpr int tooltipDelayMs = 600;
constexpr float disabledSectionAlpha = 0.42f;

void setShown (juce::Component& c, bool shown)
{
    c.setVisible (shown);
    c.setEnabled (shown);
}
} // namespace

//==============================================================================
TonlarkAudioProcessorEditor::TonlarkAudioProcessorEditor (TonlarkAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
{
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
    latestState.setAnalysisMode (processor.getAnalysisMode());

    loadPreferences();
    configureChildControls();
    applyLookAndColours();

    tempoTapButton.setToggleState (false, juce::dontSendNotification);
    audioTempoDetectButton.setToggleState (true, juce::dontSendNotification);
    liveListenButton.setToggleState (false, juce::dontSendNotification);
    tempoFlashButton.setToggleState (processor.getTempoFlashEnabledPreference(), juce::dontSendNotification);
    tempoLockButton.setToggleState (tempoLockEnabled, juce::dontSendNotification);
    tempoLockButton.setButtonText ("Lock");
    updateTempoTapSubdivisionButtons();
    tempoQuantizeButton.setToggleState (tapQuantizeEnabled, juce::dontSendNotification);
    tunerSecondaryViewButton.setToggleState (tunerSecondaryViewEnabled, juce::dontSendNotification);
    tunerSecondaryViewButton.setButtonText (tunerDisplayMode == 1 ? "Mini Needle" : "Mini Strobe");
    tunerMuteButton.setToggleState (processor.getTunerMuteEnabled(), juce::dontSendNotification);
    updateSectionEnablementStates();

    addChildControls();
    processor.startAudioTempoDetect();

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setResizable (false, false);

    requestedContentSize = layout.getCurrentContentSize();
    setSize (requestedContentSize.width, requestedContentSize.height);
    updateChildVisibilityForLayoutMode();

    applyAlwaysOnTopPreference();
    startTimerHz (30);
}

TonlarkAudioProcessorEditor::~TonlarkAudioProcessorEditor()
{
    stopTimer();
    removeKeyListener (this);
    tooltipWindow.reset();
}

void TonlarkAudioProcessorEditor::loadPreferences()
{
    layout.compactModeEnabled = processor.getCompactModePreference();
    layout.miniLayout = processor.getMiniModePreference() ? 1 : 0;
    layout.displayMode = static_cast<EditorDisplayMode> (TonlarkEditorLayout::clampDisplayMode (processor.getEditorDisplayModePreference()));
    alwaysOnTop = processor.getAlwaysOnTopPreference();
    layout.correlationMeterVisible = processor.getCorrelationMeterPreference();

    tempoLockEnabled = processor.getTempoLockPreference();
    lockedTempoBpm = tempoLockEnabled ? processor.getTempoLockedBpmPreference() : 0.0f;
    tapQuantizeEnabled = processor.getTempoTapQuantizePreference();
    tapQuantizeResolution = processor.getTempoTapQuantizeResolutionPreference();
    tapSubdivision = juce::jlimit (0, 2, processor.getTempoTapSubdivisionPreference());

    layout.restoreSectionExpansionMask (processor.getSectionExpansionPreference());

    tunerDisplayMode = processor.getTunerDisplayModePreference() == 1 ? 1 : 0;
    tunerSecondaryViewEnabled = processor.getTunerSecondaryViewPreference();
    tunerAnalysisEnabled = processor.getTunerAnalysisEnabledPreference();
    tempoAnalysisEnabled = processor.getTempoAnalysisEnabledPreference();
    layout.uiScalePercent[0] = processor.getEditorUiScalePreference (false);
    layout.uiScalePercent[1] = processor.getEditorUiScalePreference (true);
}

void TonlarkAudioProcessorEditor::configureChildControls()
{
    for (auto* button : {&referencePitchResetButton, &tunerSecondaryViewButton, &tempoTapButton, &tempoTapLearnButton,
                         &tempoTapClearButton, &audioTempoDetectButton, &liveListenButton, &tempoPreviewButton,
                         &tapTempoResetButton, &tempoFlashButton, &tempoLockButton, &tempoQuantizeButton,
                         &tempoQuantizeResolutionButton, &tempoTapSubdivisionButtons[0], &tempoTapSubdivisionButtons[1],
                         &tempoTapSubdivisionButtons[2], &tempoAlternateButton, &tempoSettingsButton, &tempoLowCutButton,
                         &tempoHighCutButton, &tempoSpectralLiftButton, &tunerMuteButton, &optionsButton})
    {
        button->setWantsKeyboardFocus (false);
        button->setClickingTogglesState (button == &tempoFlashButton);
    }

    tempoLowCutSlider.setWantsKeyboardFocus (false);
    tempoHighCutSlider.setWantsKeyboardFocus (false);

    // Tuner header.
    tunerDisplayModeSelector.addItem ("Needle", 1);
    tunerDisplayModeSelector.addItem ("Strobe", 2);
    tunerDisplayModeSelector.setSelectedId (tunerDisplayMode == 1 ? 2 : 1, juce::dontSendNotification);
    tunerDisplayModeSelector.setTooltip ("Choose the primary tuner display");
    tunerDisplayModeSelector.onChange = [this]
    {
        tunerDisplayMode = tunerDisplayModeSelector.getSelectedId() == 2 ? 1 : 0;
        processor.setTunerDisplayModePreference (tunerDisplayMode);
        tunerSecondaryViewButton.setButtonText (tunerDisplayMode == 1 ? "Mini Needle" : "Mini Strobe");
        repaintDesignArea (getSectionPanelBounds (SectionId::pitch));
    };

    // The instrument catalogue fills this selector once it is available; until
    // then the tuner is chromatic.
    tunerModeSelector.addItem ("Chromatic", 1);
    tunerModeSelector.setSelectedId (1, juce::dontSendNotification);
    tunerModeSelector.setTooltip ("Choose chromatic or instrument-guided tuning");
    tuningSelector.setEnabled (false);

    referencePitchEditor.setText (juce::String (processor.getReferencePitchHz(), 1) + " Hz", false);
    referencePitchEditor.setTextToShowWhenEmpty ("440.0 Hz", juce::Colours::white.withAlpha (0.36f));
    referencePitchEditor.setInputRestrictions (0, "0123456789. Hz");
    referencePitchEditor.setSelectAllWhenFocused (true);
    referencePitchEditor.setJustification (juce::Justification::centredLeft);
    referencePitchEditor.setBorder (juce::BorderSize<int> (0));
    referencePitchEditor.setIndents (0, 0);
    referencePitchEditor.setTooltip ("Set the reference pitch for A, from 430 to 450 Hz");

    const auto commitReferencePitch = [this]
    {
        const auto typed = referencePitchEditor.getText().trim().upToFirstOccurrenceOf ("Hz", false, true).trim();
        processor.setReferencePitchHz (juce::jlimit (430.0f, 450.0f, typed.getFloatValue()));
        referencePitchEditor.setText (juce::String (processor.getReferencePitchHz(), 1) + " Hz", false);
        repaint();
    };
    referencePitchEditor.onReturnKey = commitReferencePitch;
    referencePitchEditor.onFocusLost = commitReferencePitch;

    referencePitchResetButton.setName (TonlarkControlNames::referencePitchReset);
    referencePitchResetButton.setTooltip ("Reset reference pitch to A = 440 Hz");
    referencePitchResetButton.onClick = [this]
    {
        processor.setReferencePitchHz (440.0f);
        referencePitchEditor.setText (juce::String (processor.getReferencePitchHz(), 1) + " Hz", false);
        repaint();
    };

    tunerSecondaryViewButton.onClick = [this]
    {
        grabEditorFocus();
        tunerSecondaryViewEnabled = !tunerSecondaryViewEnabled;
        processor.setTunerSecondaryViewPreference (tunerSecondaryViewEnabled);
        tunerSecondaryViewButton.setToggleState (tunerSecondaryViewEnabled, juce::dontSendNotification);
        repaintDesignArea (getSectionPanelBounds (SectionId::pitch));
    };

    // Tempo card.
    tempoTapButton.setTooltip ("Tap to set tempo manually");
    tempoTapButton.onClick = [this]
    { grabEditorFocus(); registerTempoTapFromUi(); };
    tempoTapLearnButton.setTooltip ("Assign a QWERTY key for Tap Tempo");
    tempoTapClearButton.onClick = [this]
    {
        processor.clearTempoTapAssignment();
        grabEditorFocus();
        resized();
    };
    audioTempoDetectButton.setTooltip ("Analyze tempo from DAW playback");
    audioTempoDetectButton.onClick = [this]
    { grabEditorFocus(); enterAutoAnalyzeMode(); };
    liveListenButton.setTooltip ("Continuously analyze incoming audio");
    liveListenButton.onClick = [this]
    {
        grabEditorFocus();

        if (liveListenMode)
            enterAutoAnalyzeMode();
        else
            enterLiveListenMode();
    };
    tempoPreviewButton.setTooltip ("Audition four quarter-note clicks at the displayed tempo");
    tapTempoResetButton.setTooltip ("Clear the current tempo result and start over");
    tapTempoResetButton.onClick = [this]
    { grabEditorFocus(); resetTempoWorkflow(); };
    tempoFlashButton.setTooltip ("Flash the Tempo card on each quarter-note beat");
    tempoFlashButton.onClick = [this]
    {
        grabEditorFocus();
        processor.setTempoFlashEnabledPreference (tempoFlashButton.getToggleState());
        repaint();
    };
    tempoLockButton.setTooltip ("Freeze the displayed BPM while analysis continues");
    tempoQuantizeButton.setTooltip ("Quantize Tap Tempo to a selected BPM resolution");

    static const char* const subdivisionTexts[]{"1/4", "1/8", "1/16"};
    static const char* const subdivisionTooltips[]{"Taps represent quarter notes", "Taps represent eighth notes",
                                                   "Taps represent sixteenth notes"};

    for (int i = 0; i < 3; ++i)
    {
        auto& button = tempoTapSubdivisionButtons[(size_t) i];
        button.setButtonText (subdivisionTexts[i]);
        button.setName (TonlarkControlNames::tapSubdivision);
        button.setTooltip (subdivisionTooltips[i]);
        button.onClick = [this, i]
        { setTempoTapSubdivision (i); };
    }

    tempoAlternateButton.setName (TonlarkControlNames::tempoAlternate);
    tempoAlternateButton.getProperties().set (TonlarkControlNames::tempoAlternateState, 0);
    tempoAlternateButton.setTooltip ("Cycle through alternate high-confidence tempo candidates");
    tempoSettingsButton.setName (TonlarkControlNames::settingsCog);
    tempoSettingsButton.setTooltip ("Tempo analysis settings");

    // Tempo analysis settings panel.
    tempoLowCutButton.setTooltip ("Enable or disable the tempo-analysis low-cut filter");
    tempoHighCutButton.setTooltip ("Enable or disable the tempo-analysis high-cut filter");
    tempoLowCutButton.setToggleState (processor.getTempoAnalysisLowCutEnabledPreference(), juce::dontSendNotification);
    tempoHighCutButton.setToggleState (processor.getTempoAnalysisHighCutEnabledPreference(), juce::dontSendNotification);
    tempoLowCutButton.setButtonText (tempoLowCutButton.getToggleState() ? "On" : "Off");
    tempoHighCutButton.setButtonText (tempoHighCutButton.getToggleState() ? "On" : "Off");

    const auto setUpSlider = [] (juce::Slider& slider, double low, double high, double step, int textBoxWidth)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (low, high, step);
        slider.setTextValueSuffix (" Hz");
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 18);
    };
    setUpSlider (tempoLowCutSlider, 20.0, 200.0, 1.0, 58);
    setUpSlider (tempoHighCutSlider, 2000.0, 20000.0, 100.0, 68);
    tempoLowCutSlider.setValue (processor.getTempoAnalysisLowCutHzPreference(), juce::dontSendNotification);
    tempoHighCutSlider.setValue (processor.getTempoAnalysisHighCutHzPreference(), juce::dontSendNotification);

    tempoSpectralLiftButton.setTooltip ("Enable or disable analysis-only pitch shifting");
    tempoSpectralLiftButton.setToggleState (processor.getTempoSpectralLiftPreference(), juce::dontSendNotification);
    tempoSpectralLiftButton.setButtonText (tempoSpectralLiftButton.getToggleState() ? "On" : "Off");
    tempoSpectralLiftSelector.addItem ("+1 Octave", 1);
    tempoSpectralLiftSelector.addItem ("+2 Octaves", 2);
    tempoSpectralLiftSelector.setSelectedId (processor.getTempoSpectralLiftOctavePreference() == 1 ? 1 : 2, juce::dontSendNotification);
    tempoSpectralLiftSelector.setTooltip ("Choose the analysis pitch-shift amount");

    tunerMuteButton.onClick = [this]
    {
        grabEditorFocus();
        processor.setTunerMuteEnabled (!processor.getTunerMuteEnabled());
        tunerMuteButton.setToggleState (processor.getTunerMuteEnabled(), juce::dontSendNotification);
    };
}

void TonlarkAudioProcessorEditor::applyLookAndColours()
{
    using namespace TonlarkPalette;
    auto& korvane = getKorvaneLookAndFeel();

    for (auto* button : {&referencePitchResetButton, &tunerSecondaryViewButton, &tempoTapButton, &tempoTapLearnButton,
                         &tempoTapClearButton, &audioTempoDetectButton, &liveListenButton, &tempoPreviewButton,
                         &tapTempoResetButton, &tempoFlashButton, &tempoLockButton, &tempoQuantizeButton,
                         &tempoQuantizeResolutionButton, &tempoTapSubdivisionButtons[0], &tempoTapSubdivisionButtons[1],
                         &tempoTapSubdivisionButtons[2], &tempoAlternateButton, &tempoSettingsButton, &tempoLowCutButton,
                         &tempoHighCutButton, &tempoSpectralLiftButton, &tunerMuteButton, &optionsButton})
    {
        button->setLookAndFeel (&korvane);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.82f));
    }

    for (auto* box : {&tunerDisplayModeSelector, &tunerModeSelector, &tuningSelector, &tempoSpectralLiftSelector})
        box->setLookAndFeel (&korvane);

    referencePitchEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha (0.84f));
    referencePitchEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    referencePitchEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    referencePitchEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    referencePitchEditor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha (0.22f));
    referencePitchEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    referencePitchEditor.setTextToShowWhenEmpty ("440.0 Hz", juce::Colours::white.withAlpha (0.36f));
    referencePitchEditor.applyColourToAllText (juce::Colours::white.withAlpha (0.84f));

    for (auto* slider : {&tempoLowCutSlider, &tempoHighCutSlider})
    {
        slider->setColour (juce::Slider::trackColourId, accentColour.withAlpha (0.62f));
        slider->setColour (juce::Slider::backgroundColourId, controlTrackColour);
        slider->setColour (juce::Slider::thumbColourId, accentColour);
        slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white.withAlpha (0.78f));
        slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }

    tooltipWindow->setColour (juce::TooltipWindow::backgroundColourId, tooltipBackgroundColour.withAlpha (0.96f));
    tooltipWindow->setColour (juce::TooltipWindow::textColourId, juce::Colours::white.withAlpha (0.88f));
    tooltipWindow->setColour (juce::TooltipWindow::outlineColourId, accentColour.withAlpha (0.3f));
}

void TonlarkAudioProcessorEditor::addChildControls()
{
    for (auto* c : std::initializer_list<juce::Component*>{
             &tunerDisplayModeSelector, &tunerModeSelector, &tuningSelector, &referencePitchEditor,
             &referencePitchResetButton, &tunerSecondaryViewButton,
             &tempoTapButton, &tempoTapLearnButton, &tempoTapClearButton, &audioTempoDetectButton, &liveListenButton,
             &tempoPreviewButton, &tempoSettingsButton, &tempoAlternateButton, &tapTempoResetButton, &tempoFlashButton,
             &tempoLockButton, &tempoQuantizeButton, &tempoQuantizeResolutionButton, &tempoTapSubdivisionButtons[0],
             &tempoTapSubdivisionButtons[1], &tempoTapSubdivisionButtons[2], &tempoLowCutButton, &tempoLowCutSlider,
             &tempoHighCutButton, &tempoHighCutSlider, &tempoSpectralLiftButton, &tempoSpectralLiftSelector,
             &tunerMuteButton, &optionsButton})
        addAndMakeVisible (c);
}

std::vector<juce::Component*> TonlarkAudioProcessorEditor::getTunerControls()
{
    return {&tunerDisplayModeSelector, &tunerModeSelector, &referencePitchEditor, &referencePitchResetButton, &tunerSecondaryViewButton};
}

std::vector<juce::Component*> TonlarkAudioProcessorEditor::getTempoControls()
{
    return {&tempoTapButton, &tempoTapLearnButton, &tempoTapClearButton, &audioTempoDetectButton, &liveListenButton,
            &tempoPreviewButton, &tapTempoResetButton, &tempoFlashButton, &tempoLockButton, &tempoQuantizeButton,
            &tempoQuantizeResolutionButton, &tempoAlternateButton, &tempoSettingsButton, &tempoLowCutButton,
            &tempoHighCutButton, &tempoSpectralLiftButton, &tempoLowCutSlider, &tempoHighCutSlider, &tempoSpectralLiftSelector};
}

juce::Component* TonlarkAudioProcessorEditor::findChildControl (const juce::String& text) const
{
    for (auto* child : getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == text)
                return child;

        if (child->getName() == text)
            return child;
    }

    return nullptr;
}

//==============================================================================
void TonlarkAudioProcessorEditor::grabEditorFocus()
{
    if (isShowing())
        grabKeyboardFocus();
}

void TonlarkAudioProcessorEditor::applyContentSize (ContentSize size)
{
    requestedContentSize = size;

    if (getWidth() != size.width || getHeight() != size.height)
        setSize (size.width, size.height);
}

void TonlarkAudioProcessorEditor::applyResizeLimits()
{
    const auto minimum = TonlarkEditorLayout::getMinimumContentSize (layout.isMiniLayout(), layout.compactModeEnabled);
    setResizeLimits (minimum.width, minimum.height, TonlarkEditorLayout::maximumContentWidth, TonlarkEditorLayout::maximumContentHeight);
}

void TonlarkAudioProcessorEditor::setCurrentEditorView (EditorView view)
{
    switch (view)
    {
        case EditorView::mini:
            if (layout.compactModeEnabled)
                setCompactModeEnabled (false);

            setMiniModeEnabled (true);
            break;

        case EditorView::compact:
            if (layout.isMiniLayout())
                performDeferredMiniModeTransition (false);

            setCompactModeEnabled (true);
            break;

        case EditorView::defaultView:
            if (layout.isMiniLayout())
                performDeferredMiniModeTransition (false);

            setCompactModeEnabled (false);
            break;
    }
}

void TonlarkAudioProcessorEditor::setCompactModeEnabled (bool shouldBeCompact)
{
    if (layout.compactModeEnabled == shouldBeCompact)
        return;

    layout.compactModeEnabled = shouldBeCompact;
    processor.setCompactModePreference (shouldBeCompact);
    setResizeLimits (450, shouldBeCompact ? 350 : 432, TonlarkEditorLayout::maximumContentWidth, TonlarkEditorLayout::maximumContentHeight);
    applyContentSize (layout.getScaledEditorContentSize (false));
    repaint();
}

void TonlarkAudioProcessorEditor::setMiniModeEnabled (bool shouldBeMini)
{
    juce::Component::SafePointer<TonlarkAudioProcessorEditor> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, shouldBeMini]
                                     {
        if (safeThis != nullptr)
            safeThis->performDeferredMiniModeTransition (shouldBeMini); });
}

void TonlarkAudioProcessorEditor::performDeferredMiniModeTransition (bool shouldBeMini)
{
    if (layout.isMiniLayout() == shouldBeMini)
        return;

    layout.miniLayout = shouldBeMini ? 1 : 0;
    processor.setMiniModePreference (shouldBeMini);
    applyResizeLimits();

    requestedContentSize = layout.getCurrentContentSize();
    miniTransitionPending = true;

    if (getWidth() == requestedContentSize.width && getHeight() == requestedContentSize.height)
    {
        miniTransitionPending = false;
        updateChildVisibilityForLayoutMode();
    }
    else
    {
        setSize (requestedContentSize.width, requestedContentSize.height);
    }

    repaint();

    // The window may have been recreated around us; keep the tap key working.
    juce::Component::SafePointer<TonlarkAudioProcessorEditor> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
                                     {
        if (safeThis != nullptr && safeThis->processor.getTempoTapAssignment().type == TempoTapAssignment::qwertyKey)
            safeThis->grabEditorFocus(); });
}

void TonlarkAudioProcessorEditor::setEditorDisplayMode (EditorDisplayMode mode)
{
    if (layout.displayMode == mode)
        return;

    layout.displayMode = mode;
    processor.setEditorDisplayModePreference (static_cast<int> (mode));
    tempoSettingsExpanded = false;
    applyContentSize (layout.getCurrentContentSize());
    updateChildVisibilityForLayoutMode();
    resized();
    repaint();
}

void TonlarkAudioProcessorEditor::setUiScaleForCurrentMode (int percent)
{
    const auto mini = layout.isMiniLayout();

    if (!TonlarkEditorLayout::isUiScalePreset (percent) || layout.uiScalePercent[mini ? 1 : 0] == percent)
        return;

    layout.uiScalePercent[mini ? 1 : 0] = percent;
    processor.setEditorUiScalePreference (mini, percent);
    requestedContentSize = layout.getCurrentContentSize();
    miniTransitionPending = false;
    applyContentSize (requestedContentSize);
    repaint();
}

void TonlarkAudioProcessorEditor::toggleAlwaysOnTop()
{
    alwaysOnTop = !alwaysOnTop;
    processor.setAlwaysOnTopPreference (alwaysOnTop);
    applyAlwaysOnTopPreference();
    repaint();
}

void TonlarkAudioProcessorEditor::applyAlwaysOnTopPreference()
{
    if (auto* topLevel = getTopLevelComponent())
        topLevel->setAlwaysOnTop (alwaysOnTop);

    if (auto* peer = getPeer())
        peer->setAlwaysOnTop (alwaysOnTop);
}

void TonlarkAudioProcessorEditor::setSectionExpanded (SectionId id, bool expanded)
{
    layout.setSectionExpandedBit (id, expanded);
    processor.setSectionExpansionPreference (layout.getSectionExpansionMask());
    applyContentSize (layout.getCurrentContentSize());
    resized();
    repaint();
}

//==============================================================================
void TonlarkAudioProcessorEditor::toggleCorrelationMeter()
{
    layout.correlationMeterVisible = !layout.correlationMeterVisible;
    processor.setCorrelationMeterPreference (layout.correlationMeterVisible);

    // The window keeps its size; the new design height is fitted into it, so
    // the controls follow the new mapping at once.
    resized();
    repaint();
}

void TonlarkAudioProcessorEditor::toggleTunerAnalysisEnabled()
{
    grabEditorFocus();
    tunerAnalysisEnabled = !tunerAnalysisEnabled;
    processor.setTunerAnalysisEnabledPreference (tunerAnalysisEnabled);
    updateSectionEnablementStates();
    repaintDesignArea (getSectionPanelBounds (SectionId::pitch));
}

void TonlarkAudioProcessorEditor::toggleTempoAnalysisEnabled()
{
    grabEditorFocus();
    tempoAnalysisEnabled = !tempoAnalysisEnabled;
    processor.setTempoAnalysisEnabledPreference (tempoAnalysisEnabled);
    updateSectionEnablementStates();
    repaintDesignArea (getSectionPanelBounds (SectionId::tempo));
}

void TonlarkAudioProcessorEditor::updateChildVisibilityForLayoutMode()
{
    updateTunerControlVisibility();
    updateTempoControlVisibility();
    setShown (optionsButton, true);
    updateSectionEnablementStates();
}

void TonlarkAudioProcessorEditor::updateSectionEnablementStates()
{
    const auto tunerAlpha = tunerAnalysisEnabled ? 1.0f : disabledSectionAlpha;
    const auto tempoAlpha = tempoAnalysisEnabled ? 1.0f : disabledSectionAlpha;

    for (auto* c : getTunerControls())
        c->setAlpha (tunerAlpha);

    tuningSelector.setAlpha (tunerAlpha * tuningSelectorSlotAlpha);

    for (auto* c : getTempoControls())
        c->setAlpha (tempoAlpha);

    tunerMuteButton.setAlpha (1.0f);
    optionsButton.setAlpha (1.0f);
}

//==============================================================================
void TonlarkAudioProcessorEditor::resized()
{
    updateChildVisibilityForLayoutMode();
    placeChildControls();
    miniTransitionPending = false;
}

void TonlarkAudioProcessorEditor::placeChildControls()
{
    layoutTunerHeaderControls();
    layoutTempoControls();
    optionsButton.setBounds (scaleBoundsToLocal (layout.getOptionsButtonBounds()));

    // A control without a place in this layout stays hidden.
    for (auto* child : getChildren())
        if (child->getBounds().isEmpty())
            setShown (*child, false);
}

void TonlarkAudioProcessorEditor::repaintDesignArea (juce::Rectangle<int> design)
{
    if (!design.isEmpty())
        repaint (scaleBoundsToLocal (design).expanded (1));
}

void TonlarkAudioProcessorEditor::repaintTempoDynamicContent (bool includeHistory)
{
    if (includeHistory)
        repaintDesignArea (getSectionPanelBounds (SectionId::tempo));
    else
        repaintDesignArea (getTempoDisplayCardBounds());
}

void TonlarkAudioProcessorEditor::showAnalysisState (const tonlark::AnalysisState& state)
{
    latestState = state;
    updateTempoControlVisibility();
    placeChildControls();
    repaint();
}

//==============================================================================
void TonlarkAudioProcessorEditor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    frameDeltaSeconds = lastTickSeconds >= 0.0 ? juce::jlimit (0.0, 0.2, now - lastTickSeconds) : 1.0 / 30.0;
    lastTickSeconds = now;

    const auto flashAlphaBefore = tempoFlashAlpha;
    const auto newSnapshot = processor.pullLatestAnalysisState (latestState);

    const auto flashPreference = processor.getTempoFlashEnabledPreference();

    if (flashPreference != tempoFlashButton.getToggleState())
    {
        tempoFlashButton.setToggleState (flashPreference, juce::dontSendNotification);
        repaint (tempoFlashButton.getBounds());
    }

    const auto storedSubdivision = juce::jlimit (0, 2, processor.getTempoTapSubdivisionPreference());

    if (storedSubdivision != tapSubdivision)
    {
        tapSubdivision = storedSubdivision;
        updateTempoTapSubdivisionButtons();
        repaintTempoDynamicContent (true);
    }

    const auto previewPlaying = processor.isTempoPreviewPlaying();
    tempoPreviewButton.setToggleState (previewPlaying, juce::dontSendNotification);

    if (newSnapshot)
    {
        setTempoWorkflowToggles();
        tunerMuteButton.setToggleState (processor.getTunerMuteEnabled(), juce::dontSendNotification);

        const auto previewWasShown = tempoPreviewButton.isVisible();
        updateTempoControlVisibility();

        if (previewWasShown != tempoPreviewButton.isVisible())
            placeChildControls();

        repaintTempoDynamicContent (true);
        repaintDesignArea (getSectionPanelBounds (SectionId::pitch));

        if (layout.displayMode == EditorDisplayMode::full)
            repaintDesignArea (getSectionPanelBounds (SectionId::inputHost));
    }

    if (previewPlaying)
        repaintTempoDynamicContent (false);

    if (flashAlphaBefore > 0.0f || tempoFlashAlpha > 0.0f)
        repaintDesignArea (getSectionPanelBounds (SectionId::tempo));
}

//==============================================================================
void TonlarkAudioProcessorEditor::mouseMove (const juce::MouseEvent&) {}
void TonlarkAudioProcessorEditor::mouseExit (const juce::MouseEvent&) {}

void TonlarkAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    grabEditorFocus();
}

void TonlarkAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
void TonlarkAudioProcessorEditor::visibilityChanged() {}

void TonlarkAudioProcessorEditor::parentHierarchyChanged()
{
    // The window that hosts the editor is created after the editor; give it
    // the stored always-on-top state once it exists.
    if (getTopLevelComponent() != this)
        applyAlwaysOnTopPreference();
}

bool TonlarkAudioProcessorEditor::keyPressed (const juce::KeyPress&) { return false; }
bool TonlarkAudioProcessorEditor::keyStateChanged (bool) { return false; }
bool TonlarkAudioProcessorEditor::keyPressed (const juce::KeyPress&, juce::Component*) { return false; }
bool TonlarkAudioProcessorEditor::keyStateChanged (bool, juce::Component*) { return false; }
juce::String TonlarkAudioProcessorEditor::getTooltip() { return {}; }
