/*
 * Works out the focus order from plain rectangles, and decides by key code and control kind what a
 * key does and who gets it. The ownership decision asks the key action function, so a key that
 * presses a button or opens a list is also one the window keeps. Nothing is stored between calls;
 * the caller supplies the focus and tap key state each time.
 */
#include "plugin/editor/shared/KeyboardNavigation.h"

#include <algorithm>
#include <numeric>

namespace
{
bool shareRow (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    const auto within = [] (juce::Rectangle<int> r, int y)
    { return y >= r.getY() && y < r.getBottom(); };

    // Both directions must hold: a control spanning y 0 to 100 contains the middle (10) of one
    // spanning 0 to 20, but its own middle, 50, lies outside the small one, so they are in
    // separate rows.
    return within (a, b.getCentreY()) && within (b, a.getCentreY());
}
} // namespace

std::vector<int> KeyboardNavigation::getReadingOrder (const std::vector<juce::Rectangle<int>>& bounds)
{
    std::vector<int> order (bounds.size());
    std::iota (order.begin(), order.end(), 0);

    // Top to bottom by middles first, then each row gathers the controls
    // that share it with its first one.
    std::stable_sort (order.begin(), order.end(), [&bounds] (int a, int b)
                      { return bounds[(size_t) a].getCentreY() < bounds[(size_t) b].getCentreY(); });

    std::vector<int> result;
    std::vector<bool> taken (order.size(), false);

    for (size_t i = 0; i < order.size(); ++i)
    {
        if (taken[i])
            continue;

        std::vector<int> row;

        // Candidates are compared with the row's first control only, not with later members, so a
        // staircase of overlapping controls does not chain into one row.
        for (size_t j = i; j < order.size(); ++j)
        {
            if (! taken[j] && shareRow (bounds[(size_t) order[i]], bounds[(size_t) order[j]]))
            {
                row.push_back (order[j]);
                taken[j] = true;
            }
        }

        // The row was gathered by height, so it needs its own sort by left edge; equal edges keep
        // the higher middle first.
        std::stable_sort (row.begin(), row.end(), [&bounds] (int a, int b)
                          { return bounds[(size_t) a].getX() < bounds[(size_t) b].getX(); });
        result.insert (result.end(), row.begin(), row.end());
    }

    return result;
}

KeyboardNavigation::KeyAction KeyboardNavigation::getKeyAction (int keyCode, ControlKind focused) noexcept
{
    if (keyCode != spaceKey && keyCode != returnKey)
        return KeyAction::none;

    switch (focused)
    {
        case ControlKind::button:
            return KeyAction::press;
        case ControlKind::comboBox:
            return KeyAction::openList;
        case ControlKind::textField:
        case ControlKind::slider:
        case ControlKind::other:
            break;
    }

    return KeyAction::none;
}

KeyboardNavigation::KeyOwner KeyboardNavigation::getKeyOwner (int keyCode, bool isArrowKey, const KeyContext& context) noexcept
{
    // Tested before the modifiers and the focus, so while a tap key is being learned even a Ctrl
    // combination stays here.
    if (keyCode == tabKey || context.tapKeyLearning)
        return KeyOwner::tonlark;

    // With Ctrl or Alt held the tap key is not matched, and the later tests pass the combination
    // to the host.
    if (! context.commandDown && context.tapKeyCode > 0 && keyCode == context.tapKeyCode)
        return KeyOwner::tonlark;

    // From here on focusedKind counts; without focus on a control it is ignored.
    if (! context.focusOnControl)
        return KeyOwner::host;

    // A text field takes what is typed; its edits with Ctrl (copy, paste,
    // undo) it has taken before a key gets this far.
    if (context.focusedKind == ControlKind::textField)
        return context.commandDown ? KeyOwner::host : KeyOwner::tonlark;

    if (context.commandDown)
        return KeyOwner::host;

    if (getKeyAction (keyCode, context.focusedKind) != KeyAction::none)
        return KeyOwner::tonlark;

    // Arrows on a button or a combo box therefore go to the host.
    return context.focusedKind == ControlKind::slider && isArrowKey ? KeyOwner::tonlark : KeyOwner::host;
}
