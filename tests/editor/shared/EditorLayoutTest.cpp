// The editor's design space: card heights, rectangles, the design-to-window
// mapping, window sizes per view and UI scale, and the stored section mask.
#include "plugin/editor/shared/EditorHeader.h"
#include "plugin/editor/shared/layout/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
using Layout = TonlarkEditorLayout;
using SectionId = Layout::SectionId;
using Focus = Layout::EditorDisplayMode;
using Rect = juce::Rectangle<int>;

// Not a type of the layout itself, which stores the view as two separate fields; makeLayout
// translates.
enum class View
{
    defaultView,
    compact,
    mini
};

// The defaults give all three cards expanded with the correlation meter shown. In the mask each
// card has one bit, so 7 is all of them and 0 none. The mask is written directly, without the
// conversion that restoreSectionExpansionMask applies to stored values.
Layout makeLayout (View view, Focus focus = Focus::full, int mask = 7, bool meter = true)
{
    Layout layout;
    layout.miniLayout = view == View::mini ? 1 : 0;
    layout.compactModeEnabled = view == View::compact;
    layout.displayMode = focus;
    layout.sectionExpansionMask = mask;
    layout.correlationMeterVisible = meter;
    return layout;
}

struct HeightCase
{
    View view;
    Focus focus;
    int mask;
    bool meter;
    int expectedHeight;
};

