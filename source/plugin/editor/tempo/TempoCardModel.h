#pragma once

#include "analysis/core/AnalysisState.h"
#include "plugin/editor/tempo/DisplayedTempo.h"
#include "plugin/editor/shared/layout/EditorLayout.h"
#include "plugin/editor/tempo/readout/TempoBeatMeter.h"
#include "plugin/editor/tempo/choices/TempoHalfDouble.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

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
        tempoRange,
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
        DisplayedTempo::Settings presentation; // how taps are presented (for the tap average)
        bool hostPlaying = false;
        bool hostTransportCanPlay = true; // false in the standalone application: Analyze listens as Live
        float confidence = 0.0f; // the active result's, smoothed
        std::array<float, TempoBeatMeter::numBars> beatLevels {};
        float tapPulseAlpha = 0.0f; // fades in the first moments after a tap
        float flashAlpha = 0.0f; // the beat flash's glow

        // Alternates and the Half / Double choices (following the audio).
        int alternateCount = 0, alternateIndex = 0;
        TempoSuggestion adoptedSuggestion = TempoSuggestion::none;
        float suggestionReferenceBpm = 0.0f; // what the choices show half and double of

        // The sparkline's values, oldest first, the ages of the tempo-change
        // markers (seconds) and the change message while it shows.
        std::vector<float> historyValues;
        std::vector<double> markerAges;
        juce::String changeMessage;

        // The analysis settings panel.
        bool settingsExpanded = false;
        bool lowCutOn = false, highCutOn = false, spectralLiftOn = false;
        bool copyHovered = false;
        bool copiedRecently = false; // within a second of a copy to the clipboard
        bool hasPreviewTempo = false;
        bool previewPlaying = false;
    };

    struct ControlState
    {
        bool shown = false;
        bool on = false;
        bool enabled = true;
        juce::Rectangle<int> bounds;

        bool operator== (const ControlState& o) const noexcept
        {
            return shown == o.shown && on == o.on && enabled == o.enabled && bounds == o.bounds;
        }
    };

    static TempoCardModel compute (const Input&);

    // Where the Tap, Analyze, Lock, Reset, Flash, Quant (Live) and quantize
    // resolution buttons sit in the card's layout, whether or not they show;
    // a click there is no click on the header row.
    static std::vector<juce::Rectangle<int>> getHeaderButtonRects (const Input&);

    const ControlState& get (Control c) const noexcept { return controls[static_cast<size_t> (c)]; }

    // Texts: the big tempo, the status word, the statistics and the
    // collapsed card's line.
    juce::String bpmText, statusText, summaryText;
    juce::String countLabel, countText, secondLabel, secondText;
    juce::String tapButtonText, learnButtonText, resolutionButtonText;

    // The status badge's colour: green while tracking, amber while listening
    // or evaluating, grey otherwise (also once the music stopped).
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

    // The tempo on show is the last one of music that stopped: drawn dimmed
    // until new music brings a tempo (a lock is the user's own and never is).
    bool tempoHeld = false;
    bool hasPreviewTempo = false;
    bool mini = false;

    // The card: its panel, header row, the display card (the tap target) and,
    // in the default view, the area below it with the statistics and note
    // lengths.
    float contentOpacity = 1.0f;
    float controlAlpha = 1.0f;
    juce::Rectangle<int> panel, header, display, lowerArea;

    // Rows inside the display, top down; a row the display has no room for
    // is empty.
    juce::Rectangle<int> hintRow, bpmRow, badgeRow, historyRow, choiceRow;
    bool showsHint = false;
    bool showsTapHere = false; // "TAP HERE" behind the tempo while tapping
    juce::Rectangle<int> tapHereBox;

    // The tempo with its confidence ring to the left: the text box is sized
    // from the number of characters, so the block does not jitter as glyph
    // widths change.
    juce::Rectangle<int> ringBox, bpmTextBox;
    float ringConfidence = 0.0f; // rounded to what the arc can show
    float bpmFontHeight = 37.0f;

    juce::Rectangle<int> badgeBox;
    float badgeFontHeight = 12.0f;

    // The beat-strength bars, oldest left (none in Mini).
    struct BeatBar
    {
        juce::Rectangle<float> bounds;
        float alpha = 0.0f;

        bool operator== (const BeatBar& o) const noexcept { return bounds == o.bounds && alpha == o.alpha; }
    };

    bool showsBeatMeter = false;
    std::array<BeatBar, TempoBeatMeter::numBars> beatBars {};

    // The two statistic boxes and the note-length table (default view only).
    juce::Rectangle<int> countBox, secondBox;

    struct NoteCell
    {
        juce::Rectangle<int> bounds;
        juce::String name, shortName, value;

        bool operator== (const NoteCell& o) const noexcept { return bounds == o.bounds && name == o.name && value == o.value; }
    };

    std::array<NoteCell, 11> noteCells {};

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

    // The tap pulse on the display and the beat flash over the whole card.
    float tapPulseAlpha = 0.0f;
    float flashAlpha = 0.0f;

    // The Alt button: which entry shows, and how its label is coloured (no
    // alternates, or by how sure the detector is).
    enum class AlternateLook
    {
        none,
        confident,
        fair,
        unsure
    };

    int alternateIndex = 0;
    AlternateLook alternateLook = AlternateLook::none;

    // The Half and Double choices under the tempo (default view, audio).
    struct Choice
    {
        juce::Rectangle<int> bounds;
        juce::String label, value;
        bool selected = false;

        bool operator== (const Choice& o) const noexcept { return bounds == o.bounds && label == o.label && value == o.value && selected == o.selected; }
    };

    Choice halfChoice, doubleChoice;

    // The sparkline (points in design units, evenly spaced by sample), the
    // change markers' x positions, and the change message in its pill.
    std::vector<juce::Point<float>> sparkline;
    std::vector<float> markerXs;
    juce::String changeMessage;
    juce::Rectangle<int> changeMessagePill;

    // The analysis settings panel in place of the statistics, with its three
    // labelled rows; the tempo range shares the last row with the pitch
    // shift, its label to the left of its selector.
    juce::Rectangle<int> settingsPanel;
    std::array<juce::Rectangle<int>, 3> settingsRows {};
    juce::Rectangle<int> tempoRangeLabel;
    juce::String lowCutText, highCutText, spectralLiftText;

    std::array<ControlState, numControls> controls {};

    // The controls are the same: only the readout can have changed, so only
    // the display and the area below it need painting.
    bool hasSameControlsAs (const TempoCardModel&) const noexcept;
    juce::Rectangle<int> getReadoutArea() const noexcept { return display.getUnion (lowerArea); }

    // Of the readout, what differs from an earlier model: the bars while
    // they sink, the tempo when it moves, the whole card while the beat
    // flash glows over it. Painting the whole body on every beat would cost
    // more than anything else the window draws.
    juce::Rectangle<int> getChangedReadoutArea (const TempoCardModel& before) const noexcept;
    juce::Rectangle<int> getBeatMeterArea() const noexcept;

    bool operator== (const TempoCardModel&) const noexcept;
    bool operator!= (const TempoCardModel& o) const noexcept { return ! operator== (o); }

private:
    ControlState& at (Control c) noexcept { return controls[static_cast<size_t> (c)]; }
    void placeControls (const Input&);
    void placeSettingsControls (const Input&);
    void computeGeometry (const Input&);
    void computeRows (const Input&);
    void computeBpmRow();
    void computeBeatMeter (const Input&);
    void computeLowerArea (const Input&);
    void computeCopyIcon (const Input&);
    void computeAlternates (const Input&);
    void computeChoices (const Input&);
    void computeHistory (const Input&);
    void computeSettingsPanel (const Input&);
};
