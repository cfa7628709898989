// The editor window under a virtual display: restoring preferences, view and
// focus switches, window sizing, the child controls' places, names and
// tooltips, the Options menu's results and what the rendered window looks like.
#include "EditorTestFixtures.h"
#include "plugin/editor/shared/look/EditorStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace EditorTestSupport;

// The preferences are written before makeEditor(), because the editor takes them up while it is
// constructed and the test never tells it to read them again. Each stored value differs from what
// an editor opens with otherwise, so a setting that construction skipped would show.
TEST_F (EditorShell, ConstructionRestoresTheStoredEditorSettings)
{
    processor.setCompactModePreference (true);
    // The stored number maps to a focus: 1 is the tuner and 2 is the tempo.
    processor.setEditorDisplayModePreference (2);
    processor.setEditorUiScalePreference (false, 150);
    // 12 is 8 + 4. The mask read back below is 4: the tempo section's bit is kept, and 8, which
    // belongs to no section, is dropped.
    processor.setSectionExpansionPreference (12);
    processor.setAlwaysOnTopPreference (true);
    processor.setCorrelationMeterPreference (false);

    auto editor = makeEditor();

    EXPECT_EQ (editor->getCurrentEditorView(), View::compact);
    EXPECT_EQ (editor->getEditorDisplayMode(), Focus::tempo);
    EXPECT_TRUE (editor->isTempoDisplayMode());
    EXPECT_EQ (editor->getUiScaleForMode (false), 150);
    EXPECT_EQ (editor->getSectionExpansionMask(), 4);
    EXPECT_FALSE (editor->isCorrelationMeterVisible());
    // Two separate states: the editor's own setting, then the flag of the JUCE component, which
    // has to follow it already at construction.
    EXPECT_TRUE (editor->isAlwaysOnTopEnabled());
    EXPECT_TRUE (editor->isAlwaysOnTop());

    // Compact tempo focus, tempo card expanded: 228 design units at 150 %;
    // the Compact minimum height gives way to what is shown.
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (900, 342));
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas,
    // even at those inside braces.
    EXPECT_EQ (editor->getRequestedContentSize(), (Editor::ContentSize { 900, 342 }));
}

// Scales are stored per mode: the flag true selects Mini's, false the one the regular views share.
// Mini's design is 360 x 315, so 200 % gives 720 x 630.
TEST_F (EditorShell, StoredMiniViewOpensInMini)
{
    processor.setMiniModePreference (true);
    processor.setEditorUiScalePreference (true, 200);

    auto editor = makeEditor();
    EXPECT_EQ (editor->getCurrentEditorView(), View::mini);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (720, 630));
}

TEST_F (EditorShell, AlwaysOnTopReachesTheWindowThatHostsTheEditor)
{
    // The window is created after the editor and takes the stored state when
    // the editor moves into it. (Not put on the desktop: a bare X server has no
    // window manager to keep windows on top.)
    processor.setAlwaysOnTopPreference (true);
    auto editor = makeEditor();

    // Declared after the editor, so it is destroyed first. It does not own the editor, which is
    // why the child is taken out again at the end.
    juce::Component window;
    window.addAndMakeVisible (editor.get());
    EXPECT_TRUE (window.isAlwaysOnTop());

    // One call has to do both: change the window around the editor and store the new state.
    editor->toggleAlwaysOnTop();
    EXPECT_FALSE (window.isAlwaysOnTop());
    EXPECT_FALSE (processor.getAlwaysOnTopPreference());

    window.removeChildComponent (editor.get());
}

// The switch to Mini is only requested by the setter and carried out by a later message. Until
// then both the view and the stored preference keep their old values, so code that needs Mini in
// place has to let the message loop run first.
TEST_F (EditorShell, EnteringMiniWaitsForTheMessageLoop)
{
    auto editor = makeEditor();
    ASSERT_EQ (sizeOf (*editor), juce::Point<int> (600, 631));

    editor->setCurrentEditorView (View::mini);
    EXPECT_EQ (editor->getCurrentEditorView(), View::defaultView);
    EXPECT_FALSE (processor.getMiniModePreference());

    runMessageLoop();

    EXPECT_EQ (editor->getCurrentEditorView(), View::mini);
    EXPECT_TRUE (processor.getMiniModePreference());
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (360, 315));
    EXPECT_FALSE (editor->isMiniTransitionPending());
}

