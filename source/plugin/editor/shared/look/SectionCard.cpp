/*
 * Places a section's card over its panel and paints it in layers: the cached surface, the
 * subclass's extra layer, the header, then the body or summary. The mapping goes from design units
 * to the parent's pixels, so each use here also subtracts the card's own position.
 * updatePlacement() has to run first, since painting and placing controls both rely on the mapping
 * it stores.
 */
#include "plugin/editor/shared/look/SectionCard.h"

#include "plugin/editor/shared/look/CardPainting.h"
#include "plugin/editor/shared/look/EditorStyle.h"

SectionCard::SectionCard (const TonlarkEditorLayout& layoutToUse, SectionId sectionId)
    : layout (layoutToUse)
    , section (sectionId)
{
    // Clicks on the painted parts reach the editor, which owns the hot zones.
    setInterceptsMouseClicks (false, true);
}

void SectionCard::updatePlacement (const TonlarkEditorLayout::DesignMapping& canvasMapping)
{
    mapping = canvasMapping;

    // A pixel of room around the panel, so its anti-aliased edges are not
    // clipped where the panel falls between pixels.
    const auto shown = layout.isSectionShownInDisplayMode (section);
    // A hidden section gets empty bounds as well as being made invisible.
    setBounds (shown ? mapping.toLocal (getPanel()).expanded (1) : juce::Rectangle<int>());
    setVisible (shown);
    placeControls();
}

void SectionCard::repaintDesignArea (juce::Rectangle<int> designArea)
{
    if (! designArea.isEmpty())
        repaint (mapping.toLocal (designArea).expanded (1).translated (-getX(), -getY()));
}

void SectionCard::placeControl (juce::Component& c, juce::Rectangle<int> designBounds, bool shown, bool enabled)
{
    // A control with empty design bounds counts as not shown, and is then disabled too, whatever
    // was asked.
    const auto placed = shown && ! designBounds.isEmpty();
    c.setBounds (placed ? mapping.toLocal (designBounds).translated (-getX(), -getY()) : juce::Rectangle<int>());
    c.setVisible (placed);
    c.setEnabled (placed && enabled);
}

void SectionCard::paint (juce::Graphics& g)
{
    using namespace TonlarkPalette;

    // Drawn before the transform is added, because the image is already in the card's pixels and
    // would otherwise be scaled twice.
    g.drawImageAt (getSurface(), 0, 0);

    // Everything below is drawn in design units.
    g.addTransform (mapping.getTransform().translated (static_cast<float> (-getX()), static_cast<float> (-getY())));
    const auto panel = getPanel();

    paintOverSurface (g);
    drawSectionChevron (g, layout.getSectionHeaderBounds (section), layout.isSectionExpanded (section));

    if (hasEnableToggle())
        drawSectionEnableToggle (g, layout.getSectionEnableToggleBounds (section), isAnalysisOn());

    if (layout.isSectionExpanded (section))
        paintBody (g);
    else
        paintCollapsedSummary (g, panel);
}

const juce::Image& SectionCard::getSurface()
{
    const auto panel = getPanel();
    const auto transform = mapping.getTransform().translated (static_cast<float> (-getX()), static_cast<float> (-getY()));

    // Size alone is not enough: the panel can fall differently between pixels at the same size,
    // which changes the transform and so the edges.
    if (surface.getWidth() != getWidth() || surface.getHeight() != getHeight() || surfacePanel != panel || surfaceTransform != transform)
    {
        // Cleared to transparent, so the margin around the panel lets the background through. At
        // least one pixel each way keeps the image valid for an empty card.
        surface = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
        surfacePanel = panel;
        surfaceTransform = transform;
        juce::Graphics g (surface);
        g.addTransform (transform);
        drawPremiumCard (g, panel, TonlarkPalette::cardTopColour, TonlarkPalette::cardBottomColour);
    }

    return surface;
}

void SectionCard::paintCollapsedSummary (juce::Graphics& g, juce::Rectangle<int> panel)
{
    drawCollapsedSummary (g, panel, getSummaryText());
}
