// The painted controls as the keyboard reaches them: which are there in each
// view, focus mode and card state, that pressing one does what a click on it
// does, what a screen reader hears, and where they fall in the reading order.
#include "plugin/editor/shared/EditorHotZones.h"
#include "plugin/editor/shared/KeyboardNavigation.h"
#include "plugin/editor/tempo/TempoCardModel.h"
#include "plugin/editor/tuner/TunerCardModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using Layout = TonlarkEditorLayout;
using View = Layout::EditorView;
using Focus = Layout::EditorDisplayMode;
using SectionId = Layout::SectionId;
using Action = EditorHotZones::Action;
using Target = EditorHotZones::KeyboardTarget;

// One bit for each of the three cards: 1 + 2 + 4.
constexpr int allExpanded = 7;

// The section's enum value is its bit position. For the tuner card that is 1, so 7 & ~2 = 5 leaves
// the host and tempo cards open.
int maskWithout (SectionId id)
{
    return allExpanded & ~(1 << static_cast<int> (id));
}

// The correlation meter is left at the layout's default; the test that needs it off changes it
// after the call.
Layout makeLayout (View view, Focus focus, int mask)
{
    Layout layout;
    layout.miniLayout = view == View::mini ? 1 : 0;
    layout.compactModeEnabled = view == View::compact;
    layout.displayMode = focus;
    layout.sectionExpansionMask = mask;
    return layout;
}

// The zones as the editor builds them from its cards, with a tempo on show
// in Live (so the Half and Double choices are there in the Default view) and,
// when asked, two guided strings.
EditorHotZones makeZones (const Layout& layout, bool guidedStrings)
{
    EditorHotZones zones { layout, {}, {}, {}, {}, {}, {}, {} };

    TunerCardModel::Input tuner;
    tuner.panel = layout.getSectionPanelBounds (SectionId::pitch);
    tuner.view = layout.getCurrentEditorView();
    zones.tunerHeaderControls = TunerCardModel::getHeaderControlRects (tuner);

    // Asking for guided strings is not enough: when the tuner card is collapsed or hidden it has
    // no open body to hold them, and targets built from its header could fall on another card.
    if (guidedStrings && layout.isSectionBodyVisible (SectionId::pitch))
    {
        // The strip begins 20 below the header row, clear of the header's own targets. The two
        // strings lie 40 to 80 and 90 to 130 from its left edge, so they do not overlap, as
        // PressingOneIsClickingIt demands of all targets.
        const auto body = tuner.panel.withTop (layout.getSectionHeaderBounds (SectionId::pitch).getBottom() + 20);
        zones.guidedStringTargets = { { body.getX() + 40, body.getY(), 40, 24 }, { body.getX() + 90, body.getY(), 40, 24 } };
    }

    TempoCardModel::Input tempo;
    tempo.panel = layout.getSectionPanelBounds (SectionId::tempo);
    tempo.view = layout.getCurrentEditorView();
    tempo.bodyVisible = layout.isSectionBodyVisible (SectionId::tempo);
    // The fields from here on describe one steady tempo: it is being tracked, there is a result,
    // and the result, the display and the suggestion reference agree on 120. That gives the copy
    // icon and the two choices a tempo to work on.
    tempo.source = TempoSource::live;
    tempo.audio.status = tonlark::AudioTempoDetectStatus::Tracking;
    tempo.audio.result.hasTempo = true;
    tempo.audio.result.bpm = 120.0f;
    tempo.displayedBpm = 120.0f;
    tempo.suggestionReferenceBpm = 120.0f;
    zones.tempoHeaderButtons = TempoCardModel::getHeaderButtonRects (tempo);

    const auto model = TempoCardModel::compute (tempo);
    zones.tempoDisplay = model.display;
    // Whether this icon and the two pills are there depends on the view and on the card being
    // open. The cases below expect all three in Default, only the icon in Mini and none in
    // Compact.
    zones.tempoCopyIcon = model.copyIcon;
    zones.halfTempoPill = model.halfChoice.bounds;
    zones.doubleTempoPill = model.doubleChoice.bounds;
    return zones;
}

// A set drops the order and merges equal titles, so it answers only which targets exist. Order has
// its own test in ReadingOrderWithinACard, and equal titles are caught in
// EveryPossibleTargetIsNamed by comparing sizes.
std::set<juce::String> titlesOf (const std::vector<Target>& targets)
{
    std::set<juce::String> titles;

    for (const auto& t : targets)
        titles.insert (t.title);

    return titles;
}

struct TargetsCase
{
    const char* what;
    View view;
    Focus focus;
    int mask;
    bool guidedStrings;
    std::set<juce::String> titles;
};

