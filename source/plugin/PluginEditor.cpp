#include "plugin/PluginEditor.h"

#include "plugin/editor/shared/EditorStyle.h"
#include "plugin/editor/shared/KeyboardNavigation.h"
#include "plugin/editor/shared/KorvaneLookAndFeel.h"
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

// Tab and Shift+Tab through the window's controls in reading order, round
// and round; from the window itself (or a part of a control, such as a
// slider's text box) to the next control.
class EditorFocusTraverser final : public juce::ComponentTraverser
{
public:
    explicit EditorFocusTraverser (TonlarkAudioProcessorEditor& e)
        : editor (e)
    {
    }

    juce::Component* getDefaultComponent (juce::Component*) override
    {
        const auto all = editor.getKeyboardFocusOrder();
        return all.empty() ? nullptr : all.front();
    }

    juce::Component* getNextComponent (juce::Component* current) override { return step (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }
    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return editor.getKeyboardFocusOrder(); }

private:
    juce::Component* step (juce::Component* current, int direction)
    {
        const auto all = editor.getKeyboardFocusOrder();

        if (all.empty())
            return nullptr;

        const auto n = static_cast<int> (all.size());

        for (int i = 0; i < n; ++i)
            if (all[(size_t) i] == current || all[(size_t) i]->isParentOf (current))
                return all[(size_t) ((i + direction + n) % n)];

        return direction > 0 ? all.front() : all.back();
    }

    TonlarkAudioProcessorEditor& editor;
};

KeyboardNavigation::ControlKind getControlKind (juce::Component* c)
{
    using Kind = KeyboardNavigation::ControlKind;

    if (dynamic_cast<juce::Button*> (c) != nullptr)
        return Kind::button;

    if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
        return Kind::comboBox;

    if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
        return Kind::textField;

    return dynamic_cast<juce::Slider*> (c) != nullptr ? Kind::slider : Kind::other;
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
    startTimerHz (30);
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

//==============================================================================
std::unique_ptr<juce::ComponentTraverser> TonlarkAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<EditorFocusTraverser> (*this);
}

std::vector<juce::Component*> TonlarkAudioProcessorEditor::getKeyboardFocusOrder()
{
    std::vector<juce::Component*> controls;
    std::vector<juce::Rectangle<int>> bounds;

    // Shown within the window (whether or not the window is on screen yet).
    const auto shown = [this] (juce::Component* c)
    {
        for (; c != nullptr && c != this; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        return c == this;
    };

    for (auto* c : getKeyListenerChildren())
    {
        if (shown (c) && c->isEnabled() && c->getWantsKeyboardFocus() && ! c->getBounds().isEmpty())
        {
            controls.push_back (c);
            bounds.push_back (getLocalArea (c->getParentComponent(), c->getBounds()));
        }
    }

    std::vector<juce::Component*> ordered;

    for (auto i : KeyboardNavigation::getReadingOrder (bounds))
        ordered.push_back (controls[(size_t) i]);

    return ordered;
}

bool TonlarkAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component* focused)
{
    if (keyPressed (key))
        return true;

    return focused != this && performKeyboardAction (key, focused);
}

bool TonlarkAudioProcessorEditor::performKeyboardAction (const juce::KeyPress& key, juce::Component* focused)
{
    using Action = KeyboardNavigation::KeyAction;

    if (focused == nullptr || ! focused->isEnabled() || key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return false;

    switch (KeyboardNavigation::getKeyAction (key.getKeyCode(), getControlKind (focused)))
    {
        case Action::press:
            if (auto* button = dynamic_cast<juce::Button*> (focused))
                pressButton (*button);
            return true;

        case Action::openList:
            if (auto* box = dynamic_cast<juce::ComboBox*> (focused))
                box->showPopup();
            return true;

        case Action::none:
            break;
    }

    return false;
}

// A key press clicks the button at once, as a mouse click does (JUCE's own
// keyboard click goes through the message queue first, which would put every
// tap on Space late by as much as the queue is busy).
void TonlarkAudioProcessorEditor::pressButton (juce::Button& button)
{
    if (! button.onClick)
    {
        button.triggerClick();
        return;
    }

    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);

    button.onClick();
}

