#include "plugin/editor/shared/layout/DesignCanvas.h"

#include "plugin/editor/shared/EditorHeader.h"

DesignCanvas::DesignCanvas (const TonlarkEditorLayout& layoutToUse)
    : layout (layoutToUse)
{
    // Clicks on the painted parts reach the editor, which owns the hot zones.
    setInterceptsMouseClicks (false, true);
}

void DesignCanvas::fitInto (int windowWidth, int windowHeight)
{
    mapping = layout.getDesignMapping (windowWidth, windowHeight);
    setBounds (0, 0, windowWidth, windowHeight);
}

void DesignCanvas::paint (juce::Graphics& g)
{
    g.addTransform (mapping.getTransform());
    drawEditorHeader (g, layout.isMiniLayout());
}
