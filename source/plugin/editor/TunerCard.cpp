/*
 * Connects the tuner's selectors, buttons and reference pitch field to the commands object, and
 * draws the note, frequency and cents readout. The selector and the two toggle buttons write to
 * commands and then call refresh(nullptr), which gathers an input, computes a new model and
 * compares it with the stored one. A changed model is stored, pushed into the controls by
 * applyModel() and painted by paintBody(), which takes its texts and boxes from the model alone.
 * The reference pitch stays outside the model, so its handlers rewrite the field and repaint
 * themselves.
 */
#include "plugin/editor/TunerCard.h"

#include "plugin/editor/KorvaneLookAndFeel.h"

TunerCard::TunerCard (const TonlarkEditorLayout& layoutToUse, TunerCardCommands& commandsToUse)
    : SectionCard (layoutToUse, SectionId::pitch)
    , commands (commandsToUse)
{
    configureControls();

    // The children are added invisible; applyModel() then decides from the model which of them
    // show.
    for (auto* c : std::initializer_list<juce::Component*> { &displayModeSelector, &instrumentSelector, &tuningSelector,
                                                             &referencePitchEditor, &referencePitchResetButton,
                                                             &secondaryViewButton, &muteButton })
        addChildComponent (c);

    // Applied directly, not through refresh(), which would return without placing the controls if
    // the first model happened to equal a default-constructed one.
    model = TunerCardModel::compute (makeInput());
    applyModel();
}

TunerCard::~TunerCard()
{
    // A component does not own its look-and-feel, so the pointers are cleared before the member
    // controls are destroyed.
    for (auto* box : { &displayModeSelector, &instrumentSelector, &tuningSelector })
        box->setLookAndFeel (nullptr);

    // The cast gives the braced list a single element type, without which the loop's type could
    // not be deduced.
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
    // Item ids are the display mode plus one, because a combo box uses id 0 for "nothing
    // selected". Mode 1 selects id 2, and any other mode selects id 1.
    displayModeSelector.setSelectedId (commands.getDisplayMode() == 1 ? 2 : 1, juce::dontSendNotification);
    displayModeSelector.setTooltip ("Choose the primary tuner display");
    displayModeSelector.onChange = [this]
    {
        commands.setDisplayMode (displayModeSelector.getSelectedId() == 2 ? 1 : 0);
        refresh (nullptr);
    };

    // The instrument catalogue fills this selector once it is available; until
    // then the tuner is chromatic.
    instrumentSelector.addItem ("Chromatic", 1);
    instrumentSelector.setSelectedId (1, juce::dontSendNotification);
    instrumentSelector.setTooltip ("Choose chromatic or instrument-guided tuning");

    applyKorvaneStyle (referencePitchEditor);
    referencePitchEditor.setTextToShowWhenEmpty ("440.0 Hz", juce::Colours::white.withAlpha (0.36f));
    // A length of 0 means no limit. The allowed characters include the space and "Hz", so the text
    // that showReferencePitch() writes can also be typed.
    referencePitchEditor.setInputRestrictions (0, "0123456789. Hz");
    referencePitchEditor.setSelectAllWhenFocused (true);
    referencePitchEditor.setJustification (juce::Justification::centredLeft);
    referencePitchEditor.setBorder (juce::BorderSize<int> (0));
    referencePitchEditor.setIndents (0, 0);
    referencePitchEditor.setTooltip ("Set the reference pitch for A, from 430 to 450 Hz");
    showReferencePitch();

    // Parses the number in front of "Hz", in either letter case, and clamps it: "442.5 Hz" gives
    // 442.5, "500" gives 450 and "100" gives 430. The field is then rewritten from commands, so it
    // shows the stored value and not the typed text.
    const auto commitReferencePitch = [this]
    {
        const auto typed = referencePitchEditor.getText().trim().upToFirstOccurrenceOf ("Hz", false, true).trim();
        commands.setReferencePitchHz (juce::jlimit (430.0f, 450.0f, typed.getFloatValue()));
        showReferencePitch();
        repaint();
    };
    // Return and loss of focus share one handler, so a focus loss after Return parses the text
    // that the first commit wrote.
    referencePitchEditor.onReturnKey = commitReferencePitch;
    referencePitchEditor.onFocusLost = commitReferencePitch;

    referencePitchResetButton.setTooltip ("Reset reference pitch to A = 440 Hz");
    referencePitchResetButton.onClick = [this]
    {
        commands.setReferencePitchHz (440.0f);
        showReferencePitch();
        repaint();
    };

    secondaryViewButton.onClick = [this]
    {
        commands.returnFocusToEditor();
        // Flips the value held by commands; the button's own lit state follows in applyModel(), so
        // the two are not tracked separately.
        commands.setSecondaryViewEnabled (! commands.isSecondaryViewEnabled());
        refresh (nullptr);
    };

    muteButton.onClick = [this]
    {
        commands.returnFocusToEditor();
        commands.setMuteEnabled (! commands.isMuteEnabled());
        refresh (nullptr);
    };
}

