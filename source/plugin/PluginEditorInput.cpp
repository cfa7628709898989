// The window at the mouse and the keyboard: the painted surface's hot zones,
// hover and tooltips, Tab and Shift+Tab in reading order with the focus
// ring, Space and Return on the focused control, the painted controls'
// stand-ins, and the tap key.
#include "plugin/PluginEditor.h"

#include "plugin/editor/shared/HostWindow.h"

#include "plugin/editor/shared/KeyboardNavigation.h"

namespace
{
// Tab and Shift+Tab through the window's controls in reading order, round
// and round; from the window itself (or a part of a control, such as a
// slider's text box) to the next control.
class EditorFocusTraverser final : public juce::ComponentTraverser
{
public:
    // The traverser keeps only a reference to the window and holds no list of its own, so it must
    // not outlive the window.
    explicit EditorFocusTraverser (TonlarkAudioProcessorEditor& e)
        : editor (e)
    {
    }

    // The container JUCE passes in is ignored: the whole window is one focus group, whichever part
    // asks.
    juce::Component* getDefaultComponent (juce::Component*) override
    {
        // The order is worked out afresh on each call, so a control hidden or disabled since the
        // last Tab drops out by itself.
        const auto all = editor.getKeyboardFocusOrder();
        return all.empty() ? nullptr : all.front();
    }

    juce::Component* getNextComponent (juce::Component* current) override { return step (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }
    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return editor.getKeyboardFocusOrder(); }

private:
    // Finds the entry that is the current component or contains it, then moves by direction with
    // wrap-around. With 5 controls, forward from index 4 gives (4 + 1 + 5) % 5 = 0 and backward
    // from index 0 gives (0 - 1 + 5) % 5 = 4; adding n keeps the left side from going negative.
    juce::Component* step (juce::Component* current, int direction)
    {
        const auto all = editor.getKeyboardFocusOrder();

        if (all.empty())
            return nullptr;

        const auto n = static_cast<int> (all.size());

        for (int i = 0; i < n; ++i)
            if (all[(size_t) i] == current || all[(size_t) i]->isParentOf (current))
                return all[(size_t) ((i + direction + n) % n)];

        // The current component is in no listed control, as when the window itself has the focus:
        // Tab then enters at the first control and Shift+Tab at the last.
        return direction > 0 ? all.front() : all.back();
    }

    TonlarkAudioProcessorEditor& editor;
};

// Sorts a control by its JUCE base class, which together with the key decides what a key press
// does. A null pointer fails every cast and comes out as other.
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
//==============================================================================
std::unique_ptr<juce::ComponentTraverser> TonlarkAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<EditorFocusTraverser> (*this);
}

