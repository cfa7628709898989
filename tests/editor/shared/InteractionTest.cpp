// What the mouse, the keys and the Options menu do, without a window: the hot
// zones of the painted surface, the editor's tooltips, the tap key and the
// menu's items.
#include "plugin/editor/shared/EditorHotZones.h"
#include "plugin/editor/shared/OptionsMenu.h"
#include "plugin/editor/tempo/TapKey.h"
#include "plugin/editor/tempo/TempoCardModel.h"
#include "plugin/editor/tuner/TunerCardModel.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Layout = TonlarkEditorLayout;
using View = Layout::EditorView;
using Focus = Layout::EditorDisplayMode;
using SectionId = Layout::SectionId;
using Action = EditorHotZones::Action;
using Point = juce::Point<int>;

// The view is not stored as such: it follows from two settings, and the default view is the one
// with both off. The mask holds one bit for each of the three cards, so 7 expands them all and 3
// (binary 011) leaves the tempo card collapsed.
Layout makeLayout (View view, Focus focus = Focus::full, int mask = 7)
{
    Layout layout;
    layout.miniLayout = view == View::mini ? 1 : 0;
    layout.compactModeEnabled = view == View::compact;
    layout.displayMode = focus;
    layout.sectionExpansionMask = mask;
    return layout;
}

// The zones as the editor builds them from its cards.
EditorHotZones makeZones (const Layout& layout)
{
    // Everything but the layout starts empty. Only the tuner's header controls, the tempo's header
    // buttons and the tempo display are filled in below, so a test that needs other targets, such
    // as the guided strings, must add them itself.
    EditorHotZones zones { layout, {}, {}, {}, {}, {}, {}, {} };

    TunerCardModel::Input tuner;
    tuner.panel = layout.getSectionPanelBounds (SectionId::pitch);
    tuner.view = layout.getCurrentEditorView();
    zones.tunerHeaderControls = TunerCardModel::getHeaderControlRects (tuner);

    TempoCardModel::Input tempo;
    tempo.panel = layout.getSectionPanelBounds (SectionId::tempo);
    tempo.view = layout.getCurrentEditorView();
    // Taken from the layout, so that the display is computed for the same expanded or collapsed
    // state that the hit test sees.
    tempo.bodyVisible = layout.isSectionBodyVisible (SectionId::tempo);
    zones.tempoHeaderButtons = TempoCardModel::getHeaderButtonRects (tempo);
    zones.tempoDisplay = TempoCardModel::compute (tempo).display;
    return zones;
}

// The point lies 5 units inside the header's left edge, at half its height. It follows the layout,
// so a moved header does not break the tests, but a chevron area that no longer reaches 5 units in
// would.
Point chevronOf (const Layout& layout, SectionId id)
{
    const auto header = layout.getSectionHeaderBounds (id);
    return { header.getX() + 5, header.getCentreY() };
}

// Finds the place of the Tap button by computing the card with the tap source. The body's
// visibility is not taken from the layout, so a collapsed layout can still be asked where the
// button would be; the collapsed row below clicks there and expects nothing.
Point tapButtonOf (const Layout& layout)
{
    TempoCardModel::Input tempo;
    tempo.panel = layout.getSectionPanelBounds (SectionId::tempo);
    tempo.view = layout.getCurrentEditorView();
    tempo.source = TempoSource::tap;
    return TempoCardModel::compute (tempo).get (TempoCardModel::Control::tap).bounds.getCentre();
}
} // namespace