// This must stay above targetsCases. Objects at namespace scope in one source file are initialised
// in the order they are written, and headersWith copies this set while that table is being built.
const std::set<juce::String> headers { "Host information card", "Stereo correlation", "Tuner card", "Tuner analysis", "Tempo card", "Tempo analysis" };

std::set<juce::String> headersWith (std::initializer_list<const char*> more)
{
    auto titles = headers;

    for (auto* t : more)
        titles.insert (t);

    return titles;
}

// The first two tests both run through this table. Where a row has fewer than the six header
// titles, it spells out its whole set: a collapsed host card loses the correlation light, and a
// focus mode keeps the titles of one card.
const TargetsCase targetsCases[] {
    { "Default, every card open", View::defaultView, Focus::full, allExpanded, false, headersWith ({ "Copy tempo", "Half tempo", "Double tempo" }) },
    { "guided strings", View::defaultView, Focus::full, allExpanded, true, headersWith ({ "Copy tempo", "Half tempo", "Double tempo", "String 1", "String 2" }) },
    { "host card collapsed: no correlation light", View::defaultView, Focus::full, maskWithout (SectionId::inputHost), false, { "Host information card", "Tuner card", "Tuner analysis", "Tempo card", "Tempo analysis", "Copy tempo", "Half tempo", "Double tempo" } },
    { "tempo card collapsed: only its header", View::defaultView, Focus::full, maskWithout (SectionId::tempo), false, headers },
    { "Compact: no copy icon, no choices", View::compact, Focus::full, allExpanded, false, headers },
    { "Mini: the copy icon, no choices", View::mini, Focus::full, allExpanded, false, headersWith ({ "Copy tempo" }) },
    { "Tuner Mode", View::defaultView, Focus::tuner, allExpanded, true, { "Tuner card", "Tuner analysis", "String 1", "String 2" } },
    { "Tempo Mode", View::defaultView, Focus::tempo, allExpanded, false, { "Tempo card", "Tempo analysis", "Copy tempo", "Half tempo", "Double tempo" } },
};
} // namespace

TEST (KeyboardTargets, ThePaintedControlsThereInEachViewAndFocus)
{
    for (const auto& c : targetsCases)
    {
        const auto layout = makeLayout (c.view, c.focus, c.mask);
        const auto zones = makeZones (layout, c.guidedStrings);
        // Default states are enough here. Without string names the titles are plain "String 1" and
        // "String 2"; a name is appended once the states supply one.
        EXPECT_EQ (titlesOf (zones.getKeyboardTargets ({})), c.titles) << c.what;
    }
}

// Pressing a target does what a click in its middle does, and no two targets
// overlap, so the focus ring marks one control.
TEST (KeyboardTargets, PressingOneIsClickingIt)
{
    for (const auto& c : targetsCases)
    {
        const auto layout = makeLayout (c.view, c.focus, c.mask);
        const auto zones = makeZones (layout, c.guidedStrings);
        const auto targets = zones.getKeyboardTargets ({});

        for (size_t i = 0; i < targets.size(); ++i)
        {
            const auto& t = targets[i];
            // hitTest checks its zones in a fixed order, so a target whose middle is covered by an
            // earlier zone comes back with that zone's action and fails here.
            const auto hit = zones.hitTest (t.bounds.getCentre());
            EXPECT_EQ (hit.action, t.hit.action) << c.what << ": " << t.title;
            EXPECT_EQ (hit.stringIndex, t.hit.stringIndex) << c.what << ": " << t.title;
            // The rectangle built from a width and a height starts at 0, 0, and the whole target
            // has to lie inside it, not just its middle.
            EXPECT_TRUE (juce::Rectangle<int> (layout.getCurrentDesignWidth(), layout.getCurrentDesignHeight()).contains (t.bounds)) << c.what << ": " << t.title;

            // Starting at i + 1 compares each pair once and leaves out a target with itself.
            // Rectangles that merely touch do not intersect.
            for (size_t j = i + 1; j < targets.size(); ++j)
                EXPECT_FALSE (t.bounds.intersects (targets[j].bounds)) << c.what << ": " << t.title << " and " << targets[j].title;
        }
    }
}

