#pragma once

#include "analysis/AnalysisState.h"
#include "plugin/editor/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the tempo comes from: taps, or the audio (Analyze while the host
// plays, Live all the time).
enum class TempoSource
{
    tap,
    analyze,
    live
};

// What the tempo card shows, computed once from its slice of the snapshot, its
// preferences, its workflow and the layout: texts, which controls are shown
// and toggled, and every rectangle it draws or places a control in (design
// units). No window is needed to compute it.
struct TempoCardModel
{
    enum class Control
    {
        tap,
        analyze,
        reset,
        flash,
        learn,
        clearKey,
        lock,
        quantize,
        live,
        quantizeResolution,
        quarterNotes,
        eighthNotes,
        sixteenthNotes,
        preview,
        alternate,
        settings,
        lowCut,
        lowCutSlider,
        highCut,
        highCutSlider,
        spectralLift,
        spectralLiftSelector,
        count
    };

    static constexpr int numControls = static_cast<int> (Control::count);

    struct Input
    {
        juce::Rectangle<int> panel;
        TonlarkEditorLayout::EditorView view = TonlarkEditorLayout::EditorView::defaultView;
        bool bodyVisible = true;

        tonlark::TempoResult tap;
        tonlark::AudioTempoDetectResult audio;

        TempoSource source = TempoSource::analyze;
        bool analysisEnabled = true;
        juce::String tapKeyText; // how the assigned key is named, empty without one
        bool learningTapKey = false;
        bool flashEnabled = false;
        bool lockEnabled = false;
        bool quantizeEnabled = false;
        int quantizeResolution = 0;
        int subdivision = 0;
        float displayedBpm = 0.0f; // the one tempo the card shows (a lock, else the active source's, presented)
        bool copyHovered = false;
        bool copiedRecently = false; // within a second of a copy to the clipboard
        bool hasPreviewTempo = false;
        bool previewPlaying = false;
    };

    struct ControlState
    {
        bool shown = false;
        bool on = false;
        juce::Rectangle<int> bounds;

        bool operator== (const ControlState& o) const noexcept { return shown == o.shown && on == o.on && bounds == o.bounds; }
    };

    static TempoCardModel compute (const Input&);

    // Where the Tap, Analyze, Lock, Reset, Flash, Quant (Live) and quantize
    // resolution buttons sit in the card's layout, whether or not they show;
    // a click there is no click on the header row.
    static std::vector<juce::Rectangle<int>> getHeaderButtonRects (const Input&);

    const ControlState& get (Control c) const noexcept { return controls[static_cast<size_t> (c)]; }

    // Texts.
    juce::String bpmText, statusText, tapText, summaryText;
    juce::String tapButtonText, learnButtonText, resolutionButtonText;

    // The status word's colour: green while tracking, amber while listening
    // or evaluating, grey otherwise.
    enum class StatusColour
    {
        neutral,
        busy,
        tracking
    };

    StatusColour statusColour = StatusColour::neutral;

    // How a tap tempo stands: "Waiting" before any tap, "Unstable" while the
    // taps disagree, "Good", and "Locked" after more than six steady intervals.
    static juce::String getTapStatusWord (const tonlark::TempoResult& tap);
    bool hasDisplayedTempo = false;
    bool hasTapTempo = false;
    bool hasPreviewTempo = false;

    // The body.
    float contentOpacity = 1.0f;
    float controlAlpha = 1.0f;
    juce::Rectangle<int> display, bpmBox, statusBox, tapBox;

    // The copy-to-clipboard icon at the display's top right (none in Compact),
    // how it is lit, and where "Copied!" shows for a second after a copy.
    enum class CopyLook
    {
        idle,
        hovered,
        copied
    };

    juce::Rectangle<int> copyIcon, copiedLabel;
    CopyLook copyLook = CopyLook::idle;
    bool tapBoxIsPanel = false;
    float bpmFontHeight = 44.0f, statusFontHeight = 15.0f, tapFontHeight = 24.0f;

    std::array<ControlState, numControls> controls {};

    // The controls are the same: only the readout (tempo, status, tap tempo)
    // can have changed, so only the display and the tap line need painting.
    bool hasSameControlsAs (const TempoCardModel&) const noexcept;
    juce::Rectangle<int> getReadoutArea() const noexcept { return bpmBox.getUnion (statusBox).getUnion (tapBox); }

    bool operator== (const TempoCardModel&) const noexcept;
    bool operator!= (const TempoCardModel& o) const noexcept { return ! operator== (o); }

private:
    ControlState& at (Control c) noexcept { return controls[static_cast<size_t> (c)]; }
    void placeControls (const Input&);
    void computeDisplay (const Input&);
};