void TunerCard::showReferencePitch()
{
    // Passing false suppresses the text change message, so a programmatic update is not taken for
    // typing.
    referencePitchEditor.setText (juce::String (commands.getReferencePitchHz(), 1) + " Hz", false);
}

std::vector<juce::Component*> TunerCard::getDimmingControls()
{
    // Mute is left out because the model keeps it at full alpha even with analysis off. The tuning
    // selector, whose alpha also carries its slot fade, is left out too.
    return { &displayModeSelector, &instrumentSelector, &referencePitchEditor, &referencePitchResetButton, &secondaryViewButton };
}

// Collects the values compute() works from. A new setting that affects the card has to be copied
// here, or refresh() cannot notice that it changed.
TunerCardModel::Input TunerCard::makeInput() const
{
    TunerCardModel::Input in;
    in.panel = getPanel();
    in.view = layout.getCurrentEditorView();
    in.bodyVisible = layout.isSectionBodyVisible (section);
    in.pitch = pitch;
    in.analysisEnabled = commands.isAnalysisEnabled();
    in.displayMode = commands.getDisplayMode();
    in.secondaryViewEnabled = commands.isSecondaryViewEnabled();
    in.muteEnabled = commands.isMuteEnabled();
    in.tuningCount = tuningSelector.getNumItems();
    return in;
}

bool TunerCard::refresh (const tonlark::AnalysisState* newSnapshot)
{
    // A null snapshot means only the settings or layout may have changed, so the last pitch is
    // kept and shown again.
    if (newSnapshot != nullptr)
        pitch = newSnapshot->pitch;

    auto next = TunerCardModel::compute (makeInput());

    // The comparison is on formatted text, so a move from 440.01 to 440.02 Hz, both "440.0 Hz",
    // causes no repaint as long as the cents text also stays the same.
    if (next == model)
        return false;

    // Stored first, because applyModel() and paintBody() both read the member.
    model = std::move (next);
    applyModel();
    repaint();
    return true;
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
    apply (referencePitchResetButton, model.referenceResetButton);

    // Sent without notification, otherwise setting the selector here would run its onChange
    // handler and re-enter refresh().
    displayModeSelector.setSelectedId (model.displayMode == 1 ? 2 : 1, juce::dontSendNotification);
    secondaryViewButton.setButtonText (model.secondaryViewText);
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

    const auto valid = model.hasReading;

    g.setColour (valid ? TonlarkPalette::accentColour : TonlarkPalette::mutedTextColour);
    g.setFont (juce::Font (model.noteHeight, juce::Font::bold));
    // A minimum scale of 1.0 forbids squeezing the glyphs horizontally, so note and frequency keep
    // their width as they change. The cents line below leaves this out and may be squeezed to fit.
    g.drawFittedText (model.noteText, model.noteBox, juce::Justification::centred, 1, 1.0f);

    g.setColour (valid ? juce::Colours::white.withAlpha (0.92f) : TonlarkPalette::mutedTextColour.withAlpha (0.56f));
    g.setFont (juce::Font (model.frequencyHeight, juce::Font::bold));
    g.drawFittedText (model.frequencyText, model.frequencyBox, juce::Justification::centred, 1, 1.0f);

    g.setColour (TonlarkPalette::mutedTextColour);
    g.setFont (juce::Font (model.centsHeight, valid ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (model.centsText, model.centsBox, juce::Justification::centred, 1);
}
