/*
 * Drives the tempo card of the plugin editor: it turns button presses into commands, follows the
 * analysis snapshots and shows the outcome. State flows one way: a handler changes the commands
 * object or a member and calls refresh, which takes in a snapshot if there is one, gathers
 * everything into a model input and computes a new model; applyModel and the paint methods then
 * read only that model. Taps and audio results are kept side by side, and the current source
 * decides which of them counts as active. The tempo on show comes from one calculation, which also
 * feeds the clipboard, the flash and the clock output. Menus answer asynchronously, so their
 * callbacks check that the card still exists.
 */
#include "plugin/editor/tempo/TempoCard.h"

#include "plugin/editor/shared/look/CardPainting.h"
#include "plugin/editor/shared/look/KorvaneLookAndFeel.h"
#include "plugin/editor/tempo/TapKey.h"
#include "plugin/editor/tempo/TempoCardPainting.h"

#include <functional>

namespace
{
// Monotonic seconds for the card's stamps and ages. They can be compared with each other but not
// with wall-clock time, and a change of the system clock does not disturb them.
double nowSeconds() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// How long a tap lights the display.
constexpr double tapPulseSeconds = 0.18;
} // namespace

// The controls are styled and given their handlers first, then added as children, and only then
// laid out from a first model, because applyModel needs all of them in place.
TempoCard::TempoCard (const TonlarkEditorLayout& layoutToUse, TempoCardCommands& commandsToUse)
    : SectionCard (layoutToUse, SectionId::tempo)
    , commands (commandsToUse)
{
    configureControls();
    // Primed with the stored switch, so the first refresh does not take it for a change made
    // elsewhere and restart the flash grid.
    flashWasEnabled = commands.isFlashEnabled();

    // addChildComponent leaves a control hidden; applyModel decides from the model which ones
    // appear.
    for (auto* c : getControls())
        addChildComponent (c);

    // Read, not pressed: the keyboard passes it by; a screen reader names it.
    syncIndicator.setJustificationType (juce::Justification::centred);
    syncIndicator.setFont (juce::Font (9.0f, juce::Font::bold));
    syncIndicator.setColour (juce::Label::textColourId, TonlarkPalette::accentColour);
    syncIndicator.setTooltip ("MIDI clock is being sent at the tempo on show");
    syncIndicator.setTitle ("MIDI clock out");
    syncIndicator.setDescription ("MIDI clock is being sent at the tempo on show");
    syncIndicator.setWantsKeyboardFocus (false);
    addChildComponent (syncIndicator);

    // The first model is stored and applied here directly, without a snapshot, so it shows empty
    // results and the settings read from the commands.
    model = TempoCardModel::compute (makeInput());
    applyModel();
}

TempoCard::~TempoCard()
{
    // Detaches any look set on a control while the controls are still alive, so none holds a
    // pointer to a look during its own destruction.
    for (auto* c : getControls())
        c->setLookAndFeel (nullptr);
}

// Lists the controls in enum order by casting 0 to numControls - 1, so the enumerators must stay
// contiguous. Styling, adding, and detaching the look all go through this list.
std::vector<juce::Component*> TempoCard::getControls()
{
    std::vector<juce::Component*> controls;

    for (int i = 0; i < TempoCardModel::numControls; ++i)
        controls.push_back (&getComponent (static_cast<Control> (i)));

    return controls;
}

// The one mapping from a model control to its component. A new enumerator needs a case here, or
// the styling, layout and accessibility loops reach the assertion at the end.
juce::Component& TempoCard::getComponent (Control c)
{
    switch (c)
    {
        case Control::tap:
            return tapButton;
        case Control::analyze:
            return analyzeButton;
        case Control::reset:
            return resetButton;
        case Control::flash:
            return flashButton;
        case Control::learn:
            return learnButton;
        case Control::clearKey:
            return clearKeyButton;
        case Control::lock:
            return lockButton;
        case Control::quantize:
            return quantizeButton;
        case Control::live:
            return liveButton;
        case Control::quantizeResolution:
            return quantizeResolutionButton;
        case Control::quarterNotes:
            return subdivisionButtons[0];
        case Control::eighthNotes:
            return subdivisionButtons[1];
        case Control::sixteenthNotes:
            return subdivisionButtons[2];
        case Control::preview:
            return previewButton;
        case Control::alternate:
            return alternateButton;
        case Control::settings:
            return settingsButton;
        case Control::lowCut:
            return lowCutButton;
        case Control::lowCutSlider:
            return lowCutSlider;
        case Control::highCut:
            return highCutButton;
        case Control::highCutSlider:
            return highCutSlider;
        case Control::spectralLift:
            return spectralLiftButton;
        case Control::spectralLiftSelector:
            return spectralLiftSelector;
        case Control::tempoRange:
            return tempoRangeSelector;
        case Control::count:
            break;
    }

    // Stops a debug build; a release build goes on with the tap button, since a reference has to
    // be returned.
    jassertfalse;
    return tapButton;
}