TEST_F (EditorShell, ClosingBeforeTheMiniSwitchRunsLeavesNothingBehind)
{
    auto editor = makeEditor();
    editor->setCurrentEditorView (View::mini);
    // The editor goes while its switch is still queued. Running the loop afterwards gives the
    // leftover message its chance: it must neither touch the deleted editor nor store the Mini
    // preference.
    editor.reset();

    runMessageLoop();

    EXPECT_FALSE (processor.getMiniModePreference());
}

// Only entering Mini is deferred. Leaving it changes the view, both preferences and the size
// within the call, hence no runMessageLoop() here.
TEST_F (EditorShell, CompactLeavesMiniAtOnce)
{
    processor.setMiniModePreference (true);
    auto editor = makeEditor();

    editor->setCurrentEditorView (View::compact);

    EXPECT_EQ (editor->getCurrentEditorView(), View::compact);
    EXPECT_FALSE (processor.getMiniModePreference());
    EXPECT_TRUE (processor.getCompactModePreference());
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (600, 394));
}

TEST_F (EditorShell, FocusModeResizesToTheNewDesignHeight)
{
    // At 200 % each design unit is two pixels, so the expected heights stand for designs of 631,
    // 258 and 363 units. The width stays at 600 units in every focus.
    processor.setEditorUiScalePreference (false, 200);
    auto editor = makeEditor();
    ASSERT_EQ (sizeOf (*editor), juce::Point<int> (1200, 1262));

    editor->setEditorDisplayMode (Focus::tuner);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (1200, 516));
    EXPECT_EQ (processor.getEditorDisplayModePreference(), 1);

    editor->setEditorDisplayMode (Focus::tempo);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (1200, 726));
    EXPECT_EQ (processor.getEditorDisplayModePreference(), 2);
}

TEST_F (EditorShell, UiScaleChangesOnlyForPresets)
{
    auto editor = makeEditor();

    // 110 is not a preset, so the request is ignored as a whole: it is not rounded to the nearest
    // preset, and neither the size nor the preference moves.
    editor->setUiScaleForCurrentMode (110);
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (600, 631));
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 100);

    editor->setUiScaleForCurrentMode (125);
    // 631 x 1.25 is 788.75, rounded to 789.
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (750, 789));
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 125);
    EXPECT_EQ (processor.getEditorUiScalePreference (true), 100);
}

TEST_F (EditorShell, CollapsingASectionStoresTheMaskAndShrinksTheWindow)
{
    processor.setEditorUiScalePreference (false, 200);
    auto editor = makeEditor();

    editor->setSectionExpanded (SectionId::tempo, false);

    // The sections are bits, and tempo is 4. With all three expanded the mask is 7, and clearing
    // tempo leaves 3.
    EXPECT_EQ (processor.getSectionExpansionPreference(), 3);
    // The tempo card's 293 units give way to the 34 of its collapsed form: 372 design units, 744
    // pixels.
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (1200, (631 - 293 + 34) * 2));
}

TEST_F (EditorShell, CorrelationToggleKeepsTheWindowSize)
{
    auto editor = makeEditor();
    const auto before = sizeOf (*editor);

    editor->toggleCorrelationMeter();

    EXPECT_FALSE (processor.getCorrelationMeterPreference());
    // Hiding the meter takes 21 units off the design, 631 to 610, yet the window must not jump.
    // The difference is split above and below instead.
    EXPECT_EQ (editor->getCurrentDesignHeight(), 610);
    EXPECT_EQ (sizeOf (*editor), before);
    // The shorter design sits centred in the unchanged window: 10.5 pixels above and below.
    EXPECT_EQ (editor->scaleBoundsToLocal ({ 0, 0, 600, 610 }), juce::Rectangle<int> (0, 11, 600, 610));
}

