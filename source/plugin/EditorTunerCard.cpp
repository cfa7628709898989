/*
 * Places, shows and paints the tuner section of the editor. The header geometry is computed in
 * design coordinates; it is scaled to local pixels when the controls are placed, and used unscaled
 * for the painted "A =" label. Visibility has to be settled before placing, since a hidden control
 * gets empty bounds. The painted card and the summary text share the formatters, which turn a
 * missing reading into placeholders.
 */
#include "plugin/PluginEditor.h"

#include "analysis/NoteNames.h"

namespace
{
bool hasValidReading (const tonlark::PitchResult& pitch) noexcept
{
    // A pitch flagged as present but with a negative note number counts as no reading, so no name
    // or octave is looked up for it.
    return pitch.hasPitch && pitch.midiNote >= 0;
}

juce::String formatNoteWithOctave (const tonlark::PitchResult& pitch)
{
    if (!hasValidReading (pitch))
        return "--";

    return juce::String (tonlark::getPitchClassName (pitch.midiNote)) + juce::String (tonlark::getOctaveNumber (pitch.midiNote));
}

juce::String formatFrequencyText (const tonlark::PitchResult& pitch)
{
    return hasValidReading (pitch) ? juce::String (pitch.frequencyHz, 1) + " Hz" : juce::String ("-- Hz");
}

juce::String formatCentsText (const tonlark::PitchResult& pitch)
{
    if (!hasValidReading (pitch))
        return "Waiting for pitch";

    // A minus sign comes with the number, so only the plus is added, and exactly zero gets
    // neither: 4.2 gives "+4.2 cents", -3 gives "-3.0 cents".
    return (pitch.cents > 0.0f ? "+" : "") + juce::String (pitch.cents, 1) + " cents";
}
} // namespace

// Shares out the header width, with rw as the width still free: the instrument, the tuning and the
// reference block are deducted first, and the display mode selector gets what is left up to its
// maximum. Example without mini layout or tuning slot: a panel 620 wide leaves 544 after the
// margins and the 56 offset, 436 after the instrument and 326 after the reference block; less 108
// and 48 that is 170, capped to 92.
TonlarkAudioProcessorEditor::TunerHeaderLayout TonlarkAudioProcessorEditor::getTunerHeaderLayout() const noexcept
{
    const auto panel = getSectionPanelBounds (SectionId::pitch);
    const auto mini = layout.isMiniLayout();

    // The tuning selector only claims its slot for instruments with several tunings.
    const auto reserveTuningSlot = !mini && tuningSelectorSlotAlpha > 0.01f;

    // Shrinks with a low panel but not below zero: a panel 30 high gives 10, one of 20 or less
    // gives 0.
    const auto hh = juce::jlimit (0, 20, panel.getHeight() - 20);
    const auto controlY = panel.getY() + 11;
    const auto controlHeight = juce::jmax (hh - 2, 0);
    const auto usableWidth = panel.getWidth() > 20 ? panel.getWidth() - 20 : 0;
    const auto x0 = panel.getX() + 10 + 56;
    auto rw = juce::jmax (usableWidth - 56, 0);

    const auto secondaryWidth = reserveTuningSlot ? 68 : 96;
    const auto muteWidth = mini ? 42 : (reserveTuningSlot ? 42 : 48);
    const auto referenceBlockWidth = reserveTuningSlot ? 98 : 110;
    const auto maxDisplayWidth = mini ? 76 : (reserveTuningSlot ? 76 : 92);

    const auto instrumentWidth = juce::jmin (rw, mini ? 108 : (reserveTuningSlot ? 85 : 108));
    const juce::Rectangle<int> instrument (panel.getX() + 10 + usableWidth - instrumentWidth, controlY, instrumentWidth, controlHeight);
    rw -= instrumentWidth;

    juce::Rectangle<int> tuning;

    if (reserveTuningSlot)
    {
        rw -= juce::jmin (rw, 6);
        const auto tuningWidth = juce::jmin (rw, 116);
        // x0 + rw is the right end of the free width here, so the selector ends 6 short of the
        // instrument while there is room.
        tuning = {x0 + rw - tuningWidth, controlY, tuningWidth, controlHeight};
        rw -= tuningWidth;
    }

    rw -= juce::jmin (rw, referenceBlockWidth);

    // Can go negative on a narrow panel; the sign decides below whether a gap follows the
    // selector. The 12 is a gap of 6 on either side of the secondary button.
    const auto unclampedDisplayWidth = rw + (mini ? 0 : -(secondaryWidth + 12)) - muteWidth;
    const auto displayWidth = juce::jmin (juce::jlimit (0, maxDisplayWidth, unclampedDisplayWidth), rw);
    const juce::Rectangle<int> display (x0, controlY, displayWidth, controlHeight);
    rw -= displayWidth;
    auto x = x0 + displayWidth;

    if (unclampedDisplayWidth > 0)
    {
        const auto gap = juce::jmin (rw, 6);
        rw -= gap;
        x += gap;
    }

    juce::Rectangle<int> secondary;

    if (!mini)
    {
        secondary = {x, panel.getY() + 10 + (hh - 18) / 2, secondaryWidth, 18};
        x += secondaryWidth + juce::jmax (0, juce::jmin (rw - secondaryWidth, 6));
    }

    const auto muteHeight = mini ? 16 : 18;
    const juce::Rectangle<int> mute (x, panel.getY() + 10 + (hh - muteHeight) / 2, muteWidth, muteHeight);
    const auto xm = mute.getRight();

    TunerHeaderLayout result;
    result.displayMode = display;
    result.instrument = instrument;
    result.tuning = tuning;
    result.secondaryView = secondary;
    result.mute = mute;
    result.referenceLabel = {xm + 10, panel.getY() + hh / 2 + 2, 22, 18};
    result.referenceEditor = {xm + 36, panel.getY() + hh / 2 + 1, 84, 18};
    result.referenceReset = {xm + 124, panel.getY() + hh / 2 - 2, 24, 24};
    return result;
}