void TempoCard::configureControls()
{
    for (auto* c : getControls())
    {
        // The casts test base classes, so a button derived from TextButton, such as the
        // subdivision ones, is styled here too. A control of another type passes through unstyled.
        if (auto* button = dynamic_cast<juce::TextButton*> (c))
            applyKorvaneStyle (*button);
        else if (auto* slider = dynamic_cast<juce::Slider*> (c))
            applyKorvaneStyle (*slider);
        else if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            applyKorvaneStyle (*box);
    }

    // Flash flips its own toggle before its handler runs, so the handler reads the new state from
    // the button. Lock and Quantize instead negate the value held by the commands, and applyModel
    // sets their toggles afterwards.
    flashButton.setClickingTogglesState (true);

    // Every button hands the keyboard focus back to the editor first, so the
    // tap key keeps working.
    const auto onClick = [this] (juce::Button& button, std::function<void()> action)
    {
        // The action is moved into the stored handler, which therefore does not depend on the
        // local helper once this method has returned.
        button.onClick = [this, action = std::move (action)]
        {
            commands.returnFocusToEditor();
            action();
        };
    };

    tapButton.setTooltip ("Tap to set tempo manually");
    onClick (tapButton, [this]
             { tap(); });
    learnButton.setTooltip ("Assign a QWERTY key for Tap Tempo");
    onClick (learnButton, [this]
             { showLearnMenu(); });
    // The refresh updates the card at once; the key text and the Tap button's label are derived
    // from the commands and not stored here.
    onClick (clearKeyButton, [this]
             {
                 commands.clearTapKey();
                 refresh (nullptr); });
    analyzeButton.setTooltip ("Analyze tempo from DAW playback");
    onClick (analyzeButton, [this]
             { startAnalyze(); });
    liveButton.setTooltip ("Continuously analyze incoming audio");
    onClick (liveButton, [this]
             {
                 // Pressing Live while it runs falls back to Analyze, not to tapping, so this
                 // button moves between the two audio workflows.
                 if (getSource() == TempoSource::live)
                     startAnalyze();
                 else
                     startLive(); });
    previewButton.setTooltip ("Audition four quarter-note clicks at the displayed tempo");
    onClick (previewButton, [this]
             { startPreview(); });
    resetButton.setTooltip ("Clear the current tempo result and start over");
    onClick (resetButton, [this]
             { reset(); });
    flashButton.setTooltip ("Flash the Tempo card on each quarter-note beat");
    onClick (flashButton, [this]
             {
                 commands.setFlashEnabled (flashButton.getToggleState());
                 // Recorded here as well, so the refresh below sees no difference and does not
                 // treat the click as a change from elsewhere.
                 flashWasEnabled = flashButton.getToggleState();
                 flashGrid.reset();
                 refresh (nullptr); });
    lockButton.setTooltip ("Freeze the displayed BPM while analysis continues");
    onClick (lockButton, [this]
             { setLockEnabled (! commands.isLockEnabled()); });
    quantizeButton.setTooltip ("Quantize Tap Tempo to a selected BPM resolution");
    onClick (quantizeButton, [this]
             { setQuantizeEnabled (! commands.isQuantizeEnabled()); });
    onClick (quantizeResolutionButton, [this]
             { showQuantizeResolutionMenu(); });

    static const char* const subdivisionTexts[] { "1/4", "1/8", "1/16" };
    static const char* const subdivisionTooltips[] { "Taps represent quarter notes", "Taps represent eighth notes",
                                                     "Taps represent sixteenth notes" };

    // The index is also the value handed to setSubdivision: 0 for quarters, 1 for eighths, 2 for
    // sixteenths. The texts, the tooltips and the cases in getComponent must keep this order.
    for (int i = 0; i < 3; ++i)
    {
        auto& button = subdivisionButtons[(size_t) i];
        button.setButtonText (subdivisionTexts[i]);
        button.setName (TonlarkControlNames::tapSubdivision);
        button.setTooltip (subdivisionTooltips[i]);
        button.onClick = [this, i]
        { setSubdivision (i); };
    }

    alternateButton.setName (TonlarkControlNames::tempoAlternate);
    alternateButton.setTooltip ("Cycle through alternate high-confidence tempo candidates");
    onClick (alternateButton, [this]
             { cycleAlternate(); });
    settingsButton.setTooltip ("Tempo analysis settings");
    onClick (settingsButton, [this]
             { toggleSettings(); });

    // The tempo analysis settings panel.
    lowCutButton.setTooltip ("Enable or disable the tempo-analysis low-cut filter");
    highCutButton.setTooltip ("Enable or disable the tempo-analysis high-cut filter");

    // The range has to be set before loadSettingsControls sets a value, because a slider limits
    // its value to the range it has at that moment.
    const auto setUpSlider = [] (juce::Slider& slider, double low, double high, double step, int textBoxWidth)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (low, high, step);
        slider.setTextValueSuffix (" Hz");
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 18);
    };
    setUpSlider (lowCutSlider, 20.0, 200.0, 1.0, 58);
    setUpSlider (highCutSlider, 2000.0, 20000.0, 100.0, 68);

    spectralLiftButton.setTooltip ("Enable or disable analysis-only pitch shifting");
    // The item ids equal the number of octaves and are compared as such when loading and applying.
    // Id 0 is not available, as a combo box uses it for no selection.
    spectralLiftSelector.addItem ("+1 Octave", 1);
    spectralLiftSelector.addItem ("+2 Octaves", 2);
    spectralLiftSelector.setTooltip ("Choose the analysis pitch-shift amount");

    // The two flags say which switch to flip. The sliders pass false twice, so moving one changes
    // a frequency and leaves both switches alone.
    onClick (lowCutButton, [this]
             { applyAnalysisFilter (true, false); });
    onClick (highCutButton, [this]
             { applyAnalysisFilter (false, true); });
    onClick (spectralLiftButton, [this]
             { applySpectralLift (true); });

    // Dragging a slider sends every value on the way.
    lowCutSlider.onValueChange = [this]
    { applyAnalysisFilter (false, false); };
    highCutSlider.onValueChange = [this]
    { applyAnalysisFilter (false, false); };
    spectralLiftSelector.onChange = [this]
    { applySpectralLift (false); };

    tempoRangeSelector.setTooltip ("Choose the tempo range the detected tempo is read in (Auto: the detector chooses)");
    tempoRangeSelector.onChange = [this]
    { applyTempoRange(); };

    describeControls();
    // Comes after the ranges, items and handlers are set up; the values are loaded without
    // notification, so opening the editor sends nothing back to the detector.
    loadSettingsControls();
}

