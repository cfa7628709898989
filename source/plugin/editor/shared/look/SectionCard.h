#pragma once

#include "plugin/editor/shared/layout/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One card of the window (input/host, tuner, tempo), placed on the design
// canvas over its section's panel. It paints the card, its header (chevron,
// ON/OFF pill) and either its body or, collapsed, a one-line summary. Cards
// paint and place their controls in design units; the canvas's mapping takes
// them to the window.
class SectionCard : public juce::Component
{
public:
    using SectionId = TonlarkEditorLayout::SectionId;
    using EditorView = TonlarkEditorLayout::EditorView;

    SectionCard (const TonlarkEditorLayout&, SectionId);

    // Follows the layout and the canvas's mapping: the card's place, and
    // whether it shows.
    void updatePlacement (const TonlarkEditorLayout::DesignMapping&);

    void paint (juce::Graphics&) final;

protected:
    const TonlarkEditorLayout& layout;
    const SectionId section;
    TonlarkEditorLayout::DesignMapping mapping;

    juce::Rectangle<int> getPanel() const noexcept { return layout.getSectionPanelBounds (section); }

    // Repaints the part of the card under a design rectangle.
    void repaintDesignArea (juce::Rectangle<int> designArea);

    // Takes a freshly computed model. Nothing happens when it draws the same;
    // while the card's controls stay the same only the part of its readout
    // that changed is repainted (the controls cost more to paint than the readout); else the
    // controls follow and the whole card repaints. Says whether anything
    // changed.
    template <typename Model>
    bool takeModel (Model& current, Model&& next)
    {
        if (next == current)
            return false;

        const auto readoutOnly = layout.isSectionExpanded (section) && next.hasSameControlsAs (current);
        const auto dirty = next.getChangedReadoutArea (current);
        current = std::move (next);

        if (readoutOnly)
        {
            repaintDesignArea (dirty);
            return true;
        }

        placeControls();
        repaint();
        return true;
    }

    // Places a child control at design bounds on the canvas; a control with
    // no place is hidden.
    void placeControl (juce::Component&, juce::Rectangle<int> designBounds, bool shown, bool enabled = true);

    virtual juce::String getSummaryText() const = 0;
    virtual void paintBody (juce::Graphics&) = 0;

    // Drawn over the card's surface, under its header (a card's own glow or
    // edges).
    virtual void paintOverSurface (juce::Graphics&) {}

    // The ON/OFF pill of the card's analysis, for cards that have one.
    virtual bool hasEnableToggle() const { return false; }
    virtual bool isAnalysisOn() const { return true; }

    // The one-line summary of a collapsed card, in the header's row.
    virtual void paintCollapsedSummary (juce::Graphics&, juce::Rectangle<int> panel);

    // The card has moved or the mapping has changed: its controls follow.
    virtual void placeControls() {}

private:
    // The card's surface, a full-card gradient that is the most expensive
    // thing a repaint draws, rendered once per size.
    const juce::Image& getSurface();

    juce::Image surface;
    juce::Rectangle<int> surfacePanel;
    juce::AffineTransform surfaceTransform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionCard)
};
