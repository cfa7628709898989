#include "plugin/editor/shared/EditorHotZones.h"

bool EditorHotZones::anyContains (const std::vector<juce::Rectangle<int>>& rects, juce::Point<int> p) noexcept
{
    for (const auto& r : rects)
        if (r.contains (p))
            return true;

    return false;
}

// Below the header rows only the tempo card's body answers, and only while
// it shows.
bool EditorHotZones::tempoBodyReachable() const noexcept
{
    return layout.displayMode != TonlarkEditorLayout::EditorDisplayMode::tuner && layout.isSectionBodyVisible (SectionId::tempo);
}

EditorHotZones::Hit EditorHotZones::hitTest (juce::Point<int> p) const
{
    const auto hit = [] (Action action, int index = -1)
    { return Hit { action, index }; };

    if (correlationToggleActive() && layout.getCorrelationMeterToggleBounds().contains (p))
        return hit (Action::toggleCorrelationMeter);

    if (isShown (SectionId::pitch) && layout.getSectionEnableToggleBounds (SectionId::pitch).contains (p))
        return hit (Action::toggleTunerAnalysis);

    if (isShown (SectionId::tempo) && layout.getSectionEnableToggleBounds (SectionId::tempo).contains (p))
        return hit (Action::toggleTempoAnalysis);

    if (isFull() && layout.getSectionHeaderBounds (SectionId::inputHost).contains (p))
        return hit (Action::toggleHostSection);

    if (isShown (SectionId::pitch) && layout.getSectionHeaderBounds (SectionId::pitch).contains (p) && ! anyContains (tunerHeaderControls, p))
        return hit (Action::toggleTunerSection);

    if (isShown (SectionId::tempo) && layout.getSectionHeaderBounds (SectionId::tempo).contains (p) && ! anyContains (tempoHeaderButtons, p))
        return hit (Action::toggleTempoSection);

    for (int i = 0; i < static_cast<int> (guidedStringTargets.size()) && i < 8; ++i)
        if (guidedStringTargets[(size_t) i].contains (p))
            return hit (Action::selectGuidedString, i);

    if (! tempoBodyReachable())
        return {};

    const auto view = layout.getCurrentEditorView();

    if (view != TonlarkEditorLayout::EditorView::compact && tempoCopyIcon.contains (p))
        return hit (Action::copyTempo);

    if (view == TonlarkEditorLayout::EditorView::defaultView)
    {
        if (halfTempoPill.contains (p))
            return hit (Action::adoptHalfTempo);

        if (doubleTempoPill.contains (p))
            return hit (Action::adoptDoubleTempo);
    }

    if (tempoDisplay.contains (p))
        return hit (Action::tapTempo);

    return {};
}

bool EditorHotZones::isClickable (juce::Point<int> p) const
{
    const auto view = layout.getCurrentEditorView();

    if (tempoBodyReachable())
    {
        if (tempoDisplay.contains (p))
            return true;

        if (view != TonlarkEditorLayout::EditorView::compact && tempoCopyIcon.contains (p))
            return true;

        if (view != TonlarkEditorLayout::EditorView::mini && (halfTempoPill.contains (p) || doubleTempoPill.contains (p)))
            return true;
    }

    if (correlationToggleActive() && layout.getCorrelationMeterToggleBounds().contains (p))
        return true;

    if (anyContains (guidedStringTargets, p))
        return true;

    return (isShown (SectionId::pitch) && layout.getSectionEnableToggleBounds (SectionId::pitch).contains (p))
           || (isShown (SectionId::tempo) && layout.getSectionEnableToggleBounds (SectionId::tempo).contains (p));
}

bool EditorHotZones::showsPointingHand (juce::Point<int> p) const
{
    if (isClickable (p))
        return true;

    // The header rows show it in the Default view only, although a click
    // expands or collapses a card in every view.
    if (layout.getCurrentEditorView() != TonlarkEditorLayout::EditorView::defaultView)
        return false;

    return (isFull() && layout.getSectionHeaderBounds (SectionId::inputHost).contains (p))
           || (isShown (SectionId::pitch) && layout.getSectionHeaderBounds (SectionId::pitch).contains (p))
           || (isShown (SectionId::tempo) && layout.getSectionHeaderBounds (SectionId::tempo).contains (p));
}

juce::String EditorHotZones::getTooltip (juce::Point<int> p) const
{
    if (correlationToggleActive() && layout.getCorrelationMeterToggleBounds().contains (p))
        return "Enable or disable stereo correlation analysis";

    if (isShown (SectionId::pitch) && layout.getSectionEnableToggleBounds (SectionId::pitch).contains (p))
        return "Enable or disable tuner analysis";

    if (isShown (SectionId::tempo) && layout.getSectionEnableToggleBounds (SectionId::tempo).contains (p))
        return "Enable or disable tempo analysis";

    // The chevrons: a strip 12 units wide at the left of each header row.
    const auto chevron = [this] (SectionId id)
    {
        const auto header = layout.getSectionHeaderBounds (id);
        const auto card = layout.getSectionPanelBounds (id);
        return header.withX (card.getX() + 10).withWidth (12);
    };

    if (isFull() && chevron (SectionId::inputHost).contains (p))
        return "Expand or collapse Host information";

    if (isShown (SectionId::pitch) && chevron (SectionId::pitch).contains (p))
        return "Expand or collapse Tuner";

    if (isShown (SectionId::tempo) && chevron (SectionId::tempo).contains (p))
        return "Expand or collapse Tempo";

    if (tempoBodyReachable() && layout.getCurrentEditorView() != TonlarkEditorLayout::EditorView::compact && tempoCopyIcon.contains (p))
        return "Copy the current tempo to the clipboard";

    return {};
}
