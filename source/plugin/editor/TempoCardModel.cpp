/*
 * Computes what the tempo card shows: texts, status colour, font sizes, and the place and state of
 * each control for the default, compact and mini views. compute fills the texts first, then
 * computeDisplay lays out the display, and placeControls decides which controls appear and where.
 * Visibility takes two steps: a control must be offered for the current view and mode, and must
 * then receive a non-empty rectangle. The two comparison functions let a caller tell a change in
 * the controls from a change in the readings.
 */
#include "plugin/editor/TempoCardModel.h"

#include "plugin/editor/DisplayedTempo.h"
#include "plugin/editor/EditorStyle.h"

#include <tuple>

namespace
{
using EditorView = TonlarkEditorLayout::EditorView;
using Control = TempoCardModel::Control;

juce::String formatBpmText (const tonlark::TempoResult& tempo)
{
    // Written as a negated comparison so that a NaN tempo shows dashes too.
    if (! tempo.hasTempo || ! (tempo.bpm > 0.0f))
        return "--.- BPM";

    return juce::String (tempo.bpm, 1) + " BPM";
}

TempoCardModel::StatusColour getStatusColour (tonlark::AudioTempoDetectStatus status) noexcept
{
    using Status = tonlark::AudioTempoDetectStatus;

    if (status == Status::Tracking)
        return TempoCardModel::StatusColour::tracking;

    return status == Status::Listening || status == Status::Evaluating ? TempoCardModel::StatusColour::busy
                                                                       : TempoCardModel::StatusColour::neutral;
}

// The card's fixed rows: the header with the mode buttons (hh units high),
// then the display.
int getHeaderHeight (juce::Rectangle<int> panel) noexcept
{
    // The 10 are the margins of 5 above and below. A panel 200 high gets the full 28, one 30 high
    // gets 20, and one under 10 gets 0.
    return juce::jmin (juce::jmax (panel.getHeight() - 10, 0), 28);
}
} // namespace

TempoCardModel TempoCardModel::compute (const Input& in)
{
    TempoCardModel m;

    const auto tapping = in.source == TempoSource::tap;
    // A displayed tempo wins in either mode. Without one, a first tap in tap mode asks for
    // another, since a single tap has no interval to measure.
    m.bpmText = in.displayedBpm > 0.0f              ? juce::String (in.displayedBpm, 1) + " BPM"
                : (tapping && in.tap.tapCount >= 1) ? juce::String ("Tap again")
                                                    : juce::String ("--.- BPM");
    m.statusText = tapping ? getTapStatusWord (in.tap) : juce::String (tonlark::getAudioTempoDetectStatusText (in.audio.status));
    m.statusColour = tapping ? StatusColour::neutral : getStatusColour (in.audio.status);
    m.tapText = "Tap  " + formatBpmText (in.tap);
    m.summaryText = m.bpmText + "  " + m.statusText;
    m.tapButtonText = in.tapKeyText.isNotEmpty() ? "Tap [" + in.tapKeyText + "]" : juce::String ("Tap");
    m.learnButtonText = in.learningTapKey ? "Learning..." : "Learn";
    m.resolutionButtonText = DisplayedTempo::getQuantizeResolutionText (in.quantizeResolution);
    m.hasDisplayedTempo = in.displayedBpm > 0.0f;
    m.hasTapTempo = in.tap.hasTempo;
    m.hasPreviewTempo = in.hasPreviewTempo || in.displayedBpm > 0.0f;

    m.contentOpacity = in.analysisEnabled ? 1.0f : TonlarkAlpha::disabledContent;
    m.controlAlpha = in.analysisEnabled ? 1.0f : TonlarkAlpha::disabledControl;

    // Order matters here: computeDisplay sets the display that the copy icon below is placed in,
    // and placeControls reads hasPreviewTempo, set above.
    m.computeDisplay (in);
    m.placeControls (in);

    if (in.view != EditorView::compact && in.bodyVisible && ! m.display.isEmpty())
    {
        const auto mini = in.view == EditorView::mini;
        const auto margin = mini ? 10 : 14, size = mini ? 18 : 24, pad = mini ? 6 : 8;
        const auto iw = juce::jmax (m.display.getWidth() - 2 * margin, 0);
        const auto wi = juce::jmin (iw, size);
        const auto hi = juce::jmin (juce::jmax (m.display.getHeight() - 2 * pad, 0), size);
        // Right-aligned inside the margin: a default-view display at x 10 and 300 wide has iw 272,
        // so the icon starts at 10 + 14 + 272 - 24 = 272 and ends at 296.
        m.copyIcon = { m.display.getX() + margin + iw - wi, m.display.getY() + pad, wi, hi };
        // The label's right edge meets the icon's centre: with the icon at x 272 and 24 wide, it
        // starts at 272 - 18 - 30 = 224 and ends at 284.
        m.copiedLabel = { m.copyIcon.getX() - (60 - wi) / 2 - 30, m.copyIcon.getY() + 24 + (hi - 14) / 2, 60, 14 };
        m.copyLook = in.copiedRecently ? CopyLook::copied : (in.copyHovered ? CopyLook::hovered : CopyLook::idle);
    }

    return m;
}