// What a screen reader hears, and the on/off state it reports.
TEST (KeyboardTargets, NamesDescriptionsAndStates)
{
    auto layout = makeLayout (View::defaultView, Focus::full, maskWithout (SectionId::pitch));
    // The on states have two sources. Card expansion and the meter come from the layout and are
    // set before the zones are built; the analyses, the strings and the tempo choices come from
    // TargetStates.
    layout.correlationMeterVisible = false;
    auto zones = makeZones (layout, false);
    // The tuner card is collapsed and makeZones was asked for no strings, so they are put in by
    // hand.
    zones.guidedStringTargets = { { 100, 200, 40, 24 }, { 150, 200, 40, 24 } };

    EditorHotZones::TargetStates states;
    states.tunerAnalysisOn = false;
    states.tempoAnalysisOn = true;
    states.guidedStringNames = { "E", "A" };
    // Counted from zero, while the titles count from one: index 1 is "String 2: A".
    states.currentGuidedString = 1;
    // Finished text, which appears as it stands in the parentheses of the Half target's
    // description.
    states.halfTempoValue = "60.0 BPM";
    states.doubleTempoValue = "240.0 BPM";
    states.doubleChosen = true;

    struct Expected
    {
        const char* title;
        const char* description;
        // For a card this means expanded, for an analysis switched on, and for a string or a tempo
        // choice selected. Copy tempo is a plain action and reports false.
        bool on;
    };

    // The correlation light is listed although the meter is off, with false as its state, so the
    // keyboard can still reach it to switch it on.
    const Expected expected[] {
        { "Host information card", "Expand or collapse Host information", true },
        { "Stereo correlation", "Enable or disable stereo correlation analysis", false },
        { "Tuner card", "Expand or collapse Tuner", false },
        { "Tuner analysis", "Enable or disable tuner analysis", false },
        { "Tempo card", "Expand or collapse Tempo", true },
        { "Tempo analysis", "Enable or disable tempo analysis", true },
        { "String 1: E", "Tune this string", false },
        { "String 2: A", "Tune this string", true },
        { "Copy tempo", "Copy the current tempo to the clipboard", false },
        { "Half tempo", "Take half the tempo shown (60.0 BPM)", false },
        { "Double tempo", "Take double the tempo shown (240.0 BPM)", true },
    };

    const auto targets = zones.getKeyboardTargets (states);
    // Six header targets, two strings and three tempo controls make 11. With the count fixed and
    // each title looked up below, an unexpected extra target cannot go unnoticed.
    ASSERT_EQ (targets.size(), std::size (expected));

    for (const auto& e : expected)
    {
        // Searching by title keeps this test independent of the order of the targets. The check
        // for the end of the list has to come before found is used, since the end iterator must
        // not be dereferenced.
        const auto found = std::find_if (targets.begin(), targets.end(), [&e] (const Target& t)
                                         { return t.title == e.title; });
        ASSERT_NE (found, targets.end()) << e.title;
        EXPECT_EQ (found->description, e.description) << e.title;
        EXPECT_EQ (found->on, e.on) << e.title;
    }
}

// Every target there can be has a name and a description before any state is
// known, and each is one of its own.
TEST (KeyboardTargets, EveryPossibleTargetIsNamed)
{
    // This is a static call without a layout or states, so it lists targets regardless of what is
    // on screen.
    const auto all = EditorHotZones::getEveryKeyboardTarget();
    // The nine are the three cards, the correlation light, the two analyses, the copy icon and the
    // two tempo choices. The rest are the string targets, up to the largest number allowed.
    EXPECT_EQ (all.size(), 9u + EditorHotZones::maxGuidedStrings);
    // Equal titles would merge in the set and make it smaller than the list.
    EXPECT_EQ (titlesOf (all).size(), all.size());

    for (const auto& t : all)
    {
        EXPECT_TRUE (t.title.isNotEmpty());
        EXPECT_TRUE (t.description.isNotEmpty()) << t.title;
        EXPECT_NE (t.hit.action, Action::tapTempo) << "the Tap button taps";
    }
}

// In reading order each card's chevron comes first in its header row and its
// ON/OFF pill last; the Half choice before the Double one.
TEST (KeyboardTargets, ReadingOrderWithinACard)
{
    const auto layout = makeLayout (View::defaultView, Focus::full, allExpanded);
    const auto zones = makeZones (layout, true);
    const auto targets = zones.getKeyboardTargets ({});

    std::vector<juce::Rectangle<int>> bounds;

    // The rectangles keep the positions of their targets, because getReadingOrder returns indexes
    // into this list and they are used below to fetch the titles.
    for (const auto& t : targets)
        bounds.push_back (t.bounds);

    std::vector<juce::String> order;

    for (auto i : KeyboardNavigation::getReadingOrder (bounds))
        order.push_back (targets[(size_t) i].title);

    // The strings lie lower than the tuner's header row, so they follow its pill and come before
    // the tempo card. Comparing the whole list also catches an index left out or returned twice.
    EXPECT_EQ (order, (std::vector<juce::String> { "Host information card", "Stereo correlation", "Tuner card", "Tuner analysis", "String 1", "String 2",
                                                   "Tempo card", "Tempo analysis", "Copy tempo", "Half tempo", "Double tempo" }));
}
