/*
 * Runs the tuner card: its selectors, reference pitch field and buttons, the note with cents and
 * frequency, the needle and strobe displays, and the string slots. Control callbacks write to the
 * commands object or the tuner and then call refresh, which computes the model again; applyModel
 * puts that model on the controls, and the paint methods draw from it. The tuner holds the reading
 * logic, while the commands hold settings such as the reference pitch and the display mode. The
 * last pitch is kept, so a refresh without a new snapshot can still rebuild the card.
 */
#include "plugin/editor/tuner/TunerCard.h"

#include "plugin/editor/shared/look/CardPainting.h"
#include "plugin/editor/shared/look/KorvaneLookAndFeel.h"

#include <cmath>

TunerCard::TunerCard (const TonlarkEditorLayout& layoutToUse, TunerCardCommands& commandsToUse)
    : SectionCard (layoutToUse, SectionId::pitch)
    , commands (commandsToUse)
{
    configureControls();

    // The controls are added hidden; applyModel below decides which of them to show.
    for (auto* c : std::initializer_list<juce::Component*> { &displayModeSelector, &instrumentSelector, &tuningSelector,
                                                             &referencePitchEditor, &referencePitchResetButton,
                                                             &secondaryViewButton, &muteButton })
        addChildComponent (c);

    model = TunerCardModel::compute (makeInput());
    applyModel();
}

TunerCard::~TunerCard()
{
    // The look-and-feel is taken off while the controls still exist, because JUCE expects no
    // component to use one that is being destroyed.
    for (auto* box : { &displayModeSelector, &instrumentSelector, &tuningSelector })
        box->setLookAndFeel (nullptr);

    for (auto* button : { static_cast<juce::TextButton*> (&referencePitchResetButton), &secondaryViewButton, &muteButton })
        button->setLookAndFeel (nullptr);
}

void TunerCard::configureControls()
{
    for (auto* button : { static_cast<juce::TextButton*> (&referencePitchResetButton), &secondaryViewButton, &muteButton })
        applyKorvaneStyle (*button);

    for (auto* box : { &displayModeSelector, &instrumentSelector, &tuningSelector })
        applyKorvaneStyle (*box);

    displayModeSelector.addItem ("Needle", 1);
    displayModeSelector.addItem ("Strobe", 2);
    // Item ids start at 1, since JUCE keeps 0 for no selection, while the mode counts from 0: mode
    // 1 is item 2, and other values show as Needle.
    displayModeSelector.setSelectedId (commands.getDisplayMode() == 1 ? 2 : 1, juce::dontSendNotification);
    displayModeSelector.setTooltip ("Choose the primary tuner display");
    displayModeSelector.onChange = [this]
    {
        commands.setDisplayMode (displayModeSelector.getSelectedId() == 2 ? 1 : 0);
        refresh (nullptr);
    };

    // The item id is the mode's own number, so the callback can cast the selected id straight back
    // to a mode.
    for (const auto& instrument : tonlark::getInstrumentDefinitions())
        instrumentSelector.addItem (instrument.name, static_cast<int> (instrument.mode));

    instrumentSelector.setSelectedId (static_cast<int> (tonlark::TunerMode::Chromatic), juce::dontSendNotification);
    instrumentSelector.setTooltip ("Choose chromatic or instrument-guided tuning");
    instrumentSelector.onChange = [this]
    { setInstrument (static_cast<tonlark::TunerMode> (instrumentSelector.getSelectedId())); };
    tuningSelector.onChange = [this]
    { setTuning (tuningSelector.getSelectedId()); };
    populateTuningSelector();

    applyKorvaneStyle (referencePitchEditor);
    referencePitchEditor.setTextToShowWhenEmpty ("440.0 Hz", juce::Colours::white.withAlpha (0.36f));
    // There is no length limit; the letters H and z and the space are allowed so that the field's
    // own text, such as 440.0 Hz, can be edited in place.
    referencePitchEditor.setInputRestrictions (0, "0123456789.,Hz ");
    referencePitchEditor.setSelectAllWhenFocused (true);
    referencePitchEditor.setJustification (juce::Justification::centredLeft);
    referencePitchEditor.setBorder (juce::BorderSize<int> (0));
    referencePitchEditor.setIndents (0, 0);
    referencePitchEditor.setTooltip ("Set the reference pitch for A, from 430 to 450 Hz");
    showReferencePitch();

    referencePitchEditor.onReturnKey = [this]
    { commitReferencePitch (referencePitchEditor.getText()); };
    referencePitchEditor.onFocusLost = [this]
    { commitReferencePitch (referencePitchEditor.getText()); };

    referencePitchResetButton.setTooltip ("Reset reference pitch to A = 440 Hz");
    referencePitchResetButton.onClick = [this]
    { commitReferencePitch ("440"); };

    secondaryViewButton.onClick = [this]
    {
        commands.returnFocusToEditor();
        commands.setSecondaryViewEnabled (! commands.isSecondaryViewEnabled());
        refresh (nullptr);
    };

    muteButton.onClick = [this]
    {
        commands.returnFocusToEditor();
        commands.setMuteEnabled (! commands.isMuteEnabled());
        refresh (nullptr);
    };

    // For screen readers.
    setAccessibleText (displayModeSelector, "Tuner display", "Choose the primary tuner display");
    setAccessibleText (instrumentSelector, "Instrument", "Choose chromatic or instrument-guided tuning");
    setAccessibleText (tuningSelector, "Tuning", "Choose the tuning of the instrument");
    setAccessibleText (referencePitchEditor, "Reference pitch for A", "Set the reference pitch for A, from 430 to 450 Hz");
    setAccessibleText (referencePitchResetButton, "Reset reference pitch", "Reset reference pitch to A = 440 Hz");
    setAccessibleText (secondaryViewButton, "Secondary tuner display", "Show or hide a small display of the other kind");
    setAccessibleText (muteButton, "Mute", "Silence the output while you tune");
}

