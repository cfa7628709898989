/*
 * Places, shows, drives and draws the controls and readouts of the tempo section. autoTempoMode is
 * the shared switch: 0 follows the user's taps and 1 the audio detector, with autoAnalyzeMode and
 * liveListenMode telling the two kinds of detection apart. The methods that change mode set these
 * flags, bring the buttons into line, instruct the processor, and then lay out and repaint.
 * layoutTempoControls gives hidden controls empty bounds, so updateTempoControlVisibility has to
 * run before it for a newly shown control to get a place.
 */
#include "plugin/PluginEditor.h"

namespace
{
juce::String formatBpmText (const tonlark::TempoResult& tempo)
{
    // Written as a negated comparison so that a NaN tempo also ends up as dashes; bpm > 0 is false
    // for NaN.
    if (!tempo.hasTempo || !(tempo.bpm > 0.0f))
        return "--.- BPM";

    return juce::String (tempo.bpm, 1) + " BPM";
}

juce::String formatTapTempoText (const tonlark::TempoResult& tap)
{
    return "Tap  " + formatBpmText (tap);
}
} // namespace

juce::Rectangle<int> TonlarkAudioProcessorEditor::getTempoDisplayCardBounds() const noexcept
{
    const auto panel = getSectionPanelBounds (SectionId::tempo);

    if (panel.isEmpty())
        return {};

    const auto width = juce::jmax (panel.getWidth() - 20, 0);
    const auto inner = juce::jmax (panel.getHeight() - 10, 0);
    // hh is the strip for the top row of buttons. A 300-high panel has 290 inside, 28 for the
    // strip and 262 left: mini uses all of that, compact 158 and the other views 143. The same
    // sums appear in layoutTempoControls and drawTempoCard, so change them together.
    const auto hh = juce::jmin (inner, 28);
    const auto view = layout.getCurrentEditorView();
    const auto displayHeight = view == EditorView::mini ? inner - hh
                                                        : juce::jmin (inner - hh, view == EditorView::compact ? 158 : 143);

    return {panel.getX() + 10, panel.getY() + 5 + hh, width, displayHeight};
}

