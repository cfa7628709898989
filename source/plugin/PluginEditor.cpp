#include "plugin/PluginEditor.h"

#include "plugin/editor/shared/look/EditorStyle.h"
#include "plugin/editor/shared/HostWindow.h"
#include "plugin/editor/shared/look/KorvaneLookAndFeel.h"
#include "plugin/editor/shared/OptionsMenu.h"

namespace
{
constexpr int tooltipDelayMs = 600;

juce::Component* findControl (const juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == text)
                return child;

        if (child->getName() == text)
            return child;

        if (auto* found = findControl (*child, text))
            return found;
    }

    return nullptr;
}
} // namespace

//==============================================================================
TonlarkAudioProcessorEditor::TonlarkAudioProcessorEditor (TonlarkAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , tunerCommands (p, [this]
                     { returnFocusAfterClick(); })
    , tempoCommands (
          p, tapKey, [this]
          { returnFocusAfterClick(); },
          [this]
          { beginQwertyTempoTapLearn(); })
{
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
    tooltipWindow->setColour (juce::TooltipWindow::backgroundColourId, TonlarkPalette::tooltipBackgroundColour.withAlpha (0.96f));
    tooltipWindow->setColour (juce::TooltipWindow::textColourId, juce::Colours::white.withAlpha (0.88f));
    tooltipWindow->setColour (juce::TooltipWindow::outlineColourId, TonlarkPalette::accentColour.withAlpha (0.3f));
    latestState.setAnalysisMode (processor.getAnalysisMode());

    loadLayoutPreferences();

    applyKorvaneStyle (optionsButton);
    setAccessibleText (optionsButton, "Options", "Always on top, the view, the focus mode and the UI scale");
    optionsButton.onClick = [this]
    { showOptionsMenu(); };
    canvas.addAndMakeVisible (optionsButton);

    for (auto* card : std::initializer_list<SectionCard*> { &hostCard, &tunerCard, &tempoCard })
        canvas.addAndMakeVisible (card);

    // Over the header band and above the cards; shown only while there is
    // something to say.
    canvas.addChildComponent (deviceNotice);

    addAndMakeVisible (canvas);
    processor.startAudioTempoDetect();

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setAccessibleText (*this, "Tonlark", "Tuner, tap tempo, tempo from the audio, host transport and stereo correlation");
    setResizable (false, false);

    requestedContentSize = layout.getCurrentContentSize();
    setSize (requestedContentSize.width, requestedContentSize.height);
    layoutChanged();

    applyAlwaysOnTopPreference();
    addTempoTapKeyListeners();
    juce::Desktop::getInstance().addFocusChangeListener (this);
    updateRefreshRunning();
}

TonlarkAudioProcessorEditor::~TonlarkAudioProcessorEditor()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeTempoTapKeyListeners();
    optionsButton.setLookAndFeel (nullptr);
    tooltipWindow.reset();
}

void TonlarkAudioProcessorEditor::loadLayoutPreferences()
{
    layout.compactModeEnabled = processor.getCompactModePreference();
    layout.miniLayout = processor.getMiniModePreference() ? 1 : 0;
    layout.displayMode = static_cast<EditorDisplayMode> (TonlarkEditorLayout::clampDisplayMode (processor.getEditorDisplayModePreference()));
    layout.correlationMeterVisible = processor.getCorrelationMeterPreference();
    layout.restoreSectionExpansionMask (processor.getSectionExpansionPreference());
    layout.uiScalePercent[0] = processor.getEditorUiScalePreference (false);
    layout.uiScalePercent[1] = processor.getEditorUiScalePreference (true);
}

juce::Component* TonlarkAudioProcessorEditor::findChildControl (const juce::String& text) const
{
    return findControl (*this, text);
}

//==============================================================================
void TonlarkAudioProcessorEditor::grabEditorFocus()
{
    if (isShowing())
        grabKeyboardFocus();
}