TEST_F (EditorShell, DisabledSectionControlsAreDimmedButStillWork)
{
    processor.setTunerAnalysisEnabledPreference (false);
    auto editor = makeEditor();

    for (auto* c : editor->getTunerControls())
    {
        // JUCE keeps a component's alpha in eight bits, so 0.42 comes back up to one step of 1/255
        // off.
        EXPECT_NEAR (c->getAlpha(), 0.42f, 1.0f / 255.0f);
        // Dimming is alpha only. Disabling the controls would block the very clicks that the
        // test's name promises still work.
        EXPECT_TRUE (c->isEnabled());
    }

    for (auto* c : editor->getTempoControls())
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);

    editor->toggleTempoAnalysisEnabled();
    EXPECT_FALSE (processor.getTempoAnalysisEnabledPreference());

    for (auto* c : editor->getTempoControls())
        EXPECT_NEAR (c->getAlpha(), 0.42f, 1.0f / 255.0f);

    // Both sections are off by now. Options and Mute keep full alpha, so neither may be in the two
    // lists checked above.
    ASSERT_NE (editor->findChildControl ("Options"), nullptr);
    EXPECT_FLOAT_EQ (editor->findChildControl ("Options")->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (editor->findChildControl ("Mute")->getAlpha(), 1.0f);
}

TEST_F (EditorShell, ChildControlsCarryTheirNamesAndTooltips)
{
    auto editor = makeEditor();

    auto* cog = dynamic_cast<juce::TextButton*> (editor->findChildControl ("tempo-settings-cog"));
    ASSERT_NE (cog, nullptr);
    EXPECT_EQ (cog->getTooltip(), "Tempo analysis settings");
    EXPECT_TRUE (cog->getWantsKeyboardFocus()) << "Tab reaches it";
    EXPECT_FALSE (cog->getMouseClickGrabsKeyboardFocus()) << "a click leaves the focus (and the tap key) where it was";

    auto* flash = dynamic_cast<juce::TextButton*> (editor->findChildControl ("Flash"));
    ASSERT_NE (flash, nullptr);
    // Flash flips its own state when clicked, while Analyze below does not: its lit state has to
    // be set by code, here from the enabled analysis.
    EXPECT_TRUE (flash->getClickingTogglesState());

    auto* analyze = dynamic_cast<juce::TextButton*> (editor->findChildControl ("Analyze"));
    ASSERT_NE (analyze, nullptr);
    EXPECT_TRUE (analyze->getToggleState());
    EXPECT_FALSE (analyze->getClickingTogglesState());
    EXPECT_TRUE (analyze->isVisible());

    // The Options button sits at (516, 20, 70, 22) in the design.
    EXPECT_EQ (editor->findChildControl ("Options")->getBounds(), juce::Rectangle<int> (516, 20, 70, 22));
}

// Every shown control sits inside its card on screen, from the first paint
// on (no snapshot needed) and after every change of view, scale and size.
TEST_F (EditorShell, ControlsSitInsideTheirCardsInEveryView)
{
    // The lambda compares in the editor's coordinates. The card is scaled from design units, and
    // the control's own bounds are converted up through its parents and any transforms, so both
    // follow the scale and the letter-box offset.
    auto editor = makeEditor();

    const auto expectInside = [&editor] (const char* when)
    {
        const std::pair<SectionId, std::vector<juce::Component*>> cards[] {
            { SectionId::pitch, editor->getTunerControls() },
            { SectionId::tempo, editor->getTempoControls() },
        };

        auto shown = 0;

        for (const auto& [id, controls] : cards)
        {
            const auto card = editor->scaleBoundsToLocal (editor->getSectionPanelBounds (id));

            for (auto* c : controls)
            {
                if (! c->isVisible())
                    continue;

                // Counted so that a view with every control hidden cannot pass without a single
                // comparison.
                ++shown;
                const auto onScreen = editor->getLocalArea (c, c->getLocalBounds());
                EXPECT_TRUE (card.contains (onScreen)) << when << ": " << c->getName() << " at " << onScreen.toString()
                                                       << " outside " << card.toString();
            }
        }

        EXPECT_GT (shown, 0) << when;
    };

    expectInside ("on opening");
    editor->setCurrentEditorView (View::compact);
    expectInside ("in Compact");
    editor->setCurrentEditorView (View::defaultView);
    editor->setUiScaleForCurrentMode (150);
    expectInside ("at 150 %");
    // Only the width grows, so the design keeps its scale and is centred with 100 pixels on either
    // side.
    editor->setSize (editor->getWidth() + 200, editor->getHeight());
    expectInside ("letter-boxed");
    editor->setCurrentEditorView (View::mini);
    runMessageLoop();
    expectInside ("in Mini");
}