// The control the ring is drawn around: the focused one, or the control a
// focused part belongs to (a slider's text box).
juce::Component* TonlarkAudioProcessorEditor::getFocusRingComponent() const
{
    auto* focused = getCurrentlyFocusedComponent();

    if (focused == nullptr || focused == this || ! isParentOf (focused))
        return nullptr;

    for (auto* c : const_cast<TonlarkAudioProcessorEditor*> (this)->getKeyListenerChildren())
        if (c == focused || c->isParentOf (focused))
            return c->isShowing() ? c : nullptr;

    return nullptr;
}

void TonlarkAudioProcessorEditor::repaintFocusRing()
{
    juce::Rectangle<int> area;

    if (auto* c = getFocusRingComponent())
        area = getLocalArea (c->getParentComponent(), c->getBounds()).expanded (4);

    if (area != focusRingArea)
    {
        repaint (focusRingArea);
        repaint (area);
        focusRingArea = area;
    }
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
// is on. Only our own window: a host's window is the host's to place.
void TonlarkAudioProcessorEditor::keepWindowOnScreen()
{
    auto* top = getTopLevelComponent();

    if (top == nullptr || top == this || ! top->isOnDesktop())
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
    grabEditorFocus();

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
    return result;
}

//==============================================================================
void TonlarkAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The window's colour fills the letter-box bands around the canvas.
    g.fillAll (TonlarkPalette::backgroundColour);
}

void TonlarkAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    grabEditorFocus();
    performHotZoneAction (getHotZones().hitTest (localPointToDesign (e.getPosition())));
}

void TonlarkAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    // The copy icon is only there (not empty) where the card shows it.
    const auto p = localPointToDesign (e.getPosition());
    const auto zones = getHotZones();
    tempoCard.setCopyHovered (zones.tempoCopyIcon.contains (p));
    setMouseCursor (zones.showsPointingHand (p) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void TonlarkAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    tempoCard.setCopyHovered (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

juce::String TonlarkAudioProcessorEditor::getTooltip()
{
    const auto mouse = getMouseXYRelative();

    if (! getLocalBounds().contains (mouse))
        return {};

    return getHotZones().getTooltip (localPointToDesign (mouse));
}

EditorHotZones TonlarkAudioProcessorEditor::getHotZones() const
{
    EditorHotZones zones { layout, {}, {}, {}, {}, {}, {}, {} };
    zones.tunerHeaderControls = TunerCardModel::getHeaderControlRects (tunerCard.makeInput());
    zones.tempoHeaderButtons = TempoCardModel::getHeaderButtonRects (tempoCard.makeInput());

    if (layout.isSectionBodyVisible (SectionId::pitch))
        for (const auto& slot : tunerCard.getModel().stringSlots)
            zones.guidedStringTargets.push_back (slot.bounds);

    zones.tempoDisplay = tempoCard.getModel().display;
    zones.tempoCopyIcon = tempoCard.getModel().copyIcon;
    zones.halfTempoPill = tempoCard.getModel().halfChoice.bounds;
    zones.doubleTempoPill = tempoCard.getModel().doubleChoice.bounds;
    return zones;
}

void TonlarkAudioProcessorEditor::performHotZoneAction (const EditorHotZones::Hit& hit)
{
    using Action = EditorHotZones::Action;

    switch (hit.action)
    {
        case Action::toggleCorrelationMeter:
            toggleCorrelationMeter();
            break;
        case Action::toggleTunerAnalysis:
            toggleTunerAnalysisEnabled();
            break;
        case Action::toggleTempoAnalysis:
            toggleTempoAnalysisEnabled();
            break;
        case Action::toggleHostSection:
            setSectionExpanded (SectionId::inputHost, ! layout.isSectionExpanded (SectionId::inputHost));
            break;
        case Action::toggleTunerSection:
            setSectionExpanded (SectionId::pitch, ! layout.isSectionExpanded (SectionId::pitch));
            break;
        case Action::toggleTempoSection:
            setSectionExpanded (SectionId::tempo, ! layout.isSectionExpanded (SectionId::tempo));
            break;
        case Action::selectGuidedString:
            tunerCard.selectGuidedString (hit.stringIndex);
            break;
        case Action::tapTempo:
            registerTempoTapFromUi();
            break;

        case Action::copyTempo:
            tempoCard.copyDisplayedTempoToClipboard();
            break;

        case Action::adoptHalfTempo:
            tempoCard.adoptSuggestion (TempoSuggestion::halfTime);
            break;

        case Action::adoptDoubleTempo:
            tempoCard.adoptSuggestion (TempoSuggestion::doubleTime);
            break;

        case Action::none:
            break;
    }
}

//==============================================================================
void TonlarkAudioProcessorEditor::showOptionsMenu()
{
    grabEditorFocus();
    fitToScreen(); // the window may have been moved to another screen

    OptionsMenu::build (layout, processor.getAlwaysOnTopPreference())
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
}

//==============================================================================
std::vector<juce::Component*> TonlarkAudioProcessorEditor::getKeyListenerChildren()
{
    auto children = tempoCard.getControls();

    for (auto* c : tunerCard.getDimmingControls())
        children.push_back (c);

    for (auto* c : tunerCard.getHeaderExtras())
        children.push_back (c);

    children.push_back (&optionsButton);
    return children;
}

void TonlarkAudioProcessorEditor::addTempoTapKeyListeners()
{
    addKeyListener (this);

    for (auto* c : getKeyListenerChildren())
        c->addKeyListener (this);
}

void TonlarkAudioProcessorEditor::removeTempoTapKeyListeners()
{
    removeKeyListener (this);

    for (auto* c : getKeyListenerChildren())
        c->removeKeyListener (this);
}

bool TonlarkAudioProcessorEditor::isAssignedTempoTapKey (const juce::KeyPress& key) const noexcept
{
    return TapKey::isAssignedTapKey (key.getKeyCode(), processor.getTempoTapAssignment().keyCode);
}

bool TonlarkAudioProcessorEditor::isEditingTextField() const noexcept
{
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;

    return false;
}

void TonlarkAudioProcessorEditor::beginQwertyTempoTapLearn()
{
    tapKey.beginLearning();
    grabEditorFocus();
    tempoCard.refresh (nullptr);

    // Closing the learn menu may move the focus; take it back once more.
    juce::MessageManager::callAsync ([safeThis = SafePointer<TonlarkAudioProcessorEditor> (this)]
                                     {
                                         if (safeThis != nullptr && safeThis->tapKey.isLearning())
                                             safeThis->grabEditorFocus(); });
}

bool TonlarkAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The assignment's key code is 0 without an assigned key.
    const auto outcome = tapKey.keyPressed (key.getKeyCode(), processor.getTempoTapAssignment().keyCode, isEditingTextField());

    if (outcome.newAssignment > 0)
        processor.setTempoTapQwertyAssignment (outcome.newAssignment);

    if (outcome.tap)
        registerTempoTapFromUi();

    if (outcome.learnEnded)
        tempoCard.refresh (nullptr);

    return outcome.taken;
}

bool TonlarkAudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    if (! isKeyDown)
        tapKey.keyReleased();

    return false;
}

void TonlarkAudioProcessorEditor::timerCallback()
{
    // The keyboard works in the window without a click first: focus that
    // rests on nothing or on the window around the editor (as it does when
    // the window opens or is brought to the front) comes to the editor, so
    // the tap key and Tab work.
    // (Only the first time does it take the focus from another application.)
    if (isShowing())
    {
        auto* focused = getCurrentlyFocusedComponent();
        auto* peer = getPeer();

        if ((focused == nullptr || focused->isParentOf (this)) && (! initialFocusTaken || (peer != nullptr && peer->isFocused())))
            grabEditorFocus();

        initialFocusTaken = true;
    }

    // A release that went to another window must not block the tap key.
    const auto assignedKey = processor.getTempoTapAssignment().keyCode;

    if (tapKey.isHeld() && assignedKey > 0)
        tapKey.checkRelease (juce::KeyPress::isKeyCurrentlyDown (assignedKey));

    refreshFromProcessor();
}

void TonlarkAudioProcessorEditor::parentHierarchyChanged()
{
    // The window that hosts the editor is created after the editor; give it
    // the stored always-on-top state once it exists, and fit the stored UI
    // scale to the screen it opens on.
    if (getTopLevelComponent() != this)
        applyAlwaysOnTopPreference();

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