void TonlarkAudioProcessorEditor::layoutTempoControls()
{
    const auto panel = getSectionPanelBounds (SectionId::tempo);
    const auto mini = layout.isMiniLayout();
    const auto x = panel.getX(), y = panel.getY(), w = panel.getWidth(), h = panel.getHeight();
    const auto W = juce::jmax (w - 20, 0);
    const auto innerHeight = juce::jmax (h - 10, 0);
    const auto hh = juce::jmin (innerHeight, 28);
    // Centres a 24-unit row in the strip: y + 11 for the full 28. In a shorter strip the offset
    // turns negative and the row moves up.
    const auto hy = y + 9 + (hh - 24) / 2;
    const auto halfW = W / 2;
    // Used by the mini layout. With 13 or more units below the strip the row sits near the bottom,
    // for example y + 82 when innerHeight is 100; otherwise it moves up to y + hh - 6.
    const auto yq = innerHeight - hh >= 13 ? y + innerHeight - 18 : y + hh - 6;
    // Makes room for the resolution button, which shows just when tapping with quantize on and
    // ends at halfW + 179. Preview then starts at halfW + 186; without it, at halfW + 136, clear
    // of the quantize button's end at halfW + 132.
    const auto previewShift = (autoTempoMode == 0 && tapQuantizeEnabled) ? 176 : 126;

    const auto place = [this, &panel] (juce::Component& c, juce::Rectangle<int> design)
    {
        // Reads the control's current visibility, and an empty panel or a hidden control gives
        // empty bounds. Positions are passed in design units and scaled to the window here.
        c.setBounds (!panel.isEmpty() && c.isVisible() ? scaleBoundsToLocal (design) : juce::Rectangle<int>());
    };

    if (mini)
    {
        // The two buttons span 122 units starting at left + 10. That 10 restores half of the 20
        // taken off the panel width, so the pair is centred: with w = 300 they run from x + 89 to
        // x + 211.
        const auto left = x + (W - 122) / 2;
        place (tempoTapButton, {left + 10, hy, 58, 22});
        place (audioTempoDetectButton, {left + 74, hy, 58, 22});
        place (tapTempoResetButton, {});
        place (tempoFlashButton, {});
        place (tempoTapLearnButton, {x + 20, y + hh + 11, 48, 17});
        place (tempoTapClearButton, {x + 72, y + hh + 11, 38, 17});
        place (tempoLockButton, {});
        place (tempoQuantizeButton, {x + halfW + 78, yq, 54, 17});
        // Shares its place with the quantize button. That works because quantize is visible in
        // mode 0 and live listen in mode 1, so the two are not shown together.
        place (liveListenButton, {x + halfW + 78, yq, 54, 17});
        place (tempoQuantizeResolutionButton, {x + halfW + 137, yq, 42, 17});

        // halfW leaves out the 10-unit margin, so the panel's centre is near x + halfW + 10; the
        // three buttons span -33 to +54 around halfW, which centres them there.
        for (int i = 0; i < 3; ++i)
            place (tempoTapSubdivisionButtons[(size_t) i], {x + halfW - 33 + 30 * i, y + innerHeight - 14, 27, 16});

        place (tempoPreviewButton, {x + halfW + 82, y + hh + 61, 52, 16});
        place (tempoAlternateButton, {});
        place (tempoSettingsButton, {});
    }
    else
    {
        // Same centring as in mini, for four buttons that span 277 units from left + 10 to left +
        // 287.
        const auto left = x + (W - 277) / 2;
        place (tempoTapButton, {left + 10, hy, 64, 22});
        place (audioTempoDetectButton, {left + 81, hy, 64, 22});
        place (tapTempoResetButton, {left + 152, hy, 64, 22});
        place (tempoFlashButton, {left + 223, hy, 64, 22});
        place (tempoTapLearnButton, {x + 26, y + hh + 13, 70, 22});
        place (tempoTapClearButton, {x + 102, y + hh + 13, 54, 22});
        place (tempoLockButton, {x + halfW - 108, y + hh + 61, 50, 17});
        place (tempoQuantizeButton, {x + halfW + 78, y + hh + 61, 54, 17});
        place (liveListenButton, {x + halfW + 78, y + hh + 61, 54, 17});
        place (tempoQuantizeResolutionButton, {x + halfW + 137, y + hh + 61, 42, 17});

        for (int i = 0; i < 3; ++i)
            place (tempoTapSubdivisionButtons[(size_t) i], {x + halfW - 39 + 34 * i, y + hh + 107, 30, 17});

        place (tempoPreviewButton, {x + halfW + 10 + previewShift, y + hh + 61, 62, 18});

        const auto compact = layout.isCompactView();
        place (tempoAlternateButton, compact ? juce::Rectangle<int>() : juce::Rectangle<int>{x + halfW + 20 + 126, y + hh + 32, 42, 18});

        const auto displayRoom = juce::jmin (innerHeight - hh, compact ? 158 : 143);
        // Keeps the settings button near the top of the display area. A room of 143 gives an
        // offset of 12, a room of 20 gives (20 - 16) / 2 = 2, and below 17 it is 0.
        const auto cogRoom = displayRoom >= 17 ? displayRoom - 16 : 0;
        const auto cogX = x + (w >= 72 ? w - 72 : 0) - 7;
        place (tempoSettingsButton, {cogX, y + hh + juce::jmin (cogRoom, 24) / 2, 28, 26});
    }

    // The settings panel stays closed until its controls are wired up.
    for (auto* c : std::initializer_list<juce::Component*>{&tempoLowCutButton, &tempoLowCutSlider, &tempoHighCutButton,
                                                           &tempoHighCutSlider, &tempoSpectralLiftButton, &tempoSpectralLiftSelector})
        place (*c, {});
}

