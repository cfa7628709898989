#include "plugin/editor/tempo/TapKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

TapKey::Outcome TapKey::keyPressed (int keyCode, int assignedKey, bool editingTextField) noexcept
{
    Outcome outcome;

    if (learning)
    {
        if (keyCode == escapeKey)
        {
            cancelLearning();
            outcome.taken = true;
            outcome.learnEnded = true;
            return outcome;
        }

        // Tab stays with focus traversal, and the learn stays armed.
        if (keyCode < 1 || keyCode == tabKey)
            return outcome;

        // The key just assigned does not tap until it has been released.
        learning = false;
        held = true;
        outcome.taken = true;
        outcome.learnEnded = true;
        outcome.newAssignment = keyCode;
        return outcome;
    }

    if (editingTextField || ! isAssignedTapKey (keyCode, assignedKey))
        return outcome;

    // A held key repeats; only its first press taps.
    outcome.taken = true;
    outcome.tap = ! held;
    held = true;
    return outcome;
}

juce::String TapKey::formatQwertyKeyText (int keyCode)
{
    if (keyCode < 1)
        return {};

    if (keyCode == 13)
        return "Return";

    if (keyCode >= 32 && keyCode <= 126)
        return juce::String::charToString (static_cast<juce::juce_wchar> (keyCode)).toUpperCase();

    const auto description = juce::KeyPress (keyCode).getTextDescription().trim().toUpperCase();
    return description.isNotEmpty() ? description : juce::String (keyCode);
}