// Names and descriptions for screen readers; the buttons whose labels change
// (Tap [T], Learning..., 0.5) keep one name.
void TempoCard::describeControls()
{
    // One row of the table below, tying a control to its spoken name and its longer description.
    struct Description
    {
        Control control;
        const char* title;
        const char* description;
    };

    // Rows are matched by their control value and not by position, so their order is free. A new
    // control needs its own row to get a spoken name.
    static const Description descriptions[] {
        { Control::tap, "Tap", "Tap to set tempo manually" },
        { Control::analyze, "Analyze", "Analyze tempo from DAW playback" },
        { Control::reset, "Reset", "Clear the current tempo result and start over" },
        { Control::flash, "Flash", "Flash the Tempo card on each quarter-note beat" },
        { Control::learn, "Learn tap key", "Assign a QWERTY key for Tap Tempo" },
        { Control::clearKey, "Clear tap key", "Remove the key assigned to Tap Tempo" },
        { Control::lock, "Lock", "Freeze the displayed BPM while analysis continues" },
        { Control::quantize, "Quantize", "Quantize Tap Tempo to a selected BPM resolution" },
        { Control::live, "Live", "Continuously analyze incoming audio" },
        { Control::quantizeResolution, "Quantize resolution", "Choose the BPM step taps are rounded to" },
        { Control::quarterNotes, "Quarter notes", "Taps represent quarter notes" },
        { Control::eighthNotes, "Eighth notes", "Taps represent eighth notes" },
        { Control::sixteenthNotes, "Sixteenth notes", "Taps represent sixteenth notes" },
        { Control::preview, "Preview", "Audition four quarter-note clicks at the displayed tempo" },
        { Control::alternate, "Alternate tempo", "Cycle through alternate high-confidence tempo candidates" },
        { Control::settings, "Tempo analysis settings", "Open or close the tempo analysis settings" },
        { Control::lowCut, "Low cut", "Enable or disable the tempo-analysis low-cut filter" },
        { Control::lowCutSlider, "Low cut frequency", "The tempo analysis ignores the audio below this frequency" },
        { Control::highCut, "High cut", "Enable or disable the tempo-analysis high-cut filter" },
        { Control::highCutSlider, "High cut frequency", "The tempo analysis ignores the audio above this frequency" },
        { Control::spectralLift, "Pitch shift", "Enable or disable analysis-only pitch shifting" },
        { Control::spectralLiftSelector, "Pitch shift amount", "Choose the analysis pitch-shift amount" },
        { Control::tempoRange, "Tempo range", "Choose the tempo range the detected tempo is read in (Auto: the detector chooses)" },
    };

    for (const auto& d : descriptions)
        setAccessibleText (getComponent (d.control), d.title, d.description);
}

void TempoCard::loadSettingsControls()
{
    const auto filter = commands.getAnalysisFilter();
    // A stored frequency outside the slider's range is shown at the nearest end: 250 Hz appears as
    // 200. The next filter change then sends the slider's value, 200.
    lowCutSlider.setValue (filter.lowCutHz, juce::dontSendNotification);
    highCutSlider.setValue (filter.highCutHz, juce::dontSendNotification);
    // Anything but one octave is shown as two, the same rule applySpectralLift uses when it writes
    // the choice.
    spectralLiftSelector.setSelectedId (commands.getSpectralLift().octaves == 1 ? 1 : 2, juce::dontSendNotification);
    loadTempoRangeChoices();
}

