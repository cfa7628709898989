/*
 * Works out what a point in design units means: the action of a click, the cursor, the tooltip,
 * and the matching targets for the keyboard. Header, pill and meter positions are asked of the
 * layout on each call, while the rectangles inside the cards are plain fields that the owner has
 * to fill in, in design units, before any query. The queries repeat each other's visibility
 * conditions rather than sharing one table, so a change to when a part answers has to be made in
 * hitTest, isClickable, getTooltip and getKeyboardTargets alike. Mouse positions must have gone
 * through the design mapping first.
 */
#include "plugin/editor/shared/EditorHotZones.h"

#include <optional>

// An empty list contains nothing, and neither does an empty rectangle. The right and bottom edges
// are outside, so two rectangles that touch do not both claim a point.
bool EditorHotZones::anyContains (const std::vector<juce::Rectangle<int>>& rects, juce::Point<int> p) noexcept
{
    for (const auto& r : rects)
        if (r.contains (p))
            return true;

    return false;
}

// Below the header rows only the tempo card's body answers, and only while
// it shows.
// The chevrons: a strip 12 units wide at the left of each header row.
juce::Rectangle<int> EditorHotZones::getChevronBounds (SectionId id) const
{
    // For a section that is not shown the header is empty. Setting the width to 12 still leaves
    // its height at 0, so the result counts as empty and getKeyboardTargets drops it.
    const auto header = layout.getSectionHeaderBounds (id);
    const auto card = layout.getSectionPanelBounds (id);
    return header.withX (card.getX() + 10).withWidth (12);
}

bool EditorHotZones::tempoBodyReachable() const noexcept
{
    // Nothing here clears the tempo rectangles when the card is collapsed or hidden, so callers
    // check this before they look at them.
    return layout.displayMode != TonlarkEditorLayout::EditorDisplayMode::tuner && layout.isSectionBodyVisible (SectionId::tempo);
}

EditorHotZones::Hit EditorHotZones::hitTest (juce::Point<int> p) const
{
    // Actions other than selectGuidedString carry index -1.
    const auto hit = [] (Action action, int index = -1)
    { return Hit { action, index }; };

    if (correlationToggleActive() && layout.getCorrelationMeterToggleBounds().contains (p))
        return hit (Action::toggleCorrelationMeter);

    // The pills lie inside their header rows, so they have to be tested before the headers below.
    // The other way round, a click on a pill would collapse the card instead of switching its
    // analysis.
    if (isShown (SectionId::pitch) && layout.getSectionEnableToggleBounds (SectionId::pitch).contains (p))
        return hit (Action::toggleTunerAnalysis);

    if (isShown (SectionId::tempo) && layout.getSectionEnableToggleBounds (SectionId::tempo).contains (p))
        return hit (Action::toggleTempoAnalysis);

    if (isFull() && layout.getSectionHeaderBounds (SectionId::inputHost).contains (p))
        return hit (Action::toggleHostSection);

    // A point on one of the header's own controls does not count as a header click. It falls
    // through to the later tests and normally ends as no action, which leaves the click to the
    // control.
    if (isShown (SectionId::pitch) && layout.getSectionHeaderBounds (SectionId::pitch).contains (p) && ! anyContains (tunerHeaderControls, p))
        return hit (Action::toggleTunerSection);

    if (isShown (SectionId::tempo) && layout.getSectionHeaderBounds (SectionId::tempo).contains (p) && ! anyContains (tempoHeaderButtons, p))
        return hit (Action::toggleTempoSection);

    // No display mode or expansion check guards this list: whoever fills it decides when strings
    // answer, by leaving it empty otherwise. The position in the list is the string index that is
    // reported.
    for (int i = 0; i < static_cast<int> (guidedStringTargets.size()) && i < 8; ++i)
        if (guidedStringTargets[(size_t) i].contains (p))
            return hit (Action::selectGuidedString, i);

    // Everything from here on belongs to the tempo card's body.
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

    // Tested last, so that the copy icon and the two pills win wherever they overlap the display.
    // Moved up, this test would turn a click on them into a tap.
    if (tempoDisplay.contains (p))
        return hit (Action::tapTempo);

    return {};
}

