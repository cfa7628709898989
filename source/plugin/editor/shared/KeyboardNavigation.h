#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The window without a mouse: the order Tab and Shift+Tab move through the
// controls, and what a key does to the control that has the focus.
// Window-free: the editor hands it the controls' bounds and kinds.
namespace KeyboardNavigation
{
// The indices of the given bounds in reading order: rows from top to bottom,
// and left to right within a row. Two controls share a row when each one's
// vertical middle lies within the other's height, so a control a few units
// higher than its neighbours (the reference pitch reset, a small toggle)
// stays in their row.
std::vector<int> getReadingOrder (const std::vector<juce::Rectangle<int>>& bounds);

enum class ControlKind
{
    button,
    comboBox,
    textField,
    slider,
    other
};

enum class KeyAction
{
    none, // the control's own handling (or nobody's)
    press, // click the button
    openList // show the combo box's list
};

static constexpr int spaceKey = ' ';
static constexpr int returnKey = 13;

// What a key does to the focused control, once the tap key has had its turn:
// Space and Return press a button and open a list; a text field and a
// slider keep their own keys (Return commits the field, arrows move the
// slider).
KeyAction getKeyAction (int keyCode, ControlKind focused) noexcept;
} // namespace KeyboardNavigation