// The list is rebuilt from the stored band, so a band that is none of the
// presets (from a state written elsewhere) is listed and shown as it is.
void TempoCard::loadTempoRangeChoices()
{
    const auto stored = commands.getPreferredTempoRange();
    // Kept as a member because applyTempoRange looks the selected id up in this list. The list and
    // the selector's items must therefore be rebuilt together.
    tempoRangeChoices = TempoRangeChoices::getChoices (stored.minBpm, stored.maxBpm);
    // Clearing and selecting are silent; a notification would run applyTempoRange in the middle of
    // the rebuild and write a range back.
    tempoRangeSelector.clear (juce::dontSendNotification);

    for (const auto& choice : tempoRangeChoices)
        tempoRangeSelector.addItem (choice.text, choice.id);

    tempoRangeSelector.setSelectedId (TempoRangeChoices::getSelectedId (stored.minBpm, stored.maxBpm), juce::dontSendNotification);
}

// The filters' switches and frequencies go to the detector together, so the
// detector always has the whole picture.
void TempoCard::applyAnalysisFilter (bool flipLowCut, bool flipHighCut)
{
    // Starts from the stored filter so that a switch not being flipped keeps its state.
    auto filter = commands.getAnalysisFilter();
    // Unequal works as a conditional flip: on with a flip gives off, off with a flip gives on, and
    // without a flip the value stays.
    filter.lowCutOn = filter.lowCutOn != flipLowCut;
    filter.highCutOn = filter.highCutOn != flipHighCut;
    // Both frequencies are read from the sliders even when only a switch was pressed, so the
    // sliders are the source of the values sent.
    filter.lowCutHz = static_cast<float> (lowCutSlider.getValue());
    filter.highCutHz = static_cast<float> (highCutSlider.getValue());
    commands.setAnalysisFilter (filter);
    refresh (nullptr);
}

// The pitch-shift choice is kept while it is switched off.
void TempoCard::applySpectralLift (bool flip)
{
    auto lift = commands.getSpectralLift();
    // The same conditional flip as for the filters: the button passes true, while a new choice in
    // the selector passes false and keeps the switch.
    lift.on = lift.on != flip;
    lift.octaves = spectralLiftSelector.getSelectedId() == 1 ? 1 : 2;
    commands.setSpectralLift (lift);
    refresh (nullptr);
}

void TempoCard::applyTempoRange()
{
    // The selector holds only ids and texts; the limits in BPM come from the list built together
    // with it.
    const auto choice = TempoRangeChoices::findChoice (tempoRangeChoices, tempoRangeSelector.getSelectedId());
    commands.setPreferredTempoRange ({ choice.minBpm, choice.maxBpm });
    refresh (nullptr);
}

void TempoCard::toggleSettings()
{
    // The panel can be opened or closed by its button in the default view only. closeSettings has
    // no such check, so it works in any view.
    if (layout.getCurrentEditorView() != EditorView::defaultView)
        return;

    settingsExpanded = ! settingsExpanded;
    refresh (nullptr);
}

void TempoCard::closeSettings()
{
    settingsExpanded = false;
    refresh (nullptr);
}

void TempoCard::cycleAlternate()
{
    // Taps have no alternates to step through, so the call is told whether the audio is being
    // followed. Nothing is redrawn when it reports no change.
    if (alternates.cycle (getSource() != TempoSource::tap))
    {
        // A selected alternate and an adopted half or double replace each other; adoptSuggestion
        // clears the other side in the same way.
        halfDouble.clear();
        refresh (nullptr);
    }
}

// Collects the present situation into a context and lets the half/double logic decide. The outcome
// is either held there as the adopted tempo or, under a lock, returned as a new tempo for the
// lock.
void TempoCard::adoptSuggestion (TempoSuggestion suggestion)
{
    alternates.clearSelection();

    TempoHalfDouble::Context context;
    context.followingAudio = getSource() != TempoSource::tap;
    context.locked = commands.isLockEnabled();
    context.lockedBpm = commands.getLockedBpm();
    auto presentation = getDisplaySettings();
    // Taken out so the base is presented as it stands beneath the lock; the locked tempo travels
    // separately in the context.
    presentation.locked = false;
    context.presentedBaseBpm = DisplayedTempo::present (DisplayedTempo::getBaseTempoBpm (getActiveResult()), presentation);

    // A positive answer is the tempo the lock moves to. Zero means there is no lock to change.
    if (const auto newLock = halfDouble.adopt (suggestion, context); newLock > 0.0f)
        commands.setLock (true, newLock);

    refresh (nullptr);
}

//==============================================================================
void TempoCard::tap()
{
    // Choices made on the audio's tempo are dropped first and the detection is stopped before the
    // tap is registered, so the tap is not mixed with a running audio workflow.
    halfDouble.clear();
    alternates.clearSelection();
    commands.stopAudioDetection();
    flashGrid.stop();
    // Stamped before the refresh, so the pulse starts at full strength in the model computed just
    // below.
    lastTapSeconds = nowSeconds();
    commands.registerTap();
    refresh (nullptr);
}

void TempoCard::startAnalyze()
{
    enterAudioWorkflow (TempoSource::analyze);
    refresh (nullptr);
}