// Some targets lie within the area of a header row, so the result depends on which is tested
// first. A click on a tuner header control must give none; if the header were tested before the
// controls, it would toggle the card instead.
TEST (EditorHotZones, ClicksAreTestedInOrder)
{
    const auto full = makeLayout (View::defaultView);
    // Mask 3 clears only the tempo card's bit, so the other two cards stay expanded.
    const auto collapsedTempo = makeLayout (View::defaultView, Focus::full, 3);
    const auto tunerFocus = makeLayout (View::defaultView, Focus::tuner);
    const auto compact = makeLayout (View::compact);

    struct Case
    {
        const char* what;
        // A reference, so the layouts named in the rows must outlive the table. They are locals
        // declared above it.
        const Layout& layout;
        Point point;
        Action expected;
    };

    const auto centreOf = [] (juce::Rectangle<int> r)
    { return r.getCentre(); };
    const auto tunerPanel = full.getSectionPanelBounds (SectionId::pitch);
    // This is the tuner card's panel in tuner focus. The row that uses it clicks 20 units below
    // the bottom edge, where no other card may answer.
    const auto tempoOfTunerFocus = tunerFocus.getSectionPanelBounds (SectionId::pitch);

    const Case cases[] {
        { "the correlation light", full, centreOf (full.getCorrelationMeterToggleBounds()), Action::toggleCorrelationMeter },
        { "the tuner's ON/OFF pill", full, centreOf (full.getSectionEnableToggleBounds (SectionId::pitch)), Action::toggleTunerAnalysis },
        { "the tempo's ON/OFF pill", full, centreOf (full.getSectionEnableToggleBounds (SectionId::tempo)), Action::toggleTempoAnalysis },
        { "the host header row", full, chevronOf (full, SectionId::inputHost), Action::toggleHostSection },
        { "the tuner chevron", full, chevronOf (full, SectionId::pitch), Action::toggleTunerSection },
        { "a tuner header control is not the header", full, { tunerPanel.getRight() - 40, tunerPanel.getY() + 20 }, Action::none },
        { "the tempo chevron", full, chevronOf (full, SectionId::tempo), Action::toggleTempoSection },
        { "the Tap button's place is not the header", full, tapButtonOf (full), Action::none },
        { "the tempo display taps", full, makeZones (full).tempoDisplay.getCentre(), Action::tapTempo },
        { "a collapsed tempo card: its chevron expands it", collapsedTempo, chevronOf (collapsedTempo, SectionId::tempo), Action::toggleTempoSection },
        { "a collapsed tempo card: where Tap sits when expanded does nothing", collapsedTempo, tapButtonOf (collapsedTempo), Action::none },
        { "the band left of the design", full, { -20, 300 }, Action::none },
        { "focus tuner: below the tuner card", tunerFocus, { 300, tempoOfTunerFocus.getBottom() + 20 }, Action::none },
        { "Compact: the tempo display still taps", compact, makeZones (compact).tempoDisplay.getCentre(), Action::tapTempo },
    };

    // The zones are built anew for each row because they depend on its layout. The point is
    // printed too, since most of the points are computed and cannot be read from the table.
    for (const auto& c : cases)
        EXPECT_EQ (makeZones (c.layout).hitTest (c.point).action, c.expected) << c.what << " at " << c.point.toString();
}

// The point (150, 210) lies in the second rectangle, which covers x from 145 up to 185 and y from
// 200 up to 226. The first ends at x 140, so the zero-based index must be 1.
TEST (EditorHotZones, GuidedStringsAreTargets)
{
    const auto layout = makeLayout (View::defaultView);
    auto zones = makeZones (layout);
    zones.guidedStringTargets = { { 100, 200, 40, 26 }, { 145, 200, 40, 26 } };

    const auto hit = zones.hitTest ({ 150, 210 });
    EXPECT_EQ (hit.action, Action::selectGuidedString);
    EXPECT_EQ (hit.stringIndex, 1);
    // The clickable check must agree with the hit test for targets that were added after the zones
    // were built.
    EXPECT_TRUE (zones.isClickable ({ 150, 210 }));
}