void TonlarkAudioProcessorEditor::layoutTunerHeaderControls()
{
    const auto header = getTunerHeaderLayout();
    const auto shown = !getSectionPanelBounds (SectionId::pitch).isEmpty();
    const auto place = [this, shown] (juce::Component& c, juce::Rectangle<int> design)
    {
        c.setBounds (shown && c.isVisible() ? scaleBoundsToLocal (design) : juce::Rectangle<int>());
    };

    place (tunerDisplayModeSelector, header.displayMode);
    place (tunerModeSelector, header.instrument);
    // The selector rises into its slot as it fades in: 12 design units low near alpha 0, 6 at 0.5,
    // in place at 1.
    place (tuningSelector, header.tuning.translated (0, juce::roundToInt ((1.0f - tuningSelectorSlotAlpha) * 12.0f)));
    place (tunerSecondaryViewButton, header.secondaryView);
    place (tunerMuteButton, header.mute);
    place (referencePitchEditor, header.referenceEditor);
    place (referencePitchResetButton, header.referenceReset);
}

void TonlarkAudioProcessorEditor::updateTunerControlVisibility()
{
    const auto expanded = layout.isSectionBodyVisible (SectionId::pitch);
    const auto compact = layout.isCompactView();
    const auto regular = layout.isRegularView();

    juce::Component* regularOnly[]{&tunerSecondaryViewButton, &tunerModeSelector, &referencePitchEditor, &referencePitchResetButton};

    for (auto* c : regularOnly)
    {
        c->setVisible (expanded && regular);
        c->setEnabled (expanded && regular);
    }

    tunerDisplayModeSelector.setVisible (expanded && !compact);
    tunerDisplayModeSelector.setEnabled (expanded && !compact);
    tunerMuteButton.setVisible (expanded);
    tunerMuteButton.setEnabled (expanded);

    const auto tuningShown = expanded && regular && tuningSelectorSlotAlpha > 0.01f;
    tuningSelector.setVisible (tuningShown);
    // While it fades the selector can be seen but not used; it takes input only above 0.85 and
    // with at least two tunings to choose from.
    tuningSelector.setEnabled (tuningShown && tuningSelectorSlotAlpha > 0.85f && tuningSelector.getNumItems() >= 2);
}

void TonlarkAudioProcessorEditor::drawTunerCard (juce::Graphics& g, const tonlark::PitchResult& pitch) const
{
    const auto panel = getSectionPanelBounds (SectionId::pitch);
    const auto view = layout.getCurrentEditorView();
    const auto inset = view == EditorView::mini ? 7 : (view == EditorView::compact ? 8 : 10);
    const auto headerRoom = view == EditorView::mini ? 11 : (view == EditorView::compact ? 14 : 16);

    auto area = panel.reduced (inset);
    area.removeFromTop (juce::jmin (headerRoom + 8, area.getHeight()));

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (tunerAnalysisEnabled ? 1.0f : 0.38f);

    if (layout.isRegularView())
    {
        g.setColour (TonlarkPalette::mutedTextColour);
        g.setFont (juce::Font (10.4f));
        g.drawText ("A =", getTunerHeaderLayout().referenceLabel, juce::Justification::centredLeft, false);
    }

    const auto valid = hasValidReading (pitch);
    const auto noteHeight = view == EditorView::mini ? 29.0f : (view == EditorView::compact ? 38.0f : 54.0f);
    const auto frequencyHeight = view == EditorView::mini ? 16.0f : (view == EditorView::compact ? 26.0f : 40.0f);
    const auto centsHeight = view == EditorView::mini ? 9.0f : (view == EditorView::compact ? 12.0f : 16.0f);

    // The order of the cuts makes the layout: the note gets the full height on the left, the cents
    // strip only the width beside it, and the frequency the rest. In the default view an area 600
    // wide gives the note 180, not 200, and the strip is 26 high.
    auto noteBox = area.removeFromLeft (juce::jmin (area.getWidth() / 3, 180));
    auto centsBox = area.removeFromBottom (juce::roundToInt (centsHeight * 1.6f));

    g.setColour (valid ? TonlarkPalette::accentColour : TonlarkPalette::mutedTextColour);
    g.setFont (juce::Font (noteHeight, juce::Font::bold));
    g.drawFittedText (formatNoteWithOctave (pitch), noteBox, juce::Justification::centred, 1, 1.0f);

    g.setColour (valid ? juce::Colours::white.withAlpha (0.92f) : TonlarkPalette::mutedTextColour.withAlpha (0.56f));
    g.setFont (juce::Font (frequencyHeight, juce::Font::bold));
    g.drawFittedText (formatFrequencyText (pitch), area, juce::Justification::centred, 1, 1.0f);

    g.setColour (TonlarkPalette::mutedTextColour);
    g.setFont (juce::Font (centsHeight, valid ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (formatCentsText (pitch), centsBox, juce::Justification::centred, 1);
}

juce::String TonlarkAudioProcessorEditor::formatTunerSummaryText (const tonlark::PitchResult& pitch) const
{
    // Caught here so that one message appears instead of three placeholders in a row.
    if (!hasValidReading (pitch))
        return "Waiting for pitch";

    return formatNoteWithOctave (pitch) + "  " + formatFrequencyText (pitch) + "  " + formatCentsText (pitch);
}