//==============================================================================
// The Options menu's results, and the tap key from learning to tapping.
TEST_F (EditorShell, OptionsMenuResultsChangeViewFocusScaleAndTop)
{
    // The steps build on each other, each acting on the state the last one left. Scale results are
    // the percentage plus 100: 250 means 150 %, 200 means 100 %. Focus results start at 1000, so
    // 1001 is the tuner.
    auto editor = makeEditor();

    editor->handleOptionsMenuResult (3);
    EXPECT_EQ (editor->getCurrentEditorView(), View::compact);
    editor->handleOptionsMenuResult (250);
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 150);
    editor->handleOptionsMenuResult (1001);
    EXPECT_EQ (editor->getEditorDisplayMode(), Focus::tuner);
    editor->handleOptionsMenuResult (1);
    EXPECT_TRUE (processor.getAlwaysOnTopPreference());

    editor->handleOptionsMenuResult (4);
    EXPECT_NE (editor->getCurrentEditorView(), View::mini) << "Mini waits for the message loop";
    // Needed before the next scale result, which applies to the current mode. Without it the
    // regular views would still be current and their 150 % would be overwritten.
    runMessageLoop();
    EXPECT_EQ (editor->getCurrentEditorView(), View::mini);
    editor->handleOptionsMenuResult (200);
    EXPECT_EQ (processor.getEditorUiScalePreference (true), 100);
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 150) << "the regular views keep theirs";

    editor->handleOptionsMenuResult (0);
    editor->handleOptionsMenuResult (160);
    EXPECT_EQ (editor->getCurrentEditorView(), View::mini) << "dismissed or unknown: nothing";
}

//==============================================================================
// Rendering: the letter-box bands are the window colour and the logo is drawn
// in the accent colour, in every view.
namespace
{
// Compares each channel on its own, limits included: with a tolerance of 24, 100 and 124 match but
// 100 and 125 do not. The channels are unsigned bytes that widen to int before subtracting, so a
// negative difference does not wrap. Alpha is not compared.
bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST_F (EditorShell, RenderedViewsShowBackgroundBandsAndTheAccentLogo)
{
    const View views[] { View::defaultView, View::compact, View::mini };

    for (auto view : views)
    {
        // A fresh processor for each view, with its preferences set before the editor reads them.
        // It is declared first because the editor refers to it and must be destroyed before it.
        TonlarkAudioProcessor viewProcessor;
        viewProcessor.setCompactModePreference (view == View::compact);
        viewProcessor.setMiniModePreference (view == View::mini);
        Editor editor (viewProcessor);

        const auto bandWidth = 120;
        editor.setSize (editor.getWidth() + 2 * bandWidth, editor.getHeight());
        // At scale 1 an image pixel is an editor pixel, so rectangles from scaleBoundsToLocal()
        // can index the image directly.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        for (auto y : { 5, image.getHeight() / 2, image.getHeight() - 5 })
        {
            EXPECT_EQ (image.getPixelAt (5, y), TonlarkPalette::backgroundColour) << static_cast<int> (view);
            EXPECT_EQ (image.getPixelAt (image.getWidth() - 5, y), TonlarkPalette::backgroundColour) << static_cast<int> (view);
        }

        // The lens ring and meter bars, drawn at alpha 0.86 over the window colour.
        const auto logoColour = TonlarkPalette::backgroundColour.interpolatedWith (TonlarkPalette::accentColour, 0.86f);
        // The rectangle is in design units and moves with the bands: in the default view at 100 %,
        // x = 12 lands on pixel 132.
        const auto logoArea = editor.scaleBoundsToLocal ({ 12, 16, 24, 24 });
        auto accentPixels = 0;

        for (int y = logoArea.getY(); y < logoArea.getBottom(); ++y)
            for (int x = logoArea.getX(); x < logoArea.getRight(); ++x)
                if (isNear (image.getPixelAt (x, y), logoColour, 24))
                    ++accentPixels;

        // A minimum rather than an exact count, since smoothed edges blend with the background and
        // fall outside the tolerance.
        EXPECT_GE (accentPixels, 10) << static_cast<int> (view);
    }
}