// Filters the window's controls down to those the keyboard can use now, then sorts them by where
// they lie in the window, so the order of getKeyListenerChildren() has no say in it.
std::vector<juce::Component*> TonlarkAudioProcessorEditor::getKeyboardFocusOrder()
{
    // These two lists run in parallel: bounds[i] belongs to controls[i], which is what lets the
    // sorted indices below be turned back into controls.
    std::vector<juce::Component*> controls;
    std::vector<juce::Rectangle<int>> bounds;

    // Shown within the window (whether or not the window is on screen yet).
    const auto shown = [this] (juce::Component* c)
    {
        // Climbs through the parents up to the window. One hidden parent hides the control, and a
        // control that is not inside the window runs out of parents, ends on null and counts as
        // not shown.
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
            // The controls have different parents, so their bounds are brought into the window's
            // coordinates before they can be compared. The parent is not null here, because
            // shown() has just climbed through it.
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
    if (handleTapKey (key))
        return true;

    return focused != this && performKeyboardAction (key, focused);
}

bool TonlarkAudioProcessorEditor::performKeyboardAction (const juce::KeyPress& key, juce::Component* focused)
{
    using Action = KeyboardNavigation::KeyAction;

    // Presses with Command (Ctrl) or Alt are left alone, so shortcuts still get through while a
    // control has the focus. Shift does not stop the action.
    if (focused == nullptr || ! focused->isEnabled() || key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return false;

    switch (KeyboardNavigation::getKeyAction (key.getKeyCode(), getControlKind (focused)))
    {
        // Returning true uses the key up. Otherwise JUCE would pass it on to the button's own key
        // handling, and Return could click it a second time.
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
    // Without an onClick handler there is nothing to call directly, so JUCE's own click reaches
    // whatever else listens to the button.
    if (! button.onClick)
    {
        button.triggerClick();
        return;
    }

    // Calling onClick directly skips the toggle that a real click makes first, so it is done here.
    // The handler then reads the new state, and no notification is sent because the call below is
    // the notification.
    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);

    button.onClick();
}

// The control the ring is drawn around: the focused one, or the control a
// focused part belongs to (a slider's text box).
juce::Component* TonlarkAudioProcessorEditor::getFocusRingComponent() const
{
    // JUCE keeps one focused component for the whole application, so it may lie in another window;
    // the isParentOf test below rules that out.
    auto* focused = getCurrentlyFocusedComponent();

    if (focused == nullptr || focused == this || ! isParentOf (focused))
        return nullptr;

    // The cast is needed only because getKeyListenerChildren() is not const; the list is just read
    // here.
    for (auto* c : const_cast<TonlarkAudioProcessorEditor*> (this)->getKeyListenerChildren())
        if (c == focused || c->isParentOf (focused))
            return c->isShowing() ? c : nullptr;

    return nullptr;
}

// Repaints the old and the new place of the ring, so the old ring is wiped as the new one appears.
// An unchanged area costs no repaint, and losing the focus leaves an empty area, so only the old
// place is redrawn.
void TonlarkAudioProcessorEditor::repaintFocusRing()
{
    juce::Rectangle<int> area;

    // The 4 pixels on each side make room for a ring drawn outside the control's own bounds.
    if (auto* c = getFocusRingComponent())
        area = getLocalArea (c->getParentComponent(), c->getBounds()).expanded (4);

    if (area != focusRingArea)
    {
        repaint (focusRingArea);
        repaint (area);
        focusRingArea = area;
    }
}

//==============================================================================
void TonlarkAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // A click on the painted surface takes the focus back from a control or text field before the
    // action runs. The hit test works in design coordinates, so the position is converted first.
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
    // No further mouseMove arrives once the pointer has left, so the hover state and the cursor
    // are reset here.
    tempoCard.setCopyHovered (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

juce::String TonlarkAudioProcessorEditor::getTooltip()
{
    // The position is asked for now rather than taken from an event, so it can lie outside the
    // window, where no tooltip applies.
    const auto mouse = getMouseXYRelative();

    if (! getLocalBounds().contains (mouse))
        return {};

    return getHotZones().getTooltip (localPointToDesign (mouse));
}

// Gathers the clickable areas from the cards as they stand now. Mouse clicks, hover, tooltips and
// the keyboard targets all go through this one function, so they agree on where each part is.
EditorHotZones TonlarkAudioProcessorEditor::getHotZones() const
{
    EditorHotZones zones { layout, {}, {}, {}, {}, {}, {}, {} };
    zones.tunerHeaderControls = TunerCardModel::getHeaderControlRects (tunerCard.makeInput());
    zones.tempoHeaderButtons = TempoCardModel::getHeaderButtonRects (tempoCard.makeInput());

    // With the tuner body hidden no string area is added, so a string that is not on display
    // cannot be hit. The areas go in slot order, the same order in which getKeyboardTargets()
    // lists the string names.
    if (layout.isSectionBodyVisible (SectionId::pitch))
        for (const auto& slot : tunerCard.getModel().stringSlots)
            zones.guidedStringTargets.push_back (slot.bounds);

    zones.tempoDisplay = tempoCard.getModel().display;
    zones.tempoCopyIcon = tempoCard.getModel().copyIcon;
    zones.halfTempoPill = tempoCard.getModel().halfChoice.bounds;
    zones.doubleTempoPill = tempoCard.getModel().doubleChoice.bounds;
    return zones;
}

std::vector<EditorHotZones::KeyboardTarget> TonlarkAudioProcessorEditor::getKeyboardTargets() const
{
    // The zones say where the painted parts are; these states add what they are called and which
    // are on. A string's index here is its slot index, and currentGuidedString keeps its initial
    // value if no slot is current.
    EditorHotZones::TargetStates states;
    states.tunerAnalysisOn = processor.getTunerAnalysisEnabledPreference();
    states.tempoAnalysisOn = processor.getTempoAnalysisEnabledPreference();

    const auto& slots = tunerCard.getModel().stringSlots;

    for (size_t i = 0; i < slots.size(); ++i)
    {
        states.guidedStringNames.push_back (slots[i].label);

        if (slots[i].current)
            states.currentGuidedString = static_cast<int> (i);
    }

    const auto& tempo = tempoCard.getModel();
    states.halfTempoValue = tempo.halfChoice.value;
    states.doubleTempoValue = tempo.doubleChoice.value;
    states.halfChosen = tempo.halfChoice.selected;
    states.doubleChosen = tempo.doubleChoice.selected;
    return getHotZones().getKeyboardTargets (states);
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

    // The pressed control says at once that it is on (a string chosen, a
    // choice taken), for a screen reader that asks straight after.
    updatePaintedControls();
}

//==============================================================================
std::vector<juce::Component*> TonlarkAudioProcessorEditor::getKeyListenerChildren()
{
    // This list feeds the Tab order, the focus ring and the key listeners alike. A new control has
    // to be added here to take part in any of the three.
    auto children = tempoCard.getControls();

    for (auto* c : tunerCard.getDimmingControls())
        children.push_back (c);

    for (auto* c : tunerCard.getHeaderExtras())
        children.push_back (c);

    children.push_back (&optionsButton);

    for (auto* c : paintedControls.getButtons())
        children.push_back (c);

    return children;
}

// JUCE offers a key to the focused control's listeners before the control itself. Listening on
// every control lets the tap key win over, for example, a button that would take the same key as a
// click.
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
    // Starts at the focused component and climbs, so a focused part inside a text editor counts as
    // editing too.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;

    return false;
}

void TonlarkAudioProcessorEditor::beginQwertyTempoTapLearn()
{
    // Learning starts before the refresh so that the card can show it; the null argument means
    // there is no new snapshot to go with it.
    tapKey.beginLearning();
    grabEditorFocus();
    tempoCard.refresh (nullptr);

    // Closing the learn menu may move the focus; take it back once more.
    juce::MessageManager::callAsync ([safeThis = SafePointer<TonlarkAudioProcessorEditor> (this)]
                                     {
                                         // By the time this runs the window may be gone or the key
                                         // already learned; in either case the focus stays where
                                         // it is.
                                         if (safeThis != nullptr && safeThis->tapKey.isLearning())
                                             safeThis->grabEditorFocus(); });
}

// A key comes here when nothing in the window used it (the focused control,
// then the controls around it). In a host, one that is not Tonlark's goes on
// to the host's window.
bool TonlarkAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (handleTapKey (key))
        return true;

    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone
        && getKeyOwner (key) == KeyboardNavigation::KeyOwner::host)
        passKeyToHost (key);

    return false;
}