void TunerCard::showReferencePitch()
{
    referencePitchEditor.setText (juce::String (commands.getReferencePitchHz(), 1) + " Hz", false);
}

void TunerCard::commitReferencePitch (const juce::String& typed)
{
    // The processor rounds to a tenth; an entry that is no number keeps the
    // pitch there was.
    commands.setReferencePitchHz (TunerCardModel::readReferencePitchEntry (typed, commands.getReferencePitchHz()));
    // Read back from the commands, so the field shows the pitch that was kept and not the text
    // typed.
    showReferencePitch();
    tuner.setReferencePitchHz (commands.getReferencePitchHz());
    tuner.reset();
    refresh (nullptr);
}

// The processor owns the reference pitch; a state loaded elsewhere can change it.
void TunerCard::followReferencePitch()
{
    const auto hz = commands.getReferencePitchHz();

    // An exact comparison works because the tuner keeps a value from 430 to 450 unchanged: once it
    // is passed on, the next refresh finds the two equal and the tuned marks survive.
    if (hz != tuner.getReferencePitchHz())
    {
        tuner.setReferencePitchHz (hz);
        tuner.reset();

        // An entry being typed is not overwritten; leaving the field commits it and brings the
        // text up to date.
        if (! referencePitchEditor.hasKeyboardFocus (true))
            showReferencePitch();
    }
}

void TunerCard::setInstrument (tonlark::TunerMode mode)
{
    // The tuner is set first, because the selector and the list of tunings below are read from it.
    tuner.setInstrument (mode, tonlark::getDefaultTuningIdForMode (mode));
    instrumentSelector.setSelectedId (static_cast<int> (tuner.getTunerMode()), juce::dontSendNotification);
    populateTuningSelector();
    refresh (nullptr);
}

void TunerCard::selectGuidedString (int index)
{
    tuner.selectGuidedString (index);
    refresh (nullptr);
}

void TunerCard::setTuning (int tuningId)
{
    // Chromatic has no tuning to choose, and a selector without a selection reports id 0.
    if (! tuner.isGuided() || tuningId <= 0)
        return;

    tuner.setInstrument (tuner.getTunerMode(), tuningId);
    refresh (nullptr);
}