// Sets visibility and enablement from the view, the mode and the processor's tap assignment. It
// moves nothing; bounds follow the next time layoutTempoControls runs.
void TonlarkAudioProcessorEditor::updateTempoControlVisibility()
{
    const auto shown = layout.isSectionBodyVisible (SectionId::tempo);
    const auto compact = layout.isCompactView();
    const auto mini = layout.isMiniLayout();
    const auto regular = layout.isRegularView();
    const auto tapMode = autoTempoMode == 0;

    const auto show = [] (juce::Component& c, bool visible)
    {
        c.setVisible (visible);
        c.setEnabled (visible);
    };

    show (tempoTapButton, shown);
    show (audioTempoDetectButton, shown);
    show (tempoTapLearnButton, shown && !compact);
    // Offered just when there is a tap assignment to clear. Like the learn button, it is hidden in
    // the compact view but kept in mini.
    show (tempoTapClearButton, shown && !compact && processor.getTempoTapAssignment().type != TempoTapAssignment::none);
    show (tapTempoResetButton, shown && !mini);
    show (tempoFlashButton, shown && !mini);
    show (tempoLockButton, shown && !mini);
    show (liveListenButton, shown && autoTempoMode == 1);
    show (tempoQuantizeButton, shown && tapMode);
    show (tempoQuantizeResolutionButton, shown && tapMode && tapQuantizeEnabled);

    for (auto& button : tempoTapSubdivisionButtons)
        show (button, shown && tapMode);

    // Follows the tempo of the active mode, so the button disappears when a reset clears that
    // tempo.
    show (tempoPreviewButton, shown && hasUsablePreviewTempo());
    show (tempoAlternateButton, shown && regular && autoTempoMode == 1);
    show (tempoSettingsButton, shown && regular);

    const auto settingsOpen = shown && regular && tempoSettingsExpanded;

    for (auto* c : std::initializer_list<juce::Component*>{&tempoLowCutButton, &tempoLowCutSlider, &tempoHighCutButton,
                                                           &tempoHighCutSlider, &tempoSpectralLiftButton, &tempoSpectralLiftSelector})
        show (*c, settingsOpen);
}

void TonlarkAudioProcessorEditor::updateTempoTapSubdivisionButtons()
{
    // The buttons mirror the stored value here. Sending a notification would make this look like a
    // click and could run their handlers again.
    for (int i = 0; i < 3; ++i)
        tempoTapSubdivisionButtons[(size_t) i].setToggleState (tapSubdivision == i, juce::dontSendNotification);
}

void TonlarkAudioProcessorEditor::setTempoWorkflowToggles()
{
    tempoTapButton.setToggleState (autoTempoMode == 0, juce::dontSendNotification);
    // Each detection button needs both mode 1 and its own flag, so a tap, which sets mode 0, turns
    // both off and lights the tap button.
    audioTempoDetectButton.setToggleState (autoTempoMode == 1 && autoAnalyzeMode, juce::dontSendNotification);
    liveListenButton.setToggleState (autoTempoMode == 1 && liveListenMode, juce::dontSendNotification);
    tempoLockButton.setToggleState (tempoLockEnabled, juce::dontSendNotification);
    tempoLockButton.setButtonText ("Lock");
}

bool TonlarkAudioProcessorEditor::hasUsablePreviewTempo() const noexcept
{
    // The same choice between tapped and detected tempo as in formatTempoSummaryText; keep the two
    // alike so the preview and the summary refer to one tempo.
    const auto& active = autoTempoMode == 1 ? latestState.audioTempoDetect.result : latestState.tempo;
    return active.hasTempo && active.bpm > 0.0f;
}