bool EditorHotZones::isClickable (juce::Point<int> p) const
{
    // Only a yes or no is needed, so the order of these tests does not matter as it does in
    // hitTest. Header rows are left out on purpose of the result: showsPointingHand adds them
    // under its own condition.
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

    // Only the chevron strip has a tooltip, not the rest of the header row, although a click
    // anywhere on the row toggles the card. The strip covers header x + 0 to 12 and the pill
    // normally starts at header x + 16, so the two never compete.
    if (isFull() && getChevronBounds (SectionId::inputHost).contains (p))
        return "Expand or collapse Host information";

    if (isShown (SectionId::pitch) && getChevronBounds (SectionId::pitch).contains (p))
        return "Expand or collapse Tuner";

    if (isShown (SectionId::tempo) && getChevronBounds (SectionId::tempo).contains (p))
        return "Expand or collapse Tempo";

    if (tempoBodyReachable() && layout.getCurrentEditorView() != TonlarkEditorLayout::EditorView::compact && tempoCopyIcon.contains (p))
        return "Copy the current tempo to the clipboard";

    return {};
}

//==============================================================================
EditorHotZones::KeyboardTarget EditorHotZones::describe (Hit hit, const TargetStates& states)
{
    // The bounds stay empty here, and so does the on state of the section and correlation targets,
    // because both depend on the layout. The caller fills them in.
    KeyboardTarget t;
    t.hit = hit;

    // Without a value the text stands alone. With "70.0 BPM" it becomes "Take half the tempo shown
    // (70.0 BPM)".
    const auto valued = [] (const char* text, const juce::String& value)
    { return value.isEmpty() ? juce::String (text) : juce::String (text) + " (" + value + ")"; };

    switch (hit.action)
    {
        case Action::toggleHostSection:
            t.title = "Host information card";
            t.description = "Expand or collapse Host information";
            break;
        case Action::toggleTunerSection:
            t.title = "Tuner card";
            t.description = "Expand or collapse Tuner";
            break;
        case Action::toggleTempoSection:
            t.title = "Tempo card";
            t.description = "Expand or collapse Tempo";
            break;
        case Action::toggleTunerAnalysis:
            t.title = "Tuner analysis";
            t.description = "Enable or disable tuner analysis";
            t.on = states.tunerAnalysisOn;
            break;
        case Action::toggleTempoAnalysis:
            t.title = "Tempo analysis";
            t.description = "Enable or disable tempo analysis";
            t.on = states.tempoAnalysisOn;
            break;
        case Action::toggleCorrelationMeter:
            t.title = "Stereo correlation";
            t.description = "Enable or disable stereo correlation analysis";
            break;
        case Action::copyTempo:
            t.title = "Copy tempo";
            t.description = "Copy the current tempo to the clipboard";
            break;
        case Action::adoptHalfTempo:
            t.title = "Half tempo";
            t.description = valued ("Take half the tempo shown", states.halfTempoValue);
            t.on = states.halfChosen;
            break;
        case Action::adoptDoubleTempo:
            t.title = "Double tempo";
            t.description = valued ("Take double the tempo shown", states.doubleTempoValue);
            t.on = states.doubleChosen;
            break;
        case Action::selectGuidedString:
        {
            // An index of -1 turns into a huge unsigned number and fails the size test, so a
            // missing name yields an empty string instead of a read outside the list.
            const auto i = (size_t) hit.stringIndex;
            const auto name = i < states.guidedStringNames.size() ? states.guidedStringNames[i] : juce::String();
            // Users count from 1: index 0 named "E2" reads "String 1: E2", and without a name just
            // "String 1".
            t.title = "String " + juce::String (hit.stringIndex + 1) + (name.isEmpty() ? juce::String() : ": " + name);
            t.description = "Tune this string";
            // With no string being tuned the current index is -1, which matches no guided string,
            // as those start at 0.
            t.on = hit.stringIndex == states.currentGuidedString;
            break;
        }
        // Neither is offered to the keyboard, so title and description stay empty.
        case Action::tapTempo:
        case Action::none:
            break;
    }

    return t;
}