// After a click on a control the focus comes back to the window (a text
// field or a list would otherwise keep the tap key); a button that has the
// focus from the keyboard keeps it, so Tab goes on from there, and the tap
// key reaches the window through it.
void TonlarkAudioProcessorEditor::returnFocusAfterClick()
{
    if (auto* focused = getCurrentlyFocusedComponent();
        focused != nullptr && focused != this && isParentOf (focused) && dynamic_cast<juce::Button*> (focused) != nullptr)
        return;

    grabEditorFocus();
}

void TonlarkAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The keyboard focus: an accent ring around the control that has it.
    if (auto* c = getFocusRingComponent())
    {
        const auto r = getLocalArea (c->getParentComponent(), c->getBounds()).toFloat().expanded (2.0f);
        g.setColour (TonlarkPalette::accentColour);
        g.drawRoundedRectangle (r, 5.0f, 2.0f);
    }
}

void TonlarkAudioProcessorEditor::applyContentSize (ContentSize size)
{
    requestedContentSize = size;

    // The limits follow the cards (a collapsed card lowers the minimum
    // height); whether the window can be resized stays as it is.
    if (auto* constrainer = getConstrainer())
    {
        const auto minimum = layout.getCurrentMinimumContentSize();
        constrainer->setSizeLimits (minimum.width, minimum.height, TonlarkEditorLayout::maximumContentWidth, TonlarkEditorLayout::maximumContentHeight);
    }

    if (getWidth() != size.width || getHeight() != size.height)
        setSize (size.width, size.height);

    keepWindowOnScreen();
}

void TonlarkAudioProcessorEditor::applyResizeLimits()
{
    const auto minimum = layout.getCurrentMinimumContentSize();
    setResizeLimits (minimum.width, minimum.height, TonlarkEditorLayout::maximumContentWidth, TonlarkEditorLayout::maximumContentHeight);
}

// The room the screen the window is on has for the editor: its usable area
// less the window's frame. Unknown (and nothing is fitted) until the editor
// is on the desktop.
void TonlarkAudioProcessorEditor::updateScreenRoom()
{
    auto* top = getTopLevelComponent();

    if (top == nullptr || ! top->isOnDesktop())
        return;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds());

    if (display == nullptr)
        return;

    juce::BorderSize<int> frame;

    if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
        frame = window->getContentComponentBorder();

    if (auto* peer = top->getPeer())
    {
        const auto decoration = peer->getFrameSize();
        frame = { frame.getTop() + decoration.getTop(), frame.getLeft() + decoration.getLeft(), frame.getBottom() + decoration.getBottom(),
                  frame.getRight() + decoration.getRight() };
    }

    layout.screenRoom = { display->userArea.getWidth() - frame.getLeftAndRight(), display->userArea.getHeight() - frame.getTopAndBottom() };
}

// A window that grew past the screen's edge is moved back onto the screen it
// is on. Only our own window: a host's window is the host's to place. In a
// plug-in the component around the editor is the format wrapper's, embedded
// in the host's window: its position is within that window, and moving it
// "onto the screen" pushed the editor away from the window's top-left
// corner (by the window's own distance from the screen's edge).
void TonlarkAudioProcessorEditor::keepWindowOnScreen()
{
    auto* top = getTopLevelComponent();

    if (top == nullptr || top == this || ! top->isOnDesktop())
        return;

    if (auto* peer = top->getPeer(); peer != nullptr && processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone
                                     && HostWindow::isEmbedded (*peer))
        return;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds()))
    {
        const auto bounds = top->getScreenBounds();
        const auto onScreen = TonlarkEditorLayout::keepOnScreen (bounds, display->userArea);

        if (onScreen != bounds)
            top->setTopLeftPosition (onScreen.getPosition());
    }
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
    applyResizeLimits();
    applyContentSize (layout.getScaledEditorContentSize (false));
    layoutChanged();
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
        layoutChanged();
    }
    else
    {
        setSize (requestedContentSize.width, requestedContentSize.height);
        keepWindowOnScreen();
    }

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
    tempoCard.closeSettings();
    applyContentSize (layout.getCurrentContentSize());
    layoutChanged();
}

