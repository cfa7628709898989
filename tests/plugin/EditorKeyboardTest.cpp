// The keyboard: every control has a name and a description for screen
// readers; Tab goes through the shown controls in reading order; Space and
// Return press the focused one; the tap key works whichever has the focus.
#include "EditorTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace EditorTestSupport;

TEST_F (EditorTempoButtons, ALearnedKeyTapsOncePerPress)
{
    auto editor = makeEditor();
    processSilence();

    editor->beginQwertyTempoTapLearn();
    EXPECT_TRUE (editor->isTapKeyLearning());
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('k')));
    EXPECT_EQ (processor.getTempoTapAssignment().keyCode, 'k');
    EXPECT_EQ (dynamic_cast<juce::Button*> (editor->findChildControl ("Tap [K]")) != nullptr, true) << "the Tap button names its key";

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('k'))) << "still held from the learn";
    EXPECT_EQ (processSilence().tempo.tapCount, 0);

    editor->keyStateChanged (false);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('k')));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('k')));
    EXPECT_EQ (processSilence().tempo.tapCount, 1) << "a held key taps once";
}

TEST_F (EditorShell, EveryControlHasANameAndADescription)
{
    auto editor = makeEditor();
    EXPECT_TRUE (editor->getTitle().isNotEmpty());

    for (auto* c : editor->getAllControls())
    {
        EXPECT_TRUE (c->getTitle().isNotEmpty()) << c->getName() << " / " << c->getTitle();
        EXPECT_TRUE (c->getDescription().isNotEmpty()) << c->getTitle();
        EXPECT_TRUE (! c->isEnabled() || c->getWantsKeyboardFocus()) << c->getTitle() << ": Tab reaches it where it is shown";

        if (auto* handler = c->getAccessibilityHandler())
            EXPECT_TRUE (handler->getTitle().isNotEmpty()) << c->getTitle();
    }
}

TEST_F (EditorShell, TabGoesThroughTheShownControlsInReadingOrder)
{
    auto editor = makeEditor();
    const auto order = editor->getKeyboardFocusOrder();
    ASSERT_GE (order.size(), 10u);

    std::vector<juce::String> titles;

    for (auto* c : order)
    {
        EXPECT_TRUE (c->isVisible()) << c->getTitle();
        titles.push_back (c->getTitle());
    }

    const auto indexOf = [&titles] (const char* title)
    { return static_cast<int> (std::find (titles.begin(), titles.end(), juce::String (title)) - titles.begin()); };

    EXPECT_EQ (titles.front(), "Options") << "the window's header first";
    EXPECT_LT (indexOf ("Tuner display"), indexOf ("Mute")) << "the tuner's header left to right";
    EXPECT_LT (indexOf ("Mute"), indexOf ("Reference pitch for A"));
    EXPECT_LT (indexOf ("Reference pitch for A"), indexOf ("Reset reference pitch"));
    EXPECT_LT (indexOf ("Reset reference pitch"), indexOf ("Tap")) << "the tuner card before the tempo card";
    EXPECT_LT (indexOf ("Tap"), indexOf ("Analyze"));
    EXPECT_LT (indexOf ("Analyze"), indexOf ("Live"));
    EXPECT_LT (indexOf ("Live"), static_cast<int> (titles.size()));

    // Tab from the window itself starts at the first control and wraps round.
    auto traverser = editor->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getNextComponent (editor.get()), order.front());
    EXPECT_EQ (traverser->getPreviousComponent (editor.get()), order.back());
    EXPECT_EQ (traverser->getNextComponent (order.back()), order.front());
    EXPECT_EQ (traverser->getPreviousComponent (order[1]), order.front());
}

TEST_F (EditorShell, SpaceAndReturnPressTheFocusedButtonAndTheTapKeyStillTaps)
{
    auto editor = makeEditor();
    auto* live = editor->findChildControl ("Live");
    auto* tap = editor->findChildControl ("Tap");
    ASSERT_NE (live, nullptr);
    ASSERT_NE (tap, nullptr);

    // The editor listens to its controls' keys (a private base; the cast
    // reaches it as JUCE's key dispatch does).
    auto& listener = (juce::KeyListener&) *editor;
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), live));
    runMessageLoop();
    EXPECT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::live) << "Return pressed Live";

    EXPECT_FALSE (listener.keyPressed (juce::KeyPress ('x'), live)) << "other keys are not taken";

    EXPECT_TRUE (listener.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), tap));
    runMessageLoop();
    EXPECT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::none) << "Space pressed Tap";

    // A learned key taps while a button has the focus.
    processor.setTempoTapQwertyAssignment ('t');
    editor->enterLiveListenMode();
    ASSERT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::live);
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress ('t'), live));
    EXPECT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::none) << "the tap key tapped";
}