void TunerCard::populateTuningSelector()
{
    // Filled without notifications, so rebuilding the list does not call setTuning through the
    // selector's callback and reset the tuner a second time.
    tuningSelector.clear (juce::dontSendNotification);

    for (const auto& option : tonlark::getTuningOptionsForMode (tuner.getTunerMode()))
        tuningSelector.addItem (option.name, option.id);

    if (tuner.getTuningId() > 0)
        tuningSelector.setSelectedId (tuner.getTuningId(), juce::dontSendNotification);
}

std::vector<juce::Component*> TunerCard::getDimmingControls()
{
    return { &displayModeSelector, &instrumentSelector, &referencePitchEditor, &referencePitchResetButton, &secondaryViewButton };
}

TunerCardModel::Input TunerCard::makeInput() const
{
    // The model sees the card only through this input: a setting that should change the layout or
    // the texts has to be put in here.
    TunerCardModel::Input in;
    in.panel = getPanel();
    in.view = layout.getCurrentEditorView();
    in.bodyVisible = layout.isSectionBodyVisible (section);
    in.pitch = pitch;
    in.tuner = tuner;
    in.tuningSlotAlpha = tuningSlotAlpha;
    in.analysisEnabled = commands.isAnalysisEnabled();
    in.displayMode = commands.getDisplayMode();
    in.secondaryViewEnabled = commands.isSecondaryViewEnabled();
    in.muteEnabled = commands.isMuteEnabled();
    in.tuningCount = tuningSelector.getNumItems();
    return in;
}

bool TunerCard::refresh (const tonlark::AnalysisState* newSnapshot, double nowSeconds)
{
    const auto isNewTick = nowSeconds != lastTickSeconds;
    // The first call has no previous time and assumes 1/30 s. Later steps are limited to 0.2 s, so
    // a stalled timer does not make the strobe jump, and a clock that went back counts as 0.
    const auto dt = lastTickSeconds >= 0.0 ? juce::jlimit (0.0, 0.2, nowSeconds - lastTickSeconds) : 1.0 / 30.0;
    lastTickSeconds = nowSeconds;
    followReferencePitch();

    if (newSnapshot != nullptr)
    {
        pitch = newSnapshot->pitch;
        tuner.update (pitch, nowSeconds, dt);
    }

    // The tuning selector's slot slides in for instruments with a choice of
    // tunings and out for the others, one step per tick (a click that
    // refreshes the card between ticks does not speed it up).
    if (isNewTick)
    {
        const auto target = tuningSelector.getNumItems() >= 2 ? 1.0f : 0.0f;
        // Each tick covers 24 % of the way left: from 0 to 1 it goes 0.24, 0.42, 0.56 and so on,
        // and after 17 ticks the rest is below 0.01 and snaps to the target.
        tuningSlotAlpha += (target - tuningSlotAlpha) * 0.24f;

        if (std::abs (target - tuningSlotAlpha) < 0.01f)
            tuningSlotAlpha = target;
    }

    return takeModel (model, TunerCardModel::compute (makeInput()));
}

void TunerCard::applyModel()
{
    const auto apply = [this] (juce::Component& c, const TunerCardModel::Control& state)
    {
        placeControl (c, state.bounds, state.shown, state.enabled);
        c.setAlpha (state.alpha);
    };

    apply (displayModeSelector, model.displayModeSelector);
    apply (instrumentSelector, model.instrumentSelector);
    apply (tuningSelector, model.tuningSelector);
    apply (secondaryViewButton, model.secondaryViewButton);
    apply (muteButton, model.muteButton);
    apply (referencePitchEditor, model.referenceEditor);

    // The field's text follows its height on screen, up to 13 px.
    const auto fieldFont = juce::Font (juce::jmin (13.0f, 0.58f * static_cast<float> (referencePitchEditor.getHeight())));

    // A field 20 px high gets text of 11.6 px, and from 23 px on it is 13. The test skips a field
    // without height and avoids setting the same font again.
    if (referencePitchEditor.getHeight() > 0 && referencePitchEditor.getFont().getHeight() != fieldFont.getHeight())
    {
        referencePitchEditor.setFont (fieldFont);
        // JUCE applies setFont to text added later, so the text already in the field is changed
        // separately.
        referencePitchEditor.applyFontToAllText (fieldFont);
    }
    apply (referencePitchResetButton, model.referenceResetButton);

    // Silent, so that showing the mode does not run the selector's callback and write the mode
    // back.
    displayModeSelector.setSelectedId (model.displayMode == 1 ? 2 : 1, juce::dontSendNotification);
    secondaryViewButton.setButtonText (model.secondaryViewText);
    secondaryViewButton.setTooltip (model.secondaryViewTooltip);
    muteButton.setTooltip (model.muteTooltip);
    secondaryViewButton.setToggleState (model.secondaryViewOn, juce::dontSendNotification);
    muteButton.setToggleState (model.muteOn, juce::dontSendNotification);
}

