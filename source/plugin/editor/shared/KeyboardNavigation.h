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

static constexpr int tabKey = 9;

// Where the keyboard focus is when a key arrives.
struct KeyContext
{
    bool focusOnControl = false; // a control of the window, reached with Tab (a click gives the focus back to the window)
    ControlKind focusedKind = ControlKind::other;
    bool commandDown = false; // Ctrl (or Alt): the host's shortcuts
    bool tapKeyLearning = false;
    int tapKeyCode = 0; // the assigned tap key; 0 for none
};

enum class KeyOwner
{
    tonlark,
    host
};

// Whose key it is when the window is a plug-in's. Tonlark's: Tab and
// Shift+Tab (they move the focus), the tap key (and any key while one is
// being learned), what a text field being typed in uses, and what the
// control focused with Tab does (Space and Return press a button, arrows
// move a slider). Every other key belongs to the host: its transport on
// Space, Ctrl+Q, its own shortcuts.
KeyOwner getKeyOwner (int keyCode, bool isArrowKey, const KeyContext&) noexcept;
} // namespace KeyboardNavigation