//==============================================================================
void TonlarkAudioProcessorEditor::registerTempoTapFromUi()
{
    // A tap leaves either kind of detection. The flags are set before the toggles are refreshed
    // from them, and the detector is stopped before the tap is registered.
    autoAnalyzeMode = false;
    liveListenMode = false;
    autoTempoMode = 0;
    setTempoWorkflowToggles();
    processor.stopAudioTempoDetect();
    // The counter gives milliseconds, stored here as seconds. resetTempoWorkflow puts -1.0 in this
    // field to mean no tap yet.
    lastTapTimeSeconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    processor.registerTempoTap();
    // Tap mode shows a different set of controls from detection, so the layout is redone as well
    // as the readout.
    resized();
    repaintTempoDynamicContent (false);
}

void TonlarkAudioProcessorEditor::enterAutoAnalyzeMode()
{
    // Exactly one of the two detection flags is set here and in enterLiveListenMode;
    // setTempoWorkflowToggles would light both buttons if both were true.
    autoAnalyzeMode = true;
    liveListenMode = false;
    autoTempoMode = 1;
    setTempoWorkflowToggles();
    processor.startAudioTempoDetect();
    resized();
    repaint();
}

void TonlarkAudioProcessorEditor::enterLiveListenMode()
{
    autoAnalyzeMode = false;
    liveListenMode = true;
    autoTempoMode = 1;
    setTempoWorkflowToggles();
    processor.startLiveAudioTempoDetect();
    resized();
    repaint();
}

void TonlarkAudioProcessorEditor::resetTempoWorkflow()
{
    // A reset always ends in detection. Live listening is kept if it was on; otherwise auto
    // analysis is chosen. After a tap, which cleared both flags, a reset therefore leads to auto
    // analysis.
    autoAnalyzeMode = !liveListenMode;
    autoTempoMode = 1;
    tempoLockEnabled = false;
    lockedTempoBpm = 0.0f;
    // The lock is held both here and by the processor, so both have to be released.
    processor.setTempoLockPreference (false, 0.0f);
    lastTapTimeSeconds = -1.0;
    processor.stopTempoPreview();
    tempoPreviewButton.setToggleState (false, juce::dontSendNotification);
    setTempoWorkflowToggles();

    // The editor's own copies are cleared at once, so the repaint below does not show the old
    // tempo. The placeholder status says what detection is now waiting for: audio when listening
    // live, playback otherwise.
    latestState.setTempoResult ({});
    tonlark::AudioTempoDetectResult emptyAudio;
    emptyAudio.status = liveListenMode ? tonlark::AudioTempoDetectStatus::WaitingForAudio
                                       : tonlark::AudioTempoDetectStatus::WaitingForPlayback;
    emptyAudio.detectorType = processor.getTempoDetectorType();
    latestState.setAudioTempoDetectResult (emptyAudio);

    // The processor drops its tap and detection results before detection is started again in the
    // chosen mode.
    processor.resetTempoTap();
    processor.resetAudioTempoDetect();

    if (liveListenMode)
        processor.startLiveAudioTempoDetect();
    else
        processor.startAudioTempoDetect();

    resized();
    repaint();
}

void TonlarkAudioProcessorEditor::setTempoTapSubdivision (int subdivision)
{
    // Held to 0 to 2, the indexes of the three buttons, so 5 is taken as 2. The comparison comes
    // after this, so 5 changes nothing when 2 is already chosen.
    subdivision = juce::jlimit (0, 2, subdivision);

    if (subdivision == tapSubdivision)
        return;

    tapSubdivision = subdivision;
    processor.setTempoTapSubdivisionPreference (subdivision);
    updateTempoTapSubdivisionButtons();
    repaintTempoDynamicContent (true);
}