void TempoCardModel::computeDisplay (const Input& in)
{
    const auto& panel = in.panel;

    // Leaving early keeps the display empty, which in turn makes compute skip the copy icon.
    if (panel.isEmpty())
        return;

    const auto view = in.view;
    const auto mini = view == EditorView::mini;
    const auto compact = view == EditorView::compact;
    const auto inner = juce::jmax (panel.getHeight() - 10, 0);
    const auto hh = getHeaderHeight (panel);
    // Mini gives the display all the height under the header; the other views cap it. A default
    // panel 300 high has inner 290 and hh 28, so of the 262 left the display takes 143.
    const auto displayHeight = mini ? inner - hh : juce::jmin (inner - hh, compact ? 158 : 143);
    display = { panel.getX() + 10, panel.getY() + 5 + hh, juce::jmax (panel.getWidth() - 20, 0), displayHeight };

    const auto columnWidth = juce::jmin (display.getWidth(), mini ? 140 : 260);
    const auto columnX = display.getCentreX() - columnWidth / 2;
    bpmBox = { columnX, display.getY() + (mini ? 10 : 8), columnWidth, mini ? 30 : 48 };
    statusBox = { columnX, display.getY() + (mini ? 42 : 78), columnWidth, mini ? 11 : 18 };
    bpmFontHeight = mini ? 24.0f : (compact ? 36.0f : 44.0f);
    statusFontHeight = mini ? 9.0f : 15.0f;
    tapFontHeight = mini ? 9.0f : (compact ? 15.0f : 24.0f);

    // The default view gives the tap tempo a panel of its own below the
    // display; the smaller views put it in a line under the status.
    tapBoxIsPanel = view == EditorView::defaultView;

    if (tapBoxIsPanel)
    {
        // Continuing with a panel 300 high: rest is 262 - 143 = 119, the gap takes 5, and the tap
        // panel gets its full 107 of the remaining 114. With no rest both become 0.
        const auto rest = inner - hh - display.getHeight();
        const auto gap = juce::jmin (rest, 5);
        tapBox = { display.getX(), display.getBottom() + gap, display.getWidth(), juce::jmin (rest - gap, 107) };
    }
    else
    {
        tapBox = { display.getX() + 8, statusBox.getBottom(), mini ? 96 : 220, mini ? 12 : 20 };
    }
}