void TonlarkAudioProcessorEditor::passKeyToHost (const juce::KeyPress& key)
{
    // A host that hands the keys of its window on to the plug-in's (as some
    // do while the plug-in asks for the keyboard) would send the key straight
    // back: the same key again at once is that echo, and stops here.
    const auto now = juce::Time::getMillisecondCounter();

    if (key == lastKeyPassedToHost && now - lastKeyPassedToHostMs < keyEchoWindowMs)
        return;

    if (auto* peer = getPeer(); peer != nullptr && HostWindow::passKeyToHost (*peer, key))
    {
        ++keysPassedToHost;
        lastKeyPassedToHost = key;
        lastKeyPassedToHostMs = now;
    }
}

KeyboardNavigation::KeyOwner TonlarkAudioProcessorEditor::getKeyOwner (const juce::KeyPress& key) const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto onControl = focused != nullptr && focused != this && isParentOf (focused);
    const auto modifiers = key.getModifiers();

    KeyboardNavigation::KeyContext context;
    context.focusOnControl = onControl;
    context.focusedKind = isEditingTextField() ? KeyboardNavigation::ControlKind::textField
                                               : (onControl ? getControlKind (focused) : KeyboardNavigation::ControlKind::other);
    context.commandDown = modifiers.isCommandDown() || modifiers.isAltDown();
    context.tapKeyLearning = tapKey.isLearning();
    context.tapKeyCode = processor.getTempoTapAssignment().keyCode;

    const auto code = key.getKeyCode();
    const auto isArrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                         || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    return KeyboardNavigation::getKeyOwner (code, isArrow, context);
}

bool TonlarkAudioProcessorEditor::handleTapKey (const juce::KeyPress& key)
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
    // JUCE says only that some key went up, not which one, so any release is passed on. Returning
    // false lets other components see the change as well.
    if (! isKeyDown)
        tapKey.keyReleased();

    return false;
}
