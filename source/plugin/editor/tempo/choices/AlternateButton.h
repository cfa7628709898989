#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tempo card's Alt button, which cycles through alternate tempo
// candidates. Its look tells how far it has got: neutral, an alternate
// shown, or a confident alternate shown.
class AlternateButton final : public juce::TextButton
{
public:
    enum class State
    {
        neutral,
        alternateShown,
        confidentAlternate
    };

    AlternateButton()
        : juce::TextButton ("Alt")
    {
    }

    State getState() const noexcept { return state; }

    void setState (State newState)
    {
        if (state != newState)
        {
            state = newState;
            repaint();
        }
    }

private:
    State state = State::neutral;
};