void TunerCard::paintBody (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (model.contentOpacity);

    if (model.showsReferenceLabel)
    {
        g.setColour (TonlarkPalette::mutedTextColour);
        g.setFont (juce::Font (10.4f));
        g.drawText ("A =", model.referenceLabelBox, juce::Justification::centredLeft, false);
    }

    paintStringSlots (g);
    paintNote (g);

    g.setColour (model.hasReading ? TonlarkPalette::mutedTextColour : TonlarkPalette::mutedTextColour.withAlpha (0.56f));
    g.setFont (juce::Font (model.frequencyHeight));
    g.drawFittedText (model.frequencyText, model.frequencyBox, juce::Justification::centred, 1);

    const auto textColour = TonlarkPalette::mutedTextColour;
    drawTunerNeedleDisplay (g, model.needle, model.centsColour, textColour);
    drawTunerStrobeDisplay (g, model.strobe, model.centsColour, textColour);
    drawTunerNeedleDisplay (g, model.smallNeedle, model.centsColour, textColour);
    drawTunerStrobeDisplay (g, model.smallStrobe, model.centsColour, textColour);

    g.setColour (model.centsColour);
    g.setFont (juce::Font (model.centsHeight, model.centsBold ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (model.centsText, model.centsBox, juce::Justification::centred, 1);
}

void TunerCard::paintStringSlots (juce::Graphics& g)
{
    const auto accent = TonlarkPalette::accentColour;

    for (const auto& slot : model.stringSlots)
    {
        const auto r = slot.bounds.toFloat();
        // A stroke is centred on its path, so the outline is pulled in by half a pixel to keep it
        // about within the slot.
        const auto outline = r.reduced (0.5f);

        if (slot.current)
        {
            g.setColour (accent.withAlpha (0.24f));
            g.fillRoundedRectangle (r, 8.0f);
            g.setColour (accent.withAlpha (0.78f));
            g.drawRoundedRectangle (outline, 8.0f, 1.3f);
        }
        else if (slot.tuned)
        {
            g.setColour (accent.withAlpha (0.13f));
            g.fillRoundedRectangle (r, 8.0f);
            g.setColour (accent.withAlpha (0.42f));
            g.drawRoundedRectangle (outline, 8.0f, 0.8f);
        }
        else
        {
            g.setColour (juce::Colour (0xFF121417));
            g.fillRoundedRectangle (r, 8.0f);
            g.setColour (juce::Colours::white.withAlpha (0.055f));
            g.drawRoundedRectangle (outline, 8.0f, 0.8f);
        }

        g.setColour (slot.current || slot.tuned ? accent : juce::Colours::white.withAlpha (0.84f));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawFittedText (slot.label, slot.bounds, juce::Justification::centred, 1);

        if (slot.tuned)
        {
            g.setFont (juce::Font (10.0f, juce::Font::bold));
            // The mark takes the rightmost 12 px of the slot, so it stays in place whatever the
            // label's length.
            g.drawText (juce::String::fromUTF8 ("\xe2\x9c\x93"), slot.bounds.withTrimmedLeft (slot.bounds.getWidth() - 12),
                        juce::Justification::centred, false);
        }
    }
}

void TunerCard::paintNote (juce::Graphics& g)
{
    const auto t = model.inTuneWeight;
    g.setFont (juce::Font (model.noteHeight, juce::Font::bold));

    if (t > 0.001f)
    {
        // A soft glow around the note while it is in tune.
        const auto accent = TonlarkPalette::accentColour;
        // The weight scales the glow and the white in the note together: at 0.5 the two glow
        // layers have alpha 0.06 and 0.14 and the note is 10 % white, so the effect grows smoothly
        // as the string comes into tune.
        g.setColour (accent.withAlpha (0.12f * t));
        g.drawFittedText (model.noteText, model.noteBox.expanded (3, 2), juce::Justification::centred, 1, 1.0f);
        g.setColour (accent.withAlpha (0.28f * t));
        g.drawFittedText (model.noteText, model.noteBox.expanded (1), juce::Justification::centred, 1, 1.0f);
        g.setColour (accent.interpolatedWith (juce::Colours::white, 0.2f * t));
    }
    else
    {
        g.setColour (model.centsColour);
    }

    g.drawFittedText (model.noteText, model.noteBox, juce::Justification::centred, 1, 1.0f);
}

// Collapsed: a small scale with the cents marker, and the note.
void TunerCard::paintCollapsedSummary (juce::Graphics& g, juce::Rectangle<int> panel)
{
    // For a panel at 0, 0 of 400 by 40 px, 380 are usable and 88 at the left are kept free, which
    // leaves a width v of 292 from tx = 98 and a height f of 26.
    const auto usable = juce::jmax (panel.getWidth() - 20, 0);
    const auto leftRoom = juce::jmin (usable, 88);
    const auto tx = panel.getX() + 10 + leftRoom, ty = panel.getY() + 7;
    const auto v = usable - leftRoom, f = juce::jmax (panel.getHeight() - 14, 0);

    if (v <= 0 || f <= 0)
        return;

    // The note gets 52 px, then a fifth of the room from 260 px on, up to 64: 292 / 5 gives 58, so
    // its box runs from 332 to 390.
    const auto n0 = v < 260 ? 52 : juce::jmin (v / 5, 64);
    const auto nw = juce::jmin (n0, v);
    const juce::Rectangle<int> noteBox (tx + v - nw, ty, nw, f);
    // The scale takes a third of the room but at least 112 px, as far as the note leaves it that
    // much: here the three limits are 226, 112 and 234, so s is 112.
    const auto s = juce::jmin (juce::jmax (v - n0, 120) - 8, juce::jmax (v / 3, 112), v - nw);
    const auto bw = static_cast<float> (juce::jmax (s - 18, 0));
    const auto bh = static_cast<float> (juce::jmax (f - 10, 0));
    // This ends the bar 12 px left of the note box: 98 + 292 - 58 + 6 - 112 starts it at 226, and
    // its width of 112 - 18 = 94 takes it to 320.
    const auto bx = static_cast<float> (tx + v - nw + 6 - s);
    const auto by = static_cast<float> (panel.getY() + 12);
    const auto muted = TonlarkPalette::mutedTextColour;

    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRoundedRectangle (juce::Rectangle<float> (bx, by, bw, bh).expanded (1.5f, 0.5f), 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle ({ bx - 1.0f, by, bw + 2.0f, bh }, 4.0f, 0.9f);

    g.setColour (muted.withAlpha (0.3f));
    g.fillRect (bx, by + bh * 0.5f - 0.5f, bw, 1.0f);
    g.fillRect (bx + 1.0f, by + 1.0f, 1.0f, juce::jmax (bh - 2.0f, 0.0f));
    g.fillRect (bx + bw - 2.0f, by + 1.0f, 1.0f, juce::jmax (bh - 2.0f, 0.0f));
    g.setColour (muted.withAlpha (0.44f));
    const auto centre = bx + bw * 0.5f;
    g.fillRect (centre - 0.5f, by, 1.0f, bh);

    const auto markerColour = pitch.hasPitch ? TonlarkPalette::accentColour.withAlpha (0.92f) : muted.withAlpha (0.48f);
    // At position 1 the marker stops 3 px short of the bar's end: with a width of 94 the reach is
    // 44 px, so a position of 0.5 is 22 px right of the centre.
    const auto markerX = centre + juce::jmax (bw * 0.5f - 3.0f, 4.0f) * model.summaryMarkerPosition;
    g.setColour (markerColour);
    g.drawLine (markerX, by + 1.0f, markerX, by + bh - 1.0f, 1.6f);

    g.setFont (TonlarkFonts::getCollapsedSummaryFont());
    g.drawFittedText (model.summaryNoteText, noteBox, juce::Justification::centredRight, 1);
}