std::vector<EditorHotZones::KeyboardTarget> EditorHotZones::getEveryKeyboardTarget()
{
    // Yields 17 targets, nine fixed actions and eight strings, with empty bounds. Default states
    // leave out string names and tempo values, so the texts can differ from those
    // getKeyboardTargets gives later; match targets by action and index, not by title.
    std::vector<KeyboardTarget> all;

    for (auto a : { Action::toggleHostSection, Action::toggleCorrelationMeter, Action::toggleTunerSection, Action::toggleTunerAnalysis,
                    Action::toggleTempoSection, Action::toggleTempoAnalysis, Action::copyTempo, Action::adoptHalfTempo, Action::adoptDoubleTempo })
        all.push_back (describe ({ a, -1 }, {}));

    for (int i = 0; i < maxGuidedStrings; ++i)
        all.push_back (describe ({ Action::selectGuidedString, i }, {}));

    return all;
}

// The same conditions as a click's (hitTest), so each target is there exactly
// while a click on it would do something.
std::vector<EditorHotZones::KeyboardTarget> EditorHotZones::getKeyboardTargets (const TargetStates& states) const
{
    std::vector<KeyboardTarget> targets;

    // A section's or the meter's own state says whether it is on; the rest
    // say it themselves (describe).
    const auto add = [&] (Action action, juce::Rectangle<int> bounds, std::optional<bool> on = {}, int index = -1)
    {
        // An empty rectangle means the part is not there at present, so no target is made for it.
        if (bounds.isEmpty())
            return;

        auto t = describe ({ action, index }, states);
        t.bounds = bounds;
        // An empty optional keeps what describe worked out. An optional holding false still counts
        // as a value and overrides it, which is how a collapsed card reports off.
        t.on = on.value_or (t.on);
        targets.push_back (t);
    };

    const auto expanded = [this] (SectionId id)
    { return layout.isSectionExpanded (id); };

    if (isFull())
        add (Action::toggleHostSection, getChevronBounds (SectionId::inputHost), expanded (SectionId::inputHost));

    if (correlationToggleActive())
        add (Action::toggleCorrelationMeter, layout.getCorrelationMeterToggleBounds(), layout.correlationMeterVisible);

    if (isShown (SectionId::pitch))
    {
        // The chevron strip stands for the whole header row here. Its middle lies clear of the
        // pill, so a click there toggles the card and not the analysis.
        add (Action::toggleTunerSection, getChevronBounds (SectionId::pitch), expanded (SectionId::pitch));
        add (Action::toggleTunerAnalysis, layout.getSectionEnableToggleBounds (SectionId::pitch));
    }

    if (isShown (SectionId::tempo))
    {
        add (Action::toggleTempoSection, getChevronBounds (SectionId::tempo), expanded (SectionId::tempo));
        add (Action::toggleTempoAnalysis, layout.getSectionEnableToggleBounds (SectionId::tempo));
    }

    for (int i = 0; i < static_cast<int> (guidedStringTargets.size()) && i < maxGuidedStrings; ++i)
        add (Action::selectGuidedString, guidedStringTargets[(size_t) i], {}, i);

    // The targets gathered so far stay valid when the tempo body is hidden, so they are returned
    // rather than an empty list.
    if (! tempoBodyReachable())
        return targets;

    const auto view = layout.getCurrentEditorView();

    if (view != TonlarkEditorLayout::EditorView::compact)
        add (Action::copyTempo, tempoCopyIcon);

    if (view == TonlarkEditorLayout::EditorView::defaultView)
    {
        add (Action::adoptHalfTempo, halfTempoPill);
        add (Action::adoptDoubleTempo, doubleTempoPill);
    }

    return targets;
}
