#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One of the tap subdivision choices (1/4, 1/8, 1/16): a narrow button whose
// label uses nearly its full width.
class SubdivisionButton final : public juce::TextButton
{
public:
    SubdivisionButton() = default;
};