// The tooltip areas are checked apart from the click areas because they differ: a header row can
// take clicks in places where it has no tooltip.
TEST (EditorHotZones, Tooltips)
{
    const auto full = makeLayout (View::defaultView);
    const auto tunerFocus = makeLayout (View::defaultView, Focus::tuner);
    const auto zones = makeZones (full);
    const auto hostHeader = full.getSectionHeaderBounds (SectionId::inputHost);

    EXPECT_EQ (zones.getTooltip (full.getCorrelationMeterToggleBounds().getCentre()), "Enable or disable stereo correlation analysis");
    EXPECT_EQ (zones.getTooltip (full.getSectionEnableToggleBounds (SectionId::pitch).getCentre()), "Enable or disable tuner analysis");
    EXPECT_EQ (zones.getTooltip (full.getSectionEnableToggleBounds (SectionId::tempo).getCentre()), "Enable or disable tempo analysis");
    EXPECT_EQ (zones.getTooltip ({ 24, hostHeader.getCentreY() }), "Expand or collapse Host information");
    // Together with the next check this pins the right edge of the tooltip's area: x 35 still has
    // the text and x 36 has none.
    EXPECT_EQ (zones.getTooltip ({ 35, hostHeader.getCentreY() }), "Expand or collapse Host information");
    EXPECT_EQ (zones.getTooltip ({ 36, hostHeader.getCentreY() }), "");
    EXPECT_EQ (zones.getTooltip (chevronOf (full, SectionId::pitch)), "Expand or collapse Tuner");
    EXPECT_EQ (zones.getTooltip (chevronOf (full, SectionId::tempo)), "Expand or collapse Tempo");
    EXPECT_EQ (zones.getTooltip ({ 300, 5 }), "");

    // In focus tuner the tempo card is not there, nor its tooltip.
    const auto focused = makeZones (tunerFocus);
    // The point comes from the full layout on purpose: it is where the tempo chevron would be if
    // the card were shown.
    EXPECT_EQ (focused.getTooltip (chevronOf (full, SectionId::tempo)), "");
}

// The pointing hand cannot be derived from the hit action alone. In Compact the same point shows
// no hand, yet a click on it still toggles the tempo section.
TEST (EditorHotZones, PointingHandOverHeaderRowsInTheDefaultViewOnly)
{
    const auto full = makeLayout (View::defaultView);
    const auto compact = makeLayout (View::compact);

    EXPECT_TRUE (makeZones (full).showsPointingHand (chevronOf (full, SectionId::tempo)));
    EXPECT_FALSE (makeZones (compact).showsPointingHand (chevronOf (compact, SectionId::tempo)));
    EXPECT_EQ (makeZones (compact).hitTest (chevronOf (compact, SectionId::tempo)).action, Action::toggleTempoSection)
        << "clicking still works";
}

//==============================================================================
struct KeyStep
{
    const char* what;
    int code; // 0: release
    // True while text is being typed. The tap key must then be left to the field, neither taken
    // nor counted as a tap.
    bool editing;
    // The two flags are separate because a key can be used up without tapping: an auto-repeat of
    // the held tap key is taken, so that it goes nowhere else, but tap stays false.
    bool taken, tap;
    int assigned; // the assignment after the step
};

// All steps drive one TapKey, so their order matters. The key that ends the learn counts as held,
// and it taps only after a release. No release stands between the press typed into the field and
// the last tap, so that typed press must not mark the key as held.
TEST (TapKey, LearningHoldingAndReleasing)
{
    const KeyStep steps[] {
        { "Tab is not taken while learning", TapKey::tabKey, false, false, false, 0 },
        { "the next key is assigned and does not tap", 'T', false, true, false, 'T' },
        { "held from the learn, it still does not tap", 'T', false, true, false, 'T' },
        { "released", 0, false, false, false, 'T' },
        { "pressed: one tap", 'T', false, true, true, 'T' },
        { "auto-repeat: no more", 'T', false, true, false, 'T' },
        { "released again", 0, false, false, false, 'T' },
        { "typed into the reference field: no tap", 'T', true, false, false, 'T' },
        { "another key is not taken", 'X', false, false, false, 'T' },
        { "pressed again: a tap", 'T', false, true, true, 'T' },
    };

    TapKey key;
    key.beginLearning();
    // The assignment is kept by the caller, not by TapKey: it is passed in with each press and
    // changed only when an outcome brings a new one.
    auto assigned = 0;

    for (const auto& step : steps)
    {
        if (step.code == 0)
        {
            // A release has no outcome to compare, so the expected values in those rows are not
            // checked. Its effect shows in the next press.
            key.keyReleased();
            continue;
        }

        const auto outcome = key.keyPressed (step.code, assigned, step.editing);

        // A newAssignment of 0 means no change, so the stored key must not be overwritten with it.
        if (outcome.newAssignment > 0)
            assigned = outcome.newAssignment;

        EXPECT_EQ (outcome.taken, step.taken) << step.what;
        EXPECT_EQ (outcome.tap, step.tap) << step.what;
        EXPECT_EQ (assigned, step.assigned) << step.what;
    }
}

