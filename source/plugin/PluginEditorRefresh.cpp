// The editor's timer: the 30 Hz refresh while the window can be seen, a slow
// look at the window while it cannot.
#include "plugin/PluginEditor.h"

#include "plugin/editor/shared/HostWindow.h"

// Showing as JUCE sees it, and viewable as the X server sees it: a host that
// hides the window around the editor (as Ardour does with a closed plug-in
// window) tells JUCE nothing.
bool TonlarkAudioProcessorEditor::isOnScreen() const
{
    if (! isShowing())
        return false;

    auto* peer = getPeer();
    return peer != nullptr && HostWindow::isViewable (*peer);
}

void TonlarkAudioProcessorEditor::updateRefreshRunning()
{
    const auto shouldRun = isOnScreen();

    if (shouldRun == refreshRunning && isTimerRunning())
        return;

    refreshRunning = shouldRun;

    if (shouldRun)
    {
        startTimerHz (refreshRateHz);
        timerCallback(); // what changed while hidden shows at once
    }
    else
    {
        startTimer (hiddenCheckIntervalMs);
    }
}

void TonlarkAudioProcessorEditor::visibilityChanged()
{
    updateRefreshRunning();
}

void TonlarkAudioProcessorEditor::timerCallback()
{
    if (! isOnScreen())
    {
        if (refreshRunning)
            updateRefreshRunning();

        return;
    }

    if (! refreshRunning)
    {
        updateRefreshRunning(); // runs the refresh itself
        return;
    }

    // The keyboard works in the window without a click first: focus that
    // rests on nothing or on the window around the editor (as it does when
    // the window opens or is brought to the front) comes to the editor, so
    // the tap key and Tab work.
    // (Only the first time does it take the focus from another application.)
    auto* focused = getCurrentlyFocusedComponent();
    auto* peer = getPeer();

    if ((focused == nullptr || focused->isParentOf (this)) && (! initialFocusTaken || (peer != nullptr && peer->isFocused())))
        grabEditorFocus();

    initialFocusTaken = true;

    // A release that went to another window must not block the tap key.
    const auto assignedKey = processor.getTempoTapAssignment().keyCode;

    if (tapKey.isHeld() && assignedKey > 0)
        tapKey.checkRelease (juce::KeyPress::isKeyCurrentlyDown (assignedKey));

    ++timerRefreshCount;
    refreshFromProcessor();
}