void TempoCardModel::placeControls (const Input& in)
{
    const auto& panel = in.panel;
    const auto shown = in.bodyVisible && ! panel.isEmpty();
    const auto mini = in.view == EditorView::mini;
    const auto compact = in.view == EditorView::compact;
    const auto regular = in.view == EditorView::defaultView;
    const auto tapMode = in.source == TempoSource::tap;
    const auto audioMode = ! tapMode;

    // Which controls the card offers in this view and mode.
    const auto offer = [this, shown] (Control c, bool offered)
    { at (c).shown = shown && offered; };
    offer (Control::tap, true);
    offer (Control::analyze, true);
    offer (Control::learn, ! compact);
    offer (Control::clearKey, ! compact && in.tapKeyText.isNotEmpty());
    offer (Control::reset, ! mini);
    offer (Control::flash, ! mini);
    offer (Control::lock, ! mini);
    // Live and quantize get the same rectangle below. Offering one in audio modes and the other in
    // tap mode keeps them from appearing together.
    offer (Control::live, audioMode);
    offer (Control::quantize, tapMode);
    offer (Control::quantizeResolution, tapMode && in.quantizeEnabled);
    offer (Control::quarterNotes, tapMode);
    offer (Control::eighthNotes, tapMode);
    offer (Control::sixteenthNotes, tapMode);
    offer (Control::preview, hasPreviewTempo);
    offer (Control::alternate, regular && audioMode);
    offer (Control::settings, regular);

    // Where they go. A control without a place in this view stays hidden;
    // the settings panel stays closed until its controls are wired up.
    const auto x = panel.getX(), y = panel.getY(), w = panel.getWidth();
    const auto W = juce::jmax (w - 20, 0);
    const auto innerHeight = juce::jmax (panel.getHeight() - 10, 0);
    const auto hh = getHeaderHeight (panel);
    const auto hy = y + 9 + (hh - 24) / 2;
    const auto halfW = W / 2;
    const auto place = [this] (Control c, juce::Rectangle<int> bounds)
    {
        auto& state = at (c);
        // An empty rectangle hides the control, and a hidden control gets empty bounds, so bounds
        // are non-empty exactly when it is shown.
        state.shown = state.shown && ! bounds.isEmpty();
        state.bounds = state.shown ? bounds : juce::Rectangle<int>();
    };
    const Control subdivisions[] { Control::quarterNotes, Control::eighthNotes, Control::sixteenthNotes };

    if (mini)
    {
        // The row sits near the panel's bottom when there is room, else just under the header. The
        // two cases nearly meet: innerHeight 41 gives y + 23, and 40 falls back to y + 22.
        const auto yq = innerHeight - hh >= 13 ? y + innerHeight - 18 : y + hh - 6;
        // 122 is the width of the pair, 58 + 6 + 58. The + 10 below adds the side margin that W
        // leaves out.
        const auto left = x + (W - 122) / 2;
        place (Control::tap, { left + 10, hy, 58, 22 });
        place (Control::analyze, { left + 74, hy, 58, 22 });
        place (Control::reset, {});
        place (Control::flash, {});
        place (Control::learn, { x + 20, y + hh + 11, 48, 17 });
        place (Control::clearKey, { x + 72, y + hh + 11, 38, 17 });
        place (Control::lock, {});
        place (Control::quantize, { x + halfW + 78, yq, 54, 17 });
        place (Control::live, { x + halfW + 78, yq, 54, 17 });
        place (Control::quantizeResolution, { x + halfW + 137, yq, 42, 17 });

        for (int i = 0; i < 3; ++i)
            place (subdivisions[i], { x + halfW - 33 + 30 * i, y + innerHeight - 14, 27, 16 });

        place (Control::preview, { x + halfW + 82, y + hh + 61, 52, 16 });
        place (Control::alternate, {});
        place (Control::settings, {});
    }
    else
    {
        // Four buttons of 64 with three gaps of 7 make 277, which centres the row.
        const auto left = x + (W - 277) / 2;
        // Preview stands right of the last button in its row. With the resolution button ending at
        // halfW + 179 it starts at halfW + 186; otherwise quantize or live ends at halfW + 132 and
        // it starts at halfW + 136.
        const auto previewShift = tapMode && in.quantizeEnabled ? 176 : 126;
        place (Control::tap, { left + 10, hy, 64, 22 });
        place (Control::analyze, { left + 81, hy, 64, 22 });
        place (Control::reset, { left + 152, hy, 64, 22 });
        place (Control::flash, { left + 223, hy, 64, 22 });
        place (Control::learn, { x + 26, y + hh + 13, 70, 22 });
        place (Control::clearKey, { x + 102, y + hh + 13, 54, 22 });
        place (Control::lock, { x + halfW - 108, y + hh + 61, 50, 17 });
        place (Control::quantize, { x + halfW + 78, y + hh + 61, 54, 17 });
        place (Control::live, { x + halfW + 78, y + hh + 61, 54, 17 });
        place (Control::quantizeResolution, { x + halfW + 137, y + hh + 61, 42, 17 });

        for (int i = 0; i < 3; ++i)
            place (subdivisions[i], { x + halfW - 39 + 34 * i, y + hh + 107, 30, 17 });

        place (Control::preview, { x + halfW + 10 + previewShift, y + hh + 61, 62, 18 });
        place (Control::alternate, compact ? juce::Rectangle<int>() : juce::Rectangle<int> { x + halfW + 20 + 126, y + hh + 32, 42, 18 });

        const auto displayRoom = juce::jmin (innerHeight - hh, compact ? 158 : 143);
        const auto cogRoom = displayRoom >= 17 ? displayRoom - 16 : 0;
        // For a panel 300 wide the cog starts at x + 221. The test on w stops the offset from
        // going negative in panels narrower than 72.
        const auto cogX = x + (w >= 72 ? w - 72 : 0) - 7;
        place (Control::settings, { cogX, y + hh + juce::jmin (cogRoom, 24) / 2, 28, 26 });
    }

    for (auto c : { Control::lowCut, Control::lowCutSlider, Control::highCut, Control::highCutSlider, Control::spectralLift,
                    Control::spectralLiftSelector })
        place (c, {});

    // What is switched on.
    at (Control::tap).on = tapMode;
    // These flags are set for hidden controls too, so on says nothing about whether a control is
    // visible.
    at (Control::analyze).on = in.source == TempoSource::analyze;
    at (Control::live).on = in.source == TempoSource::live;
    at (Control::lock).on = in.lockEnabled;
    at (Control::flash).on = in.flashEnabled;
    at (Control::quantize).on = in.quantizeEnabled;
    at (Control::preview).on = in.previewPlaying;
    at (Control::learn).on = in.learningTapKey;

    for (int i = 0; i < 3; ++i)
        at (subdivisions[i]).on = in.subdivision == i;
}