TEST (EditorLayout, DesignHeightFollowsViewFocusAndExpansion)
{
    // An expanded Default view adds up as 48 above the first card, cards of 64, 188 and 293 with
    // gaps of 8, and 22 below: 631. Hiding the meter takes 21 off the input card, or 12 in Mini
    // (315 to 303). A collapsed card is 34 high and has no meter row, so mask 0 gives 48 + 3 * 34
    // + 2 * 8 + 22 = 188 with the meter switched on. The last row expands only the pitch card and
    // comes to 236.
    const HeightCase cases[] {
        { View::defaultView, Focus::full, 7, true, 631 },
        { View::defaultView, Focus::full, 7, false, 610 },
        { View::defaultView, Focus::full, 0, true, 188 },
        { View::defaultView, Focus::tuner, 7, true, 258 },
        { View::defaultView, Focus::tempo, 7, true, 363 },
        { View::compact, Focus::full, 7, true, 394 },
        { View::compact, Focus::tempo, 7, true, 228 },
        { View::mini, Focus::full, 7, false, 303 },
        { View::mini, Focus::full, 7, true, 315 },
        { View::mini, Focus::tempo, 0, true, 104 },
        { View::mini, Focus::full, 2, true, 62 + 34 + 8 + 82 + 8 + 34 + 8 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeLayout (c.view, c.focus, c.mask, c.meter).getCurrentDesignHeight(), c.expectedHeight)
            << "view " << static_cast<int> (c.view) << " focus " << static_cast<int> (c.focus) << " mask " << c.mask;
}

TEST (EditorLayout, CardsStackBelowTheHeaderBand)
{
    // Each top is the previous bottom plus 8: 48 + 64 + 8 = 120, then 120 + 188 + 8 = 316. The
    // width is the design width less 14 on both sides, 600 - 28 = 572 and in Mini 360 - 28 = 332.
    const auto layout = makeLayout (View::defaultView);
    EXPECT_EQ (layout.getSectionPanelBounds (SectionId::inputHost), Rect (14, 48, 572, 64));
    EXPECT_EQ (layout.getSectionPanelBounds (SectionId::pitch), Rect (14, 120, 572, 188));
    EXPECT_EQ (layout.getSectionPanelBounds (SectionId::tempo), Rect (14, 316, 572, 293));

    const auto mini = makeLayout (View::mini, Focus::full, 7, false);
    EXPECT_EQ (mini.getSectionPanelBounds (SectionId::inputHost), Rect (14, 48, 332, 31));
    EXPECT_EQ (mini.getSectionPanelBounds (SectionId::pitch), Rect (14, 87, 332, 82));
    EXPECT_EQ (mini.getSectionPanelBounds (SectionId::tempo), Rect (14, 177, 332, 104));
}

TEST (EditorLayout, FocusModesHideTheOtherCardsCompletely)
{
    struct FocusCase
    {
        Focus focus;
        SectionId shown;
        int cardHeight;
    };

    const FocusCase cases[] { { Focus::tuner, SectionId::pitch, 188 }, { Focus::tempo, SectionId::tempo, 293 } };

    for (const auto& c : cases)
    {
        const auto layout = makeLayout (View::defaultView, c.focus);
        // The one card left moves up to the first card's place at 48 and keeps the height it has
        // in the full view.
        EXPECT_EQ (layout.getSectionPanelBounds (c.shown), Rect (14, 48, 572, c.cardHeight));

        for (auto id : { SectionId::inputHost, SectionId::pitch, SectionId::tempo })
        {
            if (id == c.shown)
                continue;

            // Every rectangle of a hidden card has to be empty, not only its panel, or its header
            // or toggle would keep a place over the card that is shown.
            EXPECT_FALSE (layout.isSectionShownInDisplayMode (id));
            EXPECT_TRUE (layout.getSectionPanelBounds (id).isEmpty());
            EXPECT_TRUE (layout.getSectionHeaderBounds (id).isEmpty());
            EXPECT_TRUE (layout.getSectionEnableToggleBounds (id).isEmpty());
            EXPECT_FALSE (layout.isSectionBodyVisible (id));
        }
    }
}

TEST (EditorLayout, HeaderRowsAndEnableToggles)
{
    const auto layout = makeLayout (View::defaultView);
    EXPECT_EQ (layout.getSectionHeaderBounds (SectionId::inputHost), Rect (24, 54, 552, 14));
    EXPECT_EQ (layout.getSectionHeaderBounds (SectionId::pitch), Rect (24, 130, 552, 20));
    EXPECT_EQ (layout.getSectionHeaderBounds (SectionId::tempo), Rect (24, 321, 552, 28));
    // The toggle is centred in its header row: (20 - 14) / 2 = 3 puts it at 130 + 3 = 133, and for
    // tempo (28 - 14) / 2 = 7 gives 328.
    EXPECT_EQ (layout.getSectionEnableToggleBounds (SectionId::pitch), Rect (40, 133, 34, 14));
    EXPECT_EQ (layout.getSectionEnableToggleBounds (SectionId::tempo), Rect (40, 328, 34, 14));
    // The input card's toggle belongs to the correlation meter, so it sits below the header row,
    // which ends at 68. In Mini it starts at the left edge of the meter row.
    EXPECT_EQ (layout.getSectionEnableToggleBounds (SectionId::inputHost), Rect (38, 87, 8, 8));

    const auto mini = makeLayout (View::mini);
    EXPECT_EQ (mini.getSectionHeaderBounds (SectionId::inputHost), Rect (24, 53, 312, 10));
    EXPECT_EQ (mini.getCorrelationMeterRowBounds(), Rect (38, 75, 298, 8));
    EXPECT_EQ (mini.getSectionEnableToggleBounds (SectionId::inputHost), Rect (38, 76, 7, 7));

    // A collapsed card keeps its toggle, now filling the shorter header row.
    const auto collapsed = makeLayout (View::defaultView, Focus::full, 0);
    EXPECT_EQ (collapsed.getSectionHeaderBounds (SectionId::pitch), Rect (24, 100, 552, 14));
    EXPECT_EQ (collapsed.getSectionEnableToggleBounds (SectionId::pitch), Rect (40, 100, 34, 14));
    // Collapsing the input card takes the meter's toggle away although correlationMeterVisible is
    // still true.
    EXPECT_TRUE (collapsed.getCorrelationMeterToggleBounds().isEmpty());

    // The button ends flush with the cards: 516 + 70 = 586 = 14 + 572, and in Mini 292 + 54 = 346
    // = 14 + 332.
    EXPECT_EQ (makeLayout (View::defaultView).getOptionsButtonBounds(), Rect (516, 20, 70, 22));
    EXPECT_EQ (mini.getOptionsButtonBounds(), Rect (292, 20, 54, 22));
}

TEST (EditorLayout, WiderWindowLetterBoxesTheDesign)
{
    const auto layout = makeLayout (View::defaultView);
    // The smaller ratio wins: 900 / 600 is 1.5 but 631 / 631 is 1, so the scale is 1 and the spare
    // 300 pixels split into 150 on each side.
    const auto mapping = layout.getDesignMapping (900, 631);

    EXPECT_FLOAT_EQ (mapping.scale, 1.0f);
    EXPECT_FLOAT_EQ (mapping.offsetX, 150.0f);
    EXPECT_EQ (mapping.toLocal ({ 14, 48, 572, 64 }), Rect (164, 48, 572, 64));
    EXPECT_EQ (mapping.toDesign ({ 164, 48 }), juce::Point<int> (14, 48));

    // Clicks in the side bands land outside the design and hit nothing.
    EXPECT_LT (mapping.toDesign ({ 10, 300 }).x, 0);
    // toDesign must not clamp: 10 - 150 gives -140 and 890 - 150 gives 740, past the width of 600.
    // Clamped points would land on the design's edge.
    EXPECT_GT (mapping.toDesign ({ 890, 300 }).x, layout.getCurrentDesignWidth());
}

TEST (EditorLayout, MappingScalesAndRoundsHalvesAwayFromZero)
{
    const auto doubled = makeLayout (View::defaultView).getDesignMapping (1200, 1262);
    EXPECT_EQ (doubled.toLocal ({ 14, 48, 572, 64 }), Rect (28, 96, 1144, 128));
    EXPECT_EQ (doubled.toDesign ({ 29, 97 }), juce::Point<int> (15, 49)); // 14.5 and 48.5 round up

    // The all-collapsed design (600 x 188) in the 450 x 432 minimum window:
    // scale 0.75 with 145.5 pixels above and below.
    const auto collapsed = makeLayout (View::defaultView, Focus::full, 0).getDesignMapping (450, 432);
    EXPECT_FLOAT_EQ (collapsed.scale, 0.75f);
    EXPECT_FLOAT_EQ (collapsed.offsetY, 145.5f);
    // Before rounding this is 10.5, 181.5, 429 and 25.5. Position and size are rounded separately:
    // taking the height from the rounded edges, 207 - 182, would give 25 instead of 26.
    EXPECT_EQ (collapsed.toLocal ({ 14, 48, 572, 34 }), Rect (11, 182, 429, 26));

    // A window without width would otherwise give a scale of 0, which cannot be inverted to map a
    // point back to the design.
    const auto empty = makeLayout (View::defaultView).getDesignMapping (0, 300);
    EXPECT_FLOAT_EQ (empty.scale, 1.0f);
}

TEST (EditorLayout, ContentSizeForEveryScalePreset)
{
    struct SizeCase
    {
        int percent;
        Layout::ContentSize regular; // Default, all expanded, meter shown (600 x 631)
        Layout::ContentSize mini; // Mini, all expanded, meter shown (360 x 315)
    };

    const SizeCase cases[] {
        { 75, { 450, 473 }, { 270, 237 } }, // mini height 236.25 is raised to its minimum
        { 100, { 600, 631 }, { 360, 315 } },
        { 125, { 750, 789 }, { 450, 394 } },
        { 150, { 900, 946 }, { 540, 472 } }, // 946.5 and 472.5 round to even
        { 175, { 1050, 1104 }, { 630, 551 } },
        { 200, { 1200, 1262 }, { 720, 630 } },
    };

    for (const auto& c : cases)
    {
        auto regular = makeLayout (View::defaultView);
        // Slot 0 holds the scale shared by Default and Compact, slot 1 the one for Mini; the bool
        // passed to getScaledEditorContentSize picks the family in the same way.
        regular.uiScalePercent[0] = c.percent;
        EXPECT_EQ (regular.getScaledEditorContentSize (false), c.regular) << c.percent;
        EXPECT_LE (regular.getScaledEditorContentSize (false).width, Layout::maximumContentWidth);
        EXPECT_LE (regular.getScaledEditorContentSize (false).height, Layout::maximumContentHeight);

        auto mini = makeLayout (View::mini);
        mini.uiScalePercent[1] = c.percent;
        EXPECT_EQ (mini.getScaledEditorContentSize (true), c.mini) << c.percent;
    }
}

TEST (EditorLayout, ContentSizeMinimumsAndTheOtherFamily)
{
    // The minimum height gives way to collapsed cards and a focus mode's
    // single card: the window fits what is shown (it once stayed 432 high
    // around three collapsed cards, with empty bands above and below).
    EXPECT_EQ (makeLayout (View::defaultView, Focus::full, 0).getScaledEditorContentSize (false), (Layout::ContentSize { 600, 188 }));

    auto compact = makeLayout (View::compact, Focus::tempo);
    compact.uiScalePercent[0] = 75;
    // 228 * 0.75 = 171, the height of the tempo card's view alone.
    EXPECT_EQ (compact.getScaledEditorContentSize (false), (Layout::ContentSize { 450, 171 }));

    auto mini = makeLayout (View::mini, Focus::full, 7, false);
    mini.uiScalePercent[1] = 200;
    EXPECT_EQ (mini.getScaledEditorContentSize (true), (Layout::ContentSize { 720, 606 }));

    // A family that is not on screen is sized from its base design height.
    EXPECT_EQ (mini.getModeBaseDesignHeightForSizing (false), 576);
    mini.compactModeEnabled = true;
    EXPECT_EQ (mini.getModeBaseDesignHeightForSizing (false), 420);
    EXPECT_EQ (makeLayout (View::defaultView).getModeBaseDesignHeightForSizing (true), 316);
    EXPECT_EQ (makeLayout (View::defaultView).getScaledEditorContentSize (true), (Layout::ContentSize { 360, 316 }));
}

TEST (EditorLayout, ScaleOutsideThePresetsCountsAsHundredPercent)
{
    auto layout = makeLayout (View::defaultView);

    // A value that is not a preset is neither clamped nor moved to the nearest one: 300 gives 100,
    // not 200, and -75 does not pass as 75.
    for (auto stored : { 110, 0, -75, 300 })
    {
        layout.uiScalePercent[0] = stored;
        EXPECT_EQ (layout.getUiScaleForMode (false), 100) << stored;
        EXPECT_EQ (layout.getScaledEditorContentSize (false), (Layout::ContentSize { 600, 631 })) << stored;
    }
}

TEST (EditorLayout, StoredSectionMaskRestore)
{
    // For stored values from 8 to 15, bit 8 comes back as bit 4: 9 is 8 + 1 and becomes 4 + 1 = 5,
    // while in 12 both high bits end up as the same 4. 16 holds no card's bit and gives 0.
    // Negative values just keep their low three bits, so -8 gives 0 although its bit 8 is set.
    const std::pair<int, int> cases[] { { 12, 4 }, { 9, 5 }, { 16, 0 }, { 5, 5 }, { 15, 7 }, { 7, 7 }, { 0, 0 }, { -1, 7 }, { -8, 0 } };

    for (const auto& [stored, expected] : cases)
    {
        Layout layout;
        layout.restoreSectionExpansionMask (stored);
        EXPECT_EQ (layout.getSectionExpansionMask(), expected) << stored;
    }
}

TEST (EditorLayout, ExpandingOneSectionLeavesTheOthers)
{
    Layout layout;
    layout.setSectionExpandedBit (SectionId::pitch, false);
    // A new layout starts with every card expanded, so clearing the pitch bit, worth 2, leaves 7 -
    // 2 = 5.
    EXPECT_EQ (layout.getSectionExpansionMask(), 5);
    EXPECT_FALSE (layout.isSectionExpanded (SectionId::pitch));
    layout.setSectionExpandedBit (SectionId::pitch, true);
    EXPECT_EQ (layout.getSectionExpansionMask(), 7);
}
} // namespace

TEST (EditorHeader, BylineSitsOneUnitBelowTheTitleBox)
{
    // Title boxes: 18 high at 22 (Default, Compact), 15 high at 24 (Mini).
    EXPECT_EQ (getBylineTop (false), 23);
    EXPECT_EQ (getBylineTop (true), 25);
}