// A release can happen where keyReleased is not called, which would leave the key held and block
// all further taps. The argument of checkRelease says whether the key is still down: true keeps
// the hold, false ends it, and the next press taps again.
TEST (TapKey, TheTimersLookReleasesAKeyReleasedElsewhere)
{
    TapKey key;
    EXPECT_TRUE (key.keyPressed ('T', 'T', false).tap);
    key.checkRelease (true);
    EXPECT_FALSE (key.keyPressed ('T', 'T', false).tap) << "still down";
    key.checkRelease (false);
    EXPECT_TRUE (key.keyPressed ('T', 'T', false).tap) << "released while another window had the focus";
}

// Escape is taken, so it goes no further, and it ends the learn. The new assignment is 0, which
// leaves the caller's 'K' in place.
TEST (TapKey, EscapeCancelsALearnWithoutChangingTheAssignment)
{
    TapKey key;
    key.beginLearning();
    const auto outcome = key.keyPressed (TapKey::escapeKey, 'K', false);
    EXPECT_TRUE (outcome.taken);
    EXPECT_EQ (outcome.newAssignment, 0);
    EXPECT_FALSE (key.isLearning());
}

// A letter is shown in upper case, Return by its name, and a space as the space itself. Tab and
// Escape cannot be tap keys: during a learn, Tab is passed over and Escape cancels.
TEST (TapKey, KeyNames)
{
    EXPECT_EQ (TapKey::formatQwertyKeyText (0), "");
    EXPECT_EQ (TapKey::formatQwertyKeyText ('t'), "T");
    EXPECT_EQ (TapKey::formatQwertyKeyText (' '), " ");
    EXPECT_EQ (TapKey::formatQwertyKeyText (13), "Return");
    EXPECT_TRUE (TapKey::isValidTapKey ('a'));
    EXPECT_FALSE (TapKey::isValidTapKey (TapKey::tabKey));
    EXPECT_FALSE (TapKey::isValidTapKey (TapKey::escapeKey));
    EXPECT_FALSE (TapKey::isValidTapKey (0));
}

//==============================================================================
// The menu's items, read from the menu itself: id -> (text, ticked).
std::map<int, std::pair<juce::String, bool>> readMenu (const juce::PopupMenu& menu)
{
    // Keyed by id, so two items sharing an id would count once and the size checks in the tests
    // would fail.
    std::map<int, std::pair<juce::String, bool>> items;

    // The second argument makes the iterator go into submenus as well, so nested items land in the
    // same flat map. It stands before the first item until next() is called.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        // Separators and other entries that cannot be chosen have the id 0 and are left out of the
        // count.
        if (item.itemID != 0)
            items[item.itemID] = { item.text, item.isTicked };
    }

    return items;
}