std::vector<juce::Rectangle<int>> TempoCardModel::getHeaderButtonRects (const Input& in)
{
    // Works on a copy with the body visible, tap mode and quantize forced on, so the result does
    // not depend on the current mode. Live shares quantize's rectangle and needs no entry of its
    // own. Buttons without a place in the view, such as lock in mini, are left out.
    auto everything = in;
    everything.bodyVisible = true;
    everything.source = TempoSource::tap;
    everything.quantizeEnabled = true;
    const auto m = compute (everything);

    std::vector<juce::Rectangle<int>> rects;

    for (auto c : { Control::tap, Control::analyze, Control::lock, Control::reset, Control::flash, Control::quantize, Control::quantizeResolution })
        if (! m.get (c).bounds.isEmpty())
            rects.push_back (m.get (c).bounds);

    return rects;
}

juce::String TempoCardModel::getTapStatusWord (const tonlark::TempoResult& tap)
{
    if (! tap.hasTempo && tap.tapCount < 1)
        return "Waiting";

    // The tests run from worst to best. One tap without a tempo is Unstable, and confidence 0.45
    // is already Good. Locked needs both 0.82 and at least 7 intervals, so 0.9 with 6 intervals
    // stays Good.
    if (! tap.hasTempo || tap.confidence < 0.45f)
        return "Unstable";

    if (tap.confidence >= 0.82f && tap.intervalCount > 6)
        return "Locked";

    return "Good";
}

bool TempoCardModel::hasSameControlsAs (const TempoCardModel& o) const noexcept
{
    // The BPM and status texts are left out on purpose of the comparison, so a moving reading
    // alone still counts as the same controls.
    return std::tie (copyLook, controls, tapButtonText, learnButtonText, resolutionButtonText, controlAlpha, contentOpacity, display, tapBoxIsPanel)
           == std::tie (o.copyLook, o.controls, o.tapButtonText, o.learnButtonText, o.resolutionButtonText, o.controlAlpha, o.contentOpacity, o.display, o.tapBoxIsPanel);
}

bool TempoCardModel::operator== (const TempoCardModel& o) const noexcept
{
    const auto tie = [] (const TempoCardModel& m)
    {
        // Returning references is fine because m refers to a model that outlives the lambda call.
        // A field missing from this list would change without making two models unequal.
        return std::tie (m.statusColour, m.bpmText, m.statusText, m.tapText, m.summaryText, m.tapButtonText, m.learnButtonText, m.resolutionButtonText, m.hasDisplayedTempo, m.hasTapTempo, m.hasPreviewTempo,
                         m.contentOpacity, m.controlAlpha, m.display, m.bpmBox, m.statusBox, m.tapBox, m.tapBoxIsPanel,
                         m.bpmFontHeight, m.statusFontHeight, m.tapFontHeight, m.controls, m.copyIcon, m.copyLook);
    };

    return tie (*this) == tie (o);
}