void TempoCard::startLive()
{
    enterAudioWorkflow (TempoSource::live);
    refresh (nullptr);
}

// Entering Analyze or Live always sends the start command, also when that
// workflow runs already: a second press of Analyze starts it over.
void TempoCard::enterAudioWorkflow (TempoSource source)
{
    // Clears what belonged to the previous run before the start command goes out. It does not
    // refresh: followSnapshot calls it from inside refresh, and a refresh here would call back
    // into the method still running. The other callers refresh themselves.
    lastBaseTempoBpm = 0.0f;
    alternates.clear();
    halfDouble.clear();
    flashGrid.stop();

    if (source == TempoSource::live)
        commands.startLive();
    else
        commands.startAnalyze();
}

// Notes which workflow to return to, empties the card's own state, resets the taps and the
// detection, and only then starts that workflow again.
void TempoCard::reset()
{
    // Taps give way to the audio; Live stays Live.
    const auto source = getSource() == TempoSource::live ? TempoSource::live : TempoSource::analyze;
    // Released first, because a lock takes precedence over every other tempo and would keep the
    // old number on show after the reset.
    commands.setLock (false, 0.0f);
    commands.stopPreview();

    // The card shows nothing until the restarted analysis publishes again.
    lastBaseTempoBpm = 0.0f;
    // A negative stamp means it has not happened, and makeInput tests for that before working out
    // an age. Zero would count as a valid copy time.
    copiedAtSeconds = -1.0;
    lastTapSeconds = -1.0;
    flashGrid.reset();
    beatMeter.reset();
    beatCount.reset();
    history.clear();
    // The card reads its own copies of the results, so they are emptied here too; otherwise the
    // old tempo would remain until the next snapshot.
    tapTempo = {};
    audioTempo = {};
    audioTempo.status = source == TempoSource::live ? tonlark::AudioTempoDetectStatus::WaitingForAudio
                                                    : tonlark::AudioTempoDetectStatus::WaitingForPlayback;
    // The fresh result would otherwise carry the default detector type until a snapshot fills in
    // the real one.
    audioTempo.detectorType = commands.getDetectorType();

    // Both resets come before the start command, so the new run begins from cleared taps and
    // detection.
    commands.resetTaps();
    commands.resetAudioDetection();
    enterAudioWorkflow (source);
    refresh (nullptr);
}

// Applies to taps already made as well, because the subdivision is used when presenting and not
// when tapping. Taps 250 ms apart are 240 BPM raw and show as 120 once they count as eighths.
void TempoCard::setSubdivision (int subdivision)
{
    commands.setSubdivision (subdivision);
    refresh (nullptr);
}

//==============================================================================
const tonlark::TempoResult& TempoCard::getActiveResult() const noexcept
{
    // Refers to a member that the next snapshot overwrites, so the reference is for use at once
    // and not for keeping.
    return getSource() == TempoSource::tap ? tapTempo : audioTempo.result;
}

// Gathers the choices that shape the shown tempo into a copy. Callers may alter it, as the lock
// code does, without changing any setting.
DisplayedTempo::Settings TempoCard::getDisplaySettings() const
{
    DisplayedTempo::Settings s;
    s.audioSource = getSource() != TempoSource::tap;
    s.subdivision = commands.getSubdivision();
    s.quantize = commands.isQuantizeEnabled();
    s.resolution = commands.getQuantizeResolution();
    s.locked = commands.isLockEnabled();
    s.lockedBpm = commands.getLockedBpm();
    s.alternateBpm = alternates.getSelectedBpm();
    s.adoptedBpm = halfDouble.getAdoptedBpm();
    return s;
}

float TempoCard::getDisplayedTempoBpm() const
{
    return DisplayedTempo::getDisplayedTempoBpm (getActiveResult(), getDisplaySettings());
}

// Locking takes the presented base tempo; with nothing to lock, nothing changes.
void TempoCard::setLockEnabled (bool enable)
{
    if (enable)
    {
        // The lock is switched off in this copy, so locking again while locked takes the current
        // base tempo and not the one already locked.
        auto settings = getDisplaySettings();
        settings.locked = false;
        const auto bpm = DisplayedTempo::present (DisplayedTempo::getBaseTempoBpm (getActiveResult()), settings);

        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // values.
        if (! (bpm > 0.0f))
            return;

        commands.setLock (true, bpm);
    }
    else
    {
        commands.setLock (false, 0.0f);
    }

    refresh (nullptr);
}

void TempoCard::setQuantizeEnabled (bool enable)
{
    // The stored resolution is passed back unchanged, so switching quantising off and on keeps the
    // chosen step.
    commands.setQuantize (enable, commands.getQuantizeResolution());
    refresh (nullptr);
}

void TempoCard::setQuantizeResolution (int resolution)
{
    // Checked again although the menu did so on opening: it answers later, and by then quantising
    // may be off or the audio may have taken over.
    if (! commands.isQuantizeEnabled() || getSource() != TempoSource::tap)
        return;

    commands.setQuantize (true, resolution);
    refresh (nullptr);
}