// Each row expects exactly three ticks: one view (2 to 4), one focus mode (1000 to 1002) and one
// scale. A scale's id is its percentage plus 100, so 150 % is item 250 and item 275 reads "175%".
TEST (OptionsMenu, ItemsAndTicksPerView)
{
    struct Case
    {
        const char* what;
        View view;
        Focus focus;
        int fullScale, miniScale;
        std::vector<int> ticked;
    };

    const Case cases[] {
        { "Default, full, 100 %", View::defaultView, Focus::full, 100, 100, { 2, 1000, 200 } },
        { "Compact, tempo focus, 150 %", View::compact, Focus::tempo, 150, 75, { 3, 1002, 250 } },
        { "Mini ticks the Mini scale", View::mini, Focus::tuner, 150, 75, { 4, 1001, 175 } },
        { "a stored scale that is no preset ticks 100 %", View::defaultView, Focus::full, 110, 100, { 2, 1000, 200 } },
    };

    for (const auto& c : cases)
    {
        auto layout = makeLayout (c.view, c.focus);
        // Index 0 is the scale of the default and Compact views, index 1 that of Mini. The Mini
        // row stores 150 and 75 and expects 175, which shows that the tick comes from the second
        // one.
        layout.uiScalePercent[0] = c.fullScale;
        layout.uiScalePercent[1] = c.miniScale;
        const auto items = readMenu (OptionsMenu::build (layout, false));

        // An assertion, so a wrong count ends the test before the lookups below, where at() throws
        // for an absent id.
        ASSERT_EQ (items.size(), 13u) << c.what;
        EXPECT_EQ (items.at (1).first, "Always on Top");
        EXPECT_EQ (items.at (3).first, "Compact");
        EXPECT_EQ (items.at (1001).first, "Tuner Mode");
        EXPECT_EQ (items.at (275).first, "175%");

        for (const auto& [id, item] : items)
        {
            // Checked for every item, so a tick too many fails as well as a missing one. Item 1
            // must be unticked here because build gets false as its second argument.
            const auto expected = std::find (c.ticked.begin(), c.ticked.end(), id) != c.ticked.end();
            EXPECT_EQ (item.second, expected) << c.what << ": item " << id << " " << item.first;
        }
    }

    EXPECT_TRUE (readMenu (OptionsMenu::build (makeLayout (View::defaultView), true)).at (1).second);
}

TEST (OptionsMenu, TheApplicationsItemsJoinTheEditorsInOneMenu)
{
    // The standalone application puts its device and state items into the
    // editor's menu (one Options button); a plug-in adds none.
    std::vector<int> chosen;
    // The section is a pair of callbacks: one adds items while a menu is built, the other receives
    // a chosen id. It is shared by all menus built afterwards, and the second callback refers to
    // the local vector, so it has to be removed before this test ends.
    OptionsMenu::setApplicationSection ({ [] (juce::PopupMenu& menu)
                                          {
                                              menu.addItem (OptionsMenu::firstApplicationItem + 1, "Audio/MIDI Settings...");
                                              // The two flags are enabled and ticked. The tick is
                                              // checked below to show that an item's state
                                              // survives the joining of the menus.
                                              menu.addItem (OptionsMenu::firstApplicationItem + 5, "Monitor input", true, true);
                                          },
                                          [&chosen] (int id)
                                          { chosen.push_back (id); } });

    const auto items = readMenu (OptionsMenu::build (makeLayout (View::defaultView), false));
    // The editor's 13 items plus the two added above.
    EXPECT_EQ (items.size(), 15u);
    EXPECT_EQ (items.at (OptionsMenu::firstApplicationItem + 1).first, "Audio/MIDI Settings...");
    EXPECT_TRUE (items.at (OptionsMenu::firstApplicationItem + 5).second);
    EXPECT_EQ (items.at (1).first, "Always on Top") << "the editor's own items stay";

    // Only ids of the application may be handled. The Mini view and the scale item 275 belong to
    // the editor, and 0 is what a popup menu returns when it is dismissed without a choice.
    const struct
    {
        int result;
        bool handled;
    } results[] { { OptionsMenu::firstApplicationItem + 1, true }, { OptionsMenu::miniViewItem, false }, { 0, false }, { 275, false } };

    for (const auto& r : results)
        EXPECT_EQ (OptionsMenu::handleApplicationItem (r.result), r.handled) << r.result;

    // Exactly one id may have reached the callback: a result reported as not handled must not be
    // passed on either.
    EXPECT_EQ (chosen, std::vector<int> { OptionsMenu::firstApplicationItem + 1 });

    // An empty section removes both callbacks. Otherwise later tests would count 15 items, and a
    // choice could call into a vector that no longer exists.
    OptionsMenu::setApplicationSection ({});
    EXPECT_EQ (readMenu (OptionsMenu::build (makeLayout (View::defaultView), false)).size(), 13u);
    EXPECT_FALSE (OptionsMenu::handleApplicationItem (OptionsMenu::firstApplicationItem + 1));
}
