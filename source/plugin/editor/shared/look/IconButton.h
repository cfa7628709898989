#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button that shows a single symbol (the settings cog, the reference-pitch
// reset) with no frame, only a soft round wash under the mouse.
class IconButton final : public juce::TextButton
{
public:
    IconButton (const juce::String& symbol, const juce::String& nameForTestsAndTools)
        : juce::TextButton (symbol)
    {
        setName (nameForTestsAndTools);
    }
};