void TempoCard::showQuantizeResolutionMenu()
{
    if (! commands.isQuantizeEnabled() || getSource() != TempoSource::tap || ! quantizeResolutionButton.isVisible())
        return;

    const auto current = commands.getQuantizeResolution();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getKorvaneLookAndFeel());
    // Item ids are the resolution plus one, since a dismissed menu reports 0. Choosing 0.5 BPM
    // gives id 2 and so resolution 1.
    menu.addItem (1, "Whole BPM", true, current == 0);
    menu.addItem (2, "0.5 BPM", true, current == 1);
    menu.addItem (3, "0.1 BPM", true, current == 2);

    // Returns at once. The safe pointer becomes null if the editor closes while the menu is open,
    // and the choice is then ignored.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&quantizeResolutionButton),
                        [safeThis = SafePointer<TempoCard> (this)] (int result)
                        {
                            if (safeThis != nullptr && result > 0)
                                safeThis->setQuantizeResolution (result - 1);
                        });
}

// Four clicks at the tempo on show, or at the last one there was.
void TempoCard::startPreview()
{
    const auto displayed = getDisplayedTempoBpm();
    // The fallback is the last base tempo seen, before subdivision or quantising. It goes back to
    // zero when an audio workflow is entered, and then there is nothing to play.
    const auto bpm = displayed > 0.0f ? displayed : lastBaseTempoBpm;

    if (! (bpm > 0.0f))
        return;

    commands.startPreview (bpm);
    refresh (nullptr);
}

void TempoCard::copyDisplayedTempoToClipboard()
{
    const auto bpm = getDisplayedTempoBpm();

    if (! (bpm > 0.0f))
        return;

    // Two decimals whatever the shown tempo, so 128 is copied as "128.00".
    juce::SystemClipboard::copyTextToClipboard (juce::String (bpm, 2));
    copiedAtSeconds = nowSeconds();
    refresh (nullptr);
}

void TempoCard::setCopyHovered (bool hovered)
{
    // Repeated calls with the same state cost no refresh.
    if (copyHovered != hovered)
    {
        copyHovered = hovered;
        refresh (nullptr);
    }
}

TempoCardModel::Input TempoCard::makeInput() const
{
    return makeInput (nowSeconds());
}

// Takes the time from the caller so that every age and fade in one model is measured from the same
// instant. It only reads state, which makes it usable at any moment.
TempoCardModel::Input TempoCard::makeInput (double now) const
{
    TempoCardModel::Input in;
    in.panel = getPanel();
    in.view = layout.getCurrentEditorView();
    in.bodyVisible = layout.isSectionBodyVisible (section);
    in.tap = tapTempo;
    in.audio = audioTempo;
    in.audio.analyzedBeatCount = beatCount.getCount(); // the card's steady count stands in for the engine's
    in.source = getSource();
    in.analysisEnabled = commands.isAnalysisEnabled();
    in.tapKeyText = TapKey::formatQwertyKeyText (commands.getTapKeyCode());
    in.learningTapKey = commands.isLearningTapKey();
    in.flashEnabled = commands.isFlashEnabled();
    in.lockEnabled = commands.isLockEnabled();
    in.quantizeEnabled = commands.isQuantizeEnabled();
    in.quantizeResolution = commands.getQuantizeResolution();
    in.presentation = getDisplaySettings();
    // Uses the settings just stored in the input, so the number and the presentation beside it
    // cannot disagree.
    in.displayedBpm = DisplayedTempo::getDisplayedTempoBpm (getActiveResult(), in.presentation);
    in.hasPreviewTempo = lastBaseTempoBpm > 0.0f;
    in.copyHovered = copyHovered;
    // The copy notice lasts one second, and the first test keeps the negative never-copied stamp
    // out.
    in.copiedRecently = copiedAtSeconds >= 0.0 && now - copiedAtSeconds < 1.0;
    in.hostPlaying = hostPlaying;
    in.hostTransportCanPlay = commands.canHostTransportPlay();
    in.confidence = displayedConfidence;
    in.beatLevels = beatMeter.getLevels();
    in.flashAlpha = flashGrid.getAlpha (now, in.displayedBpm, isFlashing());

    // Fades in a straight line from 1 to 0 over 0.18 s: 0.09 s after the tap the value is 0.5. The
    // age check also leaves out a stamp later than now.
    if (const auto age = now - lastTapSeconds; lastTapSeconds > 0.0 && age >= 0.0 && age < tapPulseSeconds)
        in.tapPulseAlpha = static_cast<float> (1.0 - age / tapPulseSeconds);

    in.alternateCount = alternates.getCount();
    in.alternateIndex = alternates.getIndex();
    in.adoptedSuggestion = halfDouble.getAdopted();
    // The reference is built on the audio's base tempo even while tapping, not on the active
    // result.
    in.suggestionReferenceBpm = halfDouble.getReferenceBpm (in.lockEnabled, commands.getLockedBpm(), DisplayedTempo::getBaseTempoBpm (audioTempo.result));
    in.historyValues = getHistoryValues (now);

    // Markers without a positive time are skipped; the rest are handed over as ages, so the
    // painting needs no clock of its own.
    for (int i = 0; i < history.getMarkerCount(); ++i)
        if (const auto marker = history.getMarker (i); marker.seconds > 0.0)
            in.markerAges.push_back (now - marker.seconds);

    if (history.isMessageActive (now))
        in.changeMessage = history.getMessage();

    const auto filter = commands.getAnalysisFilter();
    in.settingsExpanded = settingsExpanded;
    in.lowCutOn = filter.lowCutOn;
    in.highCutOn = filter.highCutOn;
    in.spectralLiftOn = commands.getSpectralLift().on;

    in.subdivision = commands.getSubdivision();
    in.previewPlaying = commands.isPreviewPlaying();
    return in;
}

