#pragma once

#include <juce_core/juce_core.h>

// The computer key that taps the tempo: learning it, and pressing it.
//
// Window-free: the editor hands it each key press with what it knows (the
// assigned key, whether a text field is being typed into) and carries out
// what it answers.
class TapKey
{
public:
    static constexpr int escapeKey = 27;
    static constexpr int tabKey = 9;

    struct Outcome
    {
        bool taken = false; // the editor consumes the key press
        bool tap = false; // register one tap
        int newAssignment = 0; // a key code to assign (0: leave the assignment as it is)
        bool learnEnded = false;
    };

    // The next valid key press becomes the tap key.
    void beginLearning() noexcept
    {
        learning = true;
        held = false;
    }

    void cancelLearning() noexcept
    {
        learning = false;
        held = false;
    }

    bool isLearning() const noexcept { return learning; }
    bool isHeld() const noexcept { return held; }

    // assignedKey: the assigned key code, or 0 without an assignment.
    Outcome keyPressed (int keyCode, int assignedKey, bool editingTextField) noexcept;

    // Any key released (or the timer found the assigned key up): the next
    // press of the tap key taps again.
    void keyReleased() noexcept { held = false; }

    // The refresh timer's look at the assigned key: a release that went to
    // another window must not leave the key blocked.
    void checkRelease (bool assignedKeyIsDown) noexcept
    {
        if (! assignedKeyIsDown)
            held = false;
    }

    static bool isValidTapKey (int keyCode) noexcept { return keyCode >= 1 && keyCode != escapeKey && keyCode != tabKey; }
    static bool isAssignedTapKey (int keyCode, int assignedKey) noexcept { return assignedKey >= 1 && keyCode == assignedKey; }

    // How a key is named on the Tap button: "Return", the character itself
    // upper-cased, or JUCE's description of the key.
    static juce::String formatQwertyKeyText (int keyCode);

private:
    bool learning = false;
    bool held = false;
};
