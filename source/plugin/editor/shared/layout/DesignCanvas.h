#pragma once

#include "plugin/editor/shared/layout/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window's drawing surface: it fits the design space into the window
// (one uniform scale, centred) and is the one place that mapping lives. The
// header band, the cards and their controls paint and place themselves in
// design units through it. Controls are placed at whole pixels of the window
// and drawn at their pixel size, so labels stay crisp at every UI scale.
class DesignCanvas final : public juce::Component
{
public:
    using DesignMapping = TonlarkEditorLayout::DesignMapping;

    explicit DesignCanvas (const TonlarkEditorLayout&);

    // Covers a window of the given size and fits the current design into it.
    void fitInto (int windowWidth, int windowHeight);

    const DesignMapping& getMapping() const noexcept { return mapping; }

    void paint (juce::Graphics&) override;

private:
    const TonlarkEditorLayout& layout;
    DesignMapping mapping;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesignCanvas)
};