// Every change ends here. A null snapshot means only settings or card state changed, so the
// results last received are used again. The steps are ordered: results, then alternates, then the
// shown tempo, then the model built from them.
bool TempoCard::refresh (const tonlark::AnalysisState* newSnapshot)
{
    if (newSnapshot != nullptr)
        followSnapshot (*newSnapshot);

    // The Flash switch may have changed elsewhere (another editor, a loaded
    // state): its grid starts afresh.
    if (const auto flashEnabled = commands.isFlashEnabled(); flashEnabled != flashWasEnabled)
    {
        flashWasEnabled = flashEnabled;
        flashGrid.reset();
    }

    // Runs before the shown tempo is read below, because a selected alternate is part of that
    // tempo.
    alternates.collect (audioTempo, getSource() != TempoSource::tap, commands.isLockEnabled());

    const auto now = nowSeconds();
    flashGrid.update (now, getDisplayedTempoBpm(), isFlashing());
    // The clock output gets the shown tempo on each refresh, so a lock or a chosen alternate
    // reaches it as well.
    commands.showTempoToSyncOut (getDisplayedTempoBpm());

    if (commands.isSyncOutSending() != syncIndicatorShown)
    {
        syncIndicatorShown = ! syncIndicatorShown;
        placeSyncIndicator();
    }
    return takeModel (model, TempoCardModel::compute (makeInput (now)));
}

// Tapping: the tempo of each tap interval, as the card presents taps.
// Following the audio: the samples of the last minute.
std::vector<float> TempoCard::getHistoryValues (double now) const
{
    std::vector<float> values;

    if (getSource() == TempoSource::tap)
    {
        const auto settings = getDisplaySettings();
        // The count comes from the snapshot and indexes a fixed array, so it is held within the
        // array's size.
        const auto intervals = juce::jlimit (0, tonlark::maxTempoIntervals, static_cast<int> (tapTempo.intervalCount));

        // An interval of 500 ms gives 60000 / 500 = 120 BPM before presentation. Empty intervals
        // are skipped, which also avoids dividing by zero.
        for (int i = 0; i < intervals; ++i)
            if (const auto ms = tapTempo.intervalsMs[i]; ms > 0.0f)
                values.push_back (juce::jmax (DisplayedTempo::present (60000.0f / ms, settings), 0.0f));

        return values;
    }

    for (int i = 0; i < history.getCount(); ++i)
    {
        float bpm = 0.0f;
        double seconds = 0.0;

        // Points the history cannot supply are skipped, and so are those older than its window.
        if (history.getPoint (i, bpm, seconds) && now - seconds <= TempoHistory::windowSeconds)
            values.push_back (bpm);
    }

    return values;
}

// Copies the results first, since everything after them reads the members. The source may change
// partway through, when a host start switches to Analyze, so the active result and the source are
// fetched after that point.
void TempoCard::followSnapshot (const tonlark::AnalysisState& snapshot)
{
    tapTempo = snapshot.tempo;
    audioTempo = snapshot.audioTempoDetect;
    // A playing flag without a host position does not count as playing.
    hostPlaying = snapshot.hostTransport.hasPosition && snapshot.hostTransport.isPlaying;

    if (transportStartWatch.update (hostPlaying, getSource()))
        enterAudioWorkflow (TempoSource::analyze);

    const auto& active = getActiveResult();

    // Only a positive tempo is remembered, so Preview still has one when the current result drops
    // to zero.
    if (const auto base = DisplayedTempo::getBaseTempoBpm (active); base > 0.0f)
        lastBaseTempoBpm = base;

    // Moves 18 percent of the remaining way per snapshot: from 0 towards 1 it reads 0.18, then
    // about 0.33. The pace therefore depends on how often snapshots arrive.
    displayedConfidence += (juce::jlimit (0.0f, 1.0f, active.confidence) - displayedConfidence) * 0.18f;
    beatMeter.update (audioTempo);
    beatCount.update (audioTempo, nowSeconds());

    // The history takes the audio's tempo while it is heard: always in Live,
    // in Analyze only while the host plays. Only a tracked tempo counts: the
    // first sample is what later changes are measured against, and the
    // detector's early guesses (often double or half the tempo) would turn
    // the first real change into "240.1 -> 128.0".
    const auto source = getSource();
    const auto audioBase = DisplayedTempo::getBaseTempoBpm (audioTempo.result);

    if (source != TempoSource::tap)
    {
        // Checked for each snapshot while following the audio, also when the conditions below keep
        // the tempo out of the history.
        halfDouble.dropIfDrifted (audioBase);

        // Where the host's transport cannot play, waiting for it would keep the history empty in
        // Analyze, so there the audio alone is enough.
        if (audioBase > 0.0f && audioTempo.audioActive && audioTempo.status == tonlark::AudioTempoDetectStatus::Tracking
            && (hostPlaying || source == TempoSource::live || ! commands.canHostTransportPlay()))
            history.push (audioBase, nowSeconds());
    }
}

