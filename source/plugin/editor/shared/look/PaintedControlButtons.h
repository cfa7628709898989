#pragma once

#include "plugin/editor/shared/EditorHotZones.h"
#include "plugin/editor/shared/layout/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The painted controls (chevrons, ON/OFF pills, the correlation light, the
// copy icon, the Half and Double choices, the guided strings) before the
// keyboard and screen readers: an invisible button stands over each one that
// is there now. It takes the keyboard focus (the window draws the ring round
// it), carries the control's name, description and on/off state, and a press
// does what a click on the control does. It draws nothing and lets the mouse
// through, so the painted surface still answers clicks, hover and tooltips.
class PaintedControlButtons
{
public:
    using Target = EditorHotZones::KeyboardTarget;

    // The buttons go on the given parent, which lays out in design units
    // through the mapping handed to update().
    PaintedControlButtons (juce::Component& parent, std::function<void (const EditorHotZones::Hit&)> press);
    ~PaintedControlButtons();

    // Shows a button over each target (its bounds mapped to the parent's
    // pixels) and hides the others.
    void update (const std::vector<Target>&, const TonlarkEditorLayout::DesignMapping&);

    // Every button, shown or not.
    std::vector<juce::Component*> getButtons() const;

private:
    class StandIn;
    std::vector<std::unique_ptr<StandIn>> buttons;
};