//==============================================================================
void TonlarkAudioProcessorEditor::drawTempoCard (juce::Graphics& g, const tonlark::TempoResult& tap,
                                                 const tonlark::AudioTempoDetectResult& audio) const
{
    const auto display = getTempoDisplayCardBounds();
    const auto view = layout.getCurrentEditorView();

    if (display.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (tempoAnalysisEnabled ? 1.0f : 0.38f);

    drawInnerPanel (g, display, TonlarkPalette::panelTopColour, TonlarkPalette::panelBottomColour, 10.0f);

    const auto mini = view == EditorView::mini;
    const auto compact = view == EditorView::compact;
    // The readouts share one centred column of at most 260 units, or 140 in mini, and become
    // narrower with the display.
    const auto columnWidth = juce::jmin (display.getWidth(), mini ? 140 : 260);
    const auto columnX = display.getCentreX() - columnWidth / 2;

    // Outside mini the number takes 8 to 56 below the display's top and the status 78 to 96; in
    // mini they take 10 to 40 and 42 to 53.
    const auto bpmBox = juce::Rectangle<int> (columnX, display.getY() + (mini ? 10 : 8), columnWidth, mini ? 30 : 48);
    const auto statusBox = juce::Rectangle<int> (columnX, display.getY() + (mini ? 42 : 78), columnWidth, mini ? 11 : 18);

    const auto hasAudioTempo = audio.result.hasTempo && audio.result.bpm > 0.0f;
    g.setColour (hasAudioTempo ? juce::Colours::white.withAlpha (0.94f) : TonlarkPalette::mutedTextColour);
    g.setFont (juce::Font (mini ? 24.0f : (compact ? 36.0f : 44.0f), juce::Font::bold));
    // The last argument, a minimum horizontal scale of 1, stops the digits from being squashed
    // sideways.
    g.drawFittedText (formatBpmText (audio.result), bpmBox, juce::Justification::centred, 1, 1.0f);

    g.setColour (TonlarkPalette::accentColour.withAlpha (0.9f));
    g.setFont (juce::Font (mini ? 9.0f : 15.0f, juce::Font::bold));
    g.drawFittedText (tonlark::getAudioTempoDetectStatusText (audio.status), statusBox, juce::Justification::centred, 1);

    juce::Rectangle<int> tapBox;

    if (view == EditorView::defaultView)
    {
        const auto panel = getSectionPanelBounds (SectionId::tempo);
        // What is left of the panel under the button strip and the display. For a 300-high panel
        // that is 290 - 28 - 143 = 119: the gap takes 5 and the box is held to 107. With nothing
        // left the box is empty and gets no panel.
        const auto rest = juce::jmax (panel.getHeight() - 10, 0) - juce::jmin (juce::jmax (panel.getHeight() - 10, 0), 28) - display.getHeight();
        const auto gap = juce::jmin (rest, 5);
        tapBox = {display.getX(), display.getBottom() + gap, display.getWidth(), juce::jmin (rest - gap, 107)};

        if (!tapBox.isEmpty())
            drawInnerPanel (g, tapBox, TonlarkPalette::panelTopColour, TonlarkPalette::panelBottomColour, 10.0f);
    }
    else
    {
        // The other views have no separate box; the tap tempo goes on the display panel itself,
        // just under the status line and left-aligned.
        tapBox = {display.getX() + 8, statusBox.getBottom(), mini ? 96 : 220, mini ? 12 : 20};
    }

    g.setColour (tap.hasTempo ? juce::Colours::white.withAlpha (0.86f) : TonlarkPalette::mutedTextColour);
    g.setFont (juce::Font (mini ? 9.0f : (compact ? 15.0f : 24.0f), juce::Font::bold));
    g.drawFittedText (formatTapTempoText (tap), tapBox, view == EditorView::defaultView ? juce::Justification::centred : juce::Justification::centredLeft, 1);
}

juce::String TonlarkAudioProcessorEditor::formatTempoSummaryText (const tonlark::TempoResult& tap,
                                                                  const tonlark::AudioTempoDetectResult& audio) const
{
    const auto& active = autoTempoMode == 1 ? audio.result : tap;
    // The number follows the mode, while the words after it come from the audio detector in either
    // mode.
    return formatBpmText (active) + "  " + tonlark::getAudioTempoDetectStatusText (audio.status);
}