void TonlarkAudioProcessorEditor::setUiScaleForCurrentMode (int percent)
{
    const auto mini = layout.isMiniLayout();

    if (! TonlarkEditorLayout::isUiScalePreset (percent) || layout.uiScalePercent[mini ? 1 : 0] == percent)
        return;

    layout.uiScalePercent[mini ? 1 : 0] = percent;
    processor.setEditorUiScalePreference (mini, percent);
    requestedContentSize = layout.getCurrentContentSize();
    miniTransitionPending = false;
    applyContentSize (requestedContentSize);
    layoutChanged();
}

void TonlarkAudioProcessorEditor::toggleAlwaysOnTop()
{
    processor.setAlwaysOnTopPreference (! processor.getAlwaysOnTopPreference());
    applyAlwaysOnTopPreference();
}

void TonlarkAudioProcessorEditor::applyAlwaysOnTopPreference()
{
    const auto onTop = processor.getAlwaysOnTopPreference();

    if (auto* topLevel = getTopLevelComponent())
        topLevel->setAlwaysOnTop (onTop);

    if (auto* peer = getPeer())
        peer->setAlwaysOnTop (onTop);
}

void TonlarkAudioProcessorEditor::setSectionExpanded (SectionId id, bool expanded)
{
    layout.setSectionExpandedBit (id, expanded);
    processor.setSectionExpansionPreference (layout.getSectionExpansionMask());
    applyContentSize (layout.getCurrentContentSize());
    layoutChanged();
}

//==============================================================================
void TonlarkAudioProcessorEditor::toggleCorrelationMeter()
{
    layout.correlationMeterVisible = ! layout.correlationMeterVisible;
    processor.setCorrelationMeterPreference (layout.correlationMeterVisible);

    // The window keeps its size; the new design height is fitted into it, so
    // the controls follow the new mapping at once.
    layoutChanged();
}

void TonlarkAudioProcessorEditor::toggleSectionAnalysis (SectionId id)
{
    returnFocusAfterClick();

    if (id == SectionId::pitch)
        processor.setTunerAnalysisEnabledPreference (! processor.getTunerAnalysisEnabledPreference());
    else if (id == SectionId::tempo)
        processor.setTempoAnalysisEnabledPreference (! processor.getTempoAnalysisEnabledPreference());

    refreshCards (nullptr);
}

//==============================================================================
void TonlarkAudioProcessorEditor::resized()
{
    layoutChanged();
    miniTransitionPending = false;
}

// The design space changed (view, focus, expansion, meter row, window size):
// the canvas is fitted again and every card follows.
void TonlarkAudioProcessorEditor::layoutChanged()
{
    canvas.fitInto (getWidth(), getHeight());
    optionsButton.setBounds (canvas.getMapping().toLocal (layout.getOptionsButtonBounds()));

    for (auto* card : std::initializer_list<SectionCard*> { &hostCard, &tunerCard, &tempoCard })
        card->updatePlacement (canvas.getMapping());

    deviceNotice.updatePlacement (canvas.getMapping());
    refreshCards (nullptr);
    repaint();
    repaintFocusRing();
}

void TonlarkAudioProcessorEditor::refreshCards (const tonlark::AnalysisState* newSnapshot)
{
    hostCard.refresh (newSnapshot);
    tunerCard.refresh (newSnapshot);
    tempoCard.refresh (newSnapshot);
    updatePaintedControls();
}

// The painted controls' stand-ins follow the cards: a Half choice that
// appears, a guided string, a card that collapses.
void TonlarkAudioProcessorEditor::updatePaintedControls()
{
    paintedControls.update (getKeyboardTargets(), canvas.getMapping());
}

void TonlarkAudioProcessorEditor::showAnalysisState (const tonlark::AnalysisState& state)
{
    latestState = state;
    refreshCards (&latestState);
}