// A small label left of the cog while MIDI clock goes out.
void TempoCard::placeSyncIndicator()
{
    const auto& cog = model.get (Control::settings);
    // With the cog at x = 300 the label spans 238 to 298, which leaves a gap of 2, and is centred
    // on the cog's height. A hidden cog gives an empty rectangle, and that hides the label too.
    const auto where = cog.shown ? cog.bounds.withX (cog.bounds.getX() - 62).withWidth (60).withSizeKeepingCentre (60, 14)
                                 : juce::Rectangle<int>();
    placeControl (syncIndicator, where, syncIndicatorShown && ! where.isEmpty());
}

// Copies the model onto the components and decides nothing itself, so a change made directly to a
// control lasts only until the next time this runs.
void TempoCard::applyModel()
{
    for (int i = 0; i < TempoCardModel::numControls; ++i)
    {
        const auto c = static_cast<Control> (i);
        const auto& state = model.get (c);
        auto& component = getComponent (c);
        placeControl (component, state.bounds, state.shown, state.enabled);
        // A shown but disabled control is dimmed to 0.48 on top of the card's own alpha: at a card
        // alpha of 0.5 it gets 0.24.
        component.setAlpha (model.controlAlpha * (state.shown && ! state.enabled ? 0.48f : 1.0f));

        // Silent, because a notification would run the button's click handler and send a command
        // for what is only a display update.
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            button->setToggleState (state.on, juce::dontSendNotification);
    }

    tapButton.setButtonText (model.tapButtonText);
    learnButton.setButtonText (model.learnButtonText);
    quantizeResolutionButton.setButtonText (model.resolutionButtonText);
    lowCutButton.setButtonText (model.lowCutText);
    highCutButton.setButtonText (model.highCutText);
    spectralLiftButton.setButtonText (model.spectralLiftText);
    applyAlternateLook();
}

// The Alt button tells which entry shows and, by its label's colour, how
// sure the detector is.
void TempoCard::applyAlternateLook()
{
    using Look = TempoCardModel::AlternateLook;
    const auto index = model.alternateIndex;
    // Stored as a component property as well, where drawing code can read the index without
    // knowing the button's class.
    alternateButton.getProperties().set ("tempo-alternate-state", index);
    // Index 0 is the neutral entry whatever the confidence; the look matters only once an
    // alternate is shown.
    alternateButton.setState (index == 0                               ? AlternateButton::State::neutral
                              : model.alternateLook == Look::confident ? AlternateButton::State::confidentAlternate
                                                                       : AlternateButton::State::alternateShown);

    // The last branch catches any remaining look, so an added one appears in faint white until it
    // gets its own colour.
    const auto colour = model.alternateLook == Look::none        ? TonlarkPalette::neutralColour.withAlpha (0.62f)
                        : model.alternateLook == Look::confident ? TonlarkPalette::accentColour
                        : model.alternateLook == Look::fair      ? TonlarkPalette::warningColour
                                                                 : juce::Colours::white.withAlpha (0.68f);
    alternateButton.setColour (juce::TextButton::textColourOffId, colour);
}

void TempoCard::showLearnMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getKorvaneLookAndFeel());
    menu.addItem (1, "Learn QWERTY Key");

    // Clearing is offered only while a key is assigned, as 0 stands for no assignment.
    if (commands.getTapKeyCode() > 0)
    {
        menu.addSeparator();
        menu.addItem (2, "Clear Assignment");
    }

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&learnButton),
                        [safeThis = SafePointer<TempoCard> (this)] (int result)
                        {
                            if (safeThis == nullptr)
                                return;

                            // Dismissing the menu gives 0, which matches neither branch and leads
                            // only to the refresh.
                            if (result == 1)
                                safeThis->commands.beginTapKeyLearning();
                            else if (result == 2)
                                safeThis->commands.clearTapKey();

                            safeThis->refresh (nullptr);
                        });
}

//==============================================================================
void TempoCard::paintOverSurface (juce::Graphics& g)
{
    // Like the body and the summary, this draws from the stored model alone, so new state becomes
    // visible only after a refresh has put it there.
    TempoCardPainting::paintCardSurfaceExtras (g, model, mapping.scale);
}

void TempoCard::paintBody (juce::Graphics& g)
{
    TempoCardPainting::paintBody (g, model);
}

void TempoCard::paintCollapsedSummary (juce::Graphics& g, juce::Rectangle<int>)
{
    TempoCardPainting::paintCollapsedSummary (g, model);
}