TonlarkAudioProcessorEditor::RefreshResult TonlarkAudioProcessorEditor::refreshFromProcessor()
{
    RefreshResult result;
    result.newSnapshot = processor.pullLatestAnalysisState (latestState);

    // Without a running device nothing is heard: the cards show that they
    // are not listening (no note, no running clock) instead of their last
    // reading.
    const auto noticeChanged = deviceNotice.refresh (processor.getAudioDeviceState(), processor.getSettingsSaveProblem());

    if (! deviceNotice.isListening() && (noticeChanged || result.newSnapshot))
    {
        latestState.reset();
        result.newSnapshot = true;
    }

    // Preferences and the processor's own state (mute, preview) can change
    // without a snapshot, so every card looks every tick; each repaints only
    // what changed.
    const auto* snapshot = result.newSnapshot ? &latestState : nullptr;
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    result.hostChanged = hostCard.refresh (snapshot, now);
    result.tunerChanged = tunerCard.refresh (snapshot, now);
    result.tempoChanged = tempoCard.refresh (snapshot);

    // A card's own controls (the instrument, a string chosen) change what it
    // shows between refreshes too; the stand-ins look every tick (cheap: an
    // unchanged one is left alone).
    updatePaintedControls();

    return result;
}

//==============================================================================
void TonlarkAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The window's colour fills the letter-box bands around the canvas.
    g.fillAll (TonlarkPalette::backgroundColour);

    // A host showing its hidden window again has it painted first.
    if (! refreshRunning)
        juce::MessageManager::callAsync ([safeThis = SafePointer<TonlarkAudioProcessorEditor> (this)]
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->updateRefreshRunning(); });
}

//==============================================================================
void TonlarkAudioProcessorEditor::showOptionsMenu()
{
    grabEditorFocus();
    fitToScreen(); // the window may have been moved to another screen

    SyncOutChoices::Situation sync;
    sync.standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    sync.jackIsTheDevice = processor.isSyncOutJackPresent();
    sync.transport = static_cast<SyncOutChoices::Transport> (processor.getSyncOutTransportStatus());
    sync.chosen = processor.getSyncOutMode();
    sync.sending = processor.isSyncOutSending();
    sync.pluginMidiOut = processor.producesMidi();

    OptionsMenu::build (layout, processor.getAlwaysOnTopPreference(), sync)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton).withParentComponent (this),
                        [safeThis = SafePointer<TonlarkAudioProcessorEditor> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handleOptionsMenuResult (result);
                        });
}

void TonlarkAudioProcessorEditor::handleOptionsMenuResult (int result)
{
    if (result == OptionsMenu::alwaysOnTopItem)
        toggleAlwaysOnTop();
    else if (result == OptionsMenu::defaultViewItem)
        setCurrentEditorView (EditorView::defaultView);
    else if (result == OptionsMenu::compactViewItem)
        setCurrentEditorView (EditorView::compact);
    else if (result == OptionsMenu::miniViewItem)
        setCurrentEditorView (EditorView::mini);
    else if (result >= OptionsMenu::firstScaleItem && result <= OptionsMenu::lastScaleItem)
        setUiScaleForCurrentMode (result - 100);
    else if (result >= OptionsMenu::firstFocusItem && result <= OptionsMenu::lastFocusItem)
        setEditorDisplayMode (static_cast<EditorDisplayMode> (result - OptionsMenu::firstFocusItem));
    else if (result >= OptionsMenu::firstSyncOutItem && result <= OptionsMenu::lastSyncOutItem)
        processor.setSyncOutModePreference (static_cast<SyncOutMode> (result - OptionsMenu::firstSyncOutItem));
    else
        OptionsMenu::handleApplicationItem (result);
}

void TonlarkAudioProcessorEditor::parentHierarchyChanged()
{
    // The window that hosts the editor is created after the editor; give it
    // the stored always-on-top state once it exists, and fit the stored UI
    // scale to the screen it opens on.
    if (getTopLevelComponent() != this)
        applyAlwaysOnTopPreference();

    updateRefreshRunning();
    fitToScreen();

    // The window is placed after it has its content; look once more then.
    juce::MessageManager::callAsync ([safeThis = SafePointer<TonlarkAudioProcessorEditor> (this)]
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->fitToScreen(); });
}

void TonlarkAudioProcessorEditor::fitToScreen()
{
    const auto before = layout.screenRoom;
    updateScreenRoom();

    if (layout.screenRoom != before && ! miniTransitionPending)
    {
        applyContentSize (layout.getCurrentContentSize());
        layoutChanged();
    }
    else
    {
        keepWindowOnScreen();
    }
}
