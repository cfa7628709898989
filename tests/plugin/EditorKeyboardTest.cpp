// The keyboard: every control has a name and a description for screen
// readers; Tab goes through the shown controls in reading order; Space and
// Return press the focused one; the tap key works whichever has the focus.
#include "EditorTestFixtures.h"
#include "TestHostWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

//==============================================================================
// The painted controls (chevrons, ON/OFF pills, the correlation light, the
// copy icon, the Half and Double choices, the guided strings) are reached
// like the others.
namespace
{
std::vector<juce::String> titlesOf (const std::vector<juce::Component*>& order)
{
    std::vector<juce::String> titles;

    for (auto* c : order)
        titles.push_back (c->getTitle());

    return titles;
}

juce::Button* findButton (Editor& editor, const juce::String& title)
{
    for (auto* c : editor.getKeyboardFocusOrder())
        if (c->getTitle() == title)
            return dynamic_cast<juce::Button*> (c);

    return nullptr;
}
} // namespace

TEST_F (EditorShell, TabReachesThePaintedControlsInReadingOrder)
{
    auto editor = makeEditor();
    const auto titles = titlesOf (editor->getKeyboardFocusOrder());

    // The header rows: chevron first, then the ON/OFF pill, then the buttons.
    const std::vector<juce::String> start { "Options", "Host information card", "Stereo correlation", "Tuner card", "Tuner analysis", "Tuner display" };
    ASSERT_GE (titles.size(), start.size());
    EXPECT_EQ (std::vector<juce::String> (titles.begin(), titles.begin() + (long) start.size()), start);

    const auto indexOf = [&titles] (const char* title)
    { return static_cast<int> (std::find (titles.begin(), titles.end(), juce::String (title)) - titles.begin()); };

    EXPECT_LT (indexOf ("Instrument"), indexOf ("Tempo card")) << "the tuner card before the tempo card";
    EXPECT_EQ (indexOf ("Tempo card") + 1, indexOf ("Tempo analysis"));
    EXPECT_EQ (indexOf ("Tempo analysis") + 1, indexOf ("Tap"));
    EXPECT_LT (indexOf ("Copy tempo"), static_cast<int> (titles.size()));

    // The stand-ins leave the mouse to the painted surface.
    for (const auto* title : { "Host information card", "Stereo correlation", "Tuner card", "Tuner analysis", "Tempo card", "Tempo analysis", "Copy tempo" })
    {
        auto* c = findButton (*editor, title);
        ASSERT_NE (c, nullptr) << title;
        const auto centre = editor->getLocalArea (c->getParentComponent(), c->getBounds()).getCentre();
        EXPECT_NE (editor->getComponentAt (centre), c) << title;
    }

    // A collapsed card keeps its chevron and pill; the controls inside go.
    editor->setSectionExpanded (SectionId::tempo, false);
    const auto collapsed = titlesOf (editor->getKeyboardFocusOrder());
    EXPECT_NE (std::find (collapsed.begin(), collapsed.end(), "Tempo card"), collapsed.end());
    EXPECT_EQ (std::find (collapsed.begin(), collapsed.end(), "Copy tempo"), collapsed.end());
}

// Space and Return press the focused painted control as a click would, again
// and again; the control says whether it is on.
TEST_F (EditorShell, SpaceAndReturnPressThePaintedControls)
{
    auto editor = makeEditor();
    auto& listener = (juce::KeyListener&) *editor;

    struct Case
    {
        const char* title;
        std::function<bool()> isOn;
    };

    const Case cases[] {
        { "Host information card", [&]
          { return editor->isSectionExpanded (SectionId::inputHost); } },
        { "Stereo correlation", [&]
          { return editor->isCorrelationMeterVisible(); } },
        { "Tuner card", [&]
          { return editor->isSectionExpanded (SectionId::pitch); } },
        { "Tuner analysis", [&]
          { return editor->isTunerAnalysisEnabled(); } },
        { "Tempo card", [&]
          { return editor->isSectionExpanded (SectionId::tempo); } },
        { "Tempo analysis", [&]
          { return editor->isTempoAnalysisEnabled(); } },
    };

    for (const auto& c : cases)
    {
        const auto before = c.isOn();

        for (const auto key : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
        {
            auto* button = findButton (*editor, c.title);
            ASSERT_NE (button, nullptr) << c.title;
            EXPECT_EQ (button->getToggleState(), c.isOn()) << c.title;
            EXPECT_TRUE (listener.keyPressed (juce::KeyPress (key), button)) << c.title;
            EXPECT_NE (c.isOn(), (key == juce::KeyPress::spaceKey) ? before : ! before) << c.title;
        }

        EXPECT_EQ (c.isOn(), before) << c.title << ": pressed twice";
    }

    // A learned key still taps while a painted control has the focus.
    processor.setTempoTapQwertyAssignment ('t');
    editor->enterLiveListenMode();
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress ('t'), findButton (*editor, "Tempo card")));
    EXPECT_EQ (processor.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::none) << "the tap key tapped";
}

// The tempo's copy icon and the Half and Double choices, once there is a
// tempo to copy, halve or double; a screen reader's press does the same.
TEST_F (EditorTempoButtons, TheKeyboardCopiesHalvesAndDoublesTheTempo)
{
    auto editor = makeEditor();
    auto& card = editor->getTempoCard();
    processSilence();
    editor->enterLiveListenMode();
    EXPECT_EQ (findButton (*editor, "Half tempo"), nullptr) << "no tempo, no choices";

    tonlark::AnalysisState state;
    state.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::Tracking;
    state.audioTempoDetect.result.hasTempo = true;
    state.audioTempoDetect.result.bpm = 120.0f;
    state.audioTempoDetect.audioActive = true;
    editor->showAnalysisState (state);

    auto& listener = (juce::KeyListener&) *editor;
    juce::SystemClipboard::copyTextToClipboard ("before");
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), findButton (*editor, "Copy tempo")));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "120.00");

    auto* half = findButton (*editor, "Half tempo");
    ASSERT_NE (half, nullptr);
    EXPECT_EQ (half->getDescription(), "Take half the tempo shown (60.0 BPM)");
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), half));
    EXPECT_EQ (card.getModel().bpmText, "60.0 BPM");
    EXPECT_TRUE (half->getToggleState()) << "the chosen one says so";

    // A screen reader presses Double as JUCE's button handler does: a
    // toggleable button (reported as a toggle with its checked state), pressed
    // with triggerClick, which goes through the message queue.
    auto* twice = findButton (*editor, "Double tempo");
    ASSERT_NE (twice, nullptr);
    EXPECT_TRUE (twice->isToggleable());
    EXPECT_FALSE (twice->getToggleState());
    twice->triggerClick();
    runMessageLoop();
    EXPECT_EQ (card.getModel().bpmText, "240.0 BPM");
    EXPECT_TRUE (twice->getToggleState());
}

// The guided strings: each is a control named after its string, and the one
// being tuned says so.
TEST_F (EditorShell, TheKeyboardChoosesAGuidedString)
{
    auto editor = makeEditor();
    auto& tuner = editor->getTunerCard();
    tuner.setInstrument (tonlark::TunerMode::Guitar);
    editor->refreshFromProcessor();

    std::vector<juce::Button*> strings;

    for (auto* c : editor->getKeyboardFocusOrder())
        if (c->getTitle().startsWith ("String "))
            strings.push_back (dynamic_cast<juce::Button*> (c));

    ASSERT_EQ (strings.size(), tuner.getModel().stringSlots.size());
    ASSERT_GE (strings.size(), 6u);
    EXPECT_EQ (strings.front()->getTitle(), "String 1: " + tuner.getModel().stringSlots.front().label);

    auto& listener = (juce::KeyListener&) *editor;
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), strings[3]));
    EXPECT_TRUE (tuner.getModel().stringSlots[3].current);
    EXPECT_TRUE (strings[3]->getToggleState());
    EXPECT_FALSE (strings[0]->getToggleState());
}

// The stand-ins sit exactly over what they stand for in every view and
// scale, so the focus ring is drawn round the painted control.
TEST_F (EditorShell, ThePaintedControlsStandInsFollowTheViewAndScale)
{
    auto editor = makeEditor();

    const auto expectOverTheirControls = [&editor] (const char* where)
    {
        const auto targets = editor->getKeyboardTargets();
        ASSERT_FALSE (targets.empty()) << where;

        for (const auto& t : targets)
        {
            auto* button = findButton (*editor, t.title);
            ASSERT_NE (button, nullptr) << where << ": " << t.title;
            EXPECT_EQ (editor->getLocalArea (button->getParentComponent(), button->getBounds()), editor->scaleBoundsToLocal (t.bounds))
                << where << ": " << t.title;
        }
    };

    expectOverTheirControls ("Default at 100 %");
    editor->setUiScaleForCurrentMode (200);
    expectOverTheirControls ("Default at 200 %");
    editor->setCurrentEditorView (View::compact);
    expectOverTheirControls ("Compact");
    editor->setCurrentEditorView (View::mini);
    runMessageLoop();
    expectOverTheirControls ("Mini");
    editor->setEditorDisplayMode (Focus::tempo);
    expectOverTheirControls ("Mini, Tempo Mode");
}

// In a host's window, the keys Tonlark does not use go on to the host (its
// transport on Space, Ctrl+Q): with the plug-in's window in front they come
// to it alone. Tonlark's own keys stay: Tab, the tap key, Space on a control
// reached with Tab.
TEST_F (EditorTempoButtons, KeysTonlarkDoesNotUseGoOnToTheHostWindow)
{
    TestHostWindow host;
    ASSERT_TRUE (host.isOpen());
    processor.setTempoTapQwertyAssignment ('k');

    // Inside a component of the plug-in wrapper's, as the formats' wrappers
    // put it.
    auto editor = makeEditor();
    juce::Component wrapper;
    wrapper.setSize (editor->getWidth(), editor->getHeight());
    wrapper.addAndMakeVisible (*editor);
    wrapper.addToDesktop (0, host.getNativeHandle());
    wrapper.setVisible (true);
    runMessageLoop (200);
    editor->grabKeyboardFocus();
    runMessageLoop (50);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    host.takeKeys();

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        unsigned long symbol; // what the host receives; 0 for nothing
        unsigned int state;
        std::function<bool()> stillOurs; // what Tonlark did with it
    };

    const auto onWindow = [&]
    { return juce::Component::getCurrentlyFocusedComponent() == editor.get(); };
    const auto onAButton = [&]
    { return dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; };

    // clang-format off
    const Case cases[] {
        { "Space",                     juce::KeyPress (juce::KeyPress::spaceKey),                       XK_space, 0,           onWindow },
        { "Ctrl+Q",                    juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0),       XK_q,     ControlMask, onWindow },
        { "a letter that is not the tap key", juce::KeyPress ('j'),                                     XK_j,     0,           onWindow },
        { "Home",                      juce::KeyPress (juce::KeyPress::homeKey),                        XK_Home,  0,           onWindow },
        { "the tap key",               juce::KeyPress ('k'),                                            0,        0,           [&] { return editor->keyStateChanged (false) == false; } },
        { "Tab: the focus moves to a control", juce::KeyPress (juce::KeyPress::tabKey),                 0,        0,           onAButton },
        { "Ctrl+Q with a control focused", juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0),   XK_q,     ControlMask, onAButton },
        { "Space on the control reached with Tab (Options)", juce::KeyPress (juce::KeyPress::spaceKey), 0,      0,           [] { return juce::PopupMenu::dismissAllActiveMenus(); } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        runMessageLoop (60); // apart from the one before, as typed keys are
        peer->handleKeyPress (c.key);
        runMessageLoop (20);
        auto keys = host.takeKeys();

        // A busy machine can take a while to carry a passed key to the host.
        for (int waited = 0; c.symbol != 0 && keys.size() < 2 && waited < 1000; waited += 20)
        {
            runMessageLoop (20);
            const auto more = host.takeKeys();
            keys.insert (keys.end(), more.begin(), more.end());
        }

        if (c.symbol == 0)
        {
            EXPECT_TRUE (keys.empty()) << c.what << ": Tonlark's key, not the host's";
        }
        else
        {
            ASSERT_EQ (keys.size(), 2u) << c.what << ": a press and a release";
            EXPECT_TRUE (keys[0].press && ! keys[1].press) << c.what;
            EXPECT_EQ (keys[0].symbol, c.symbol) << c.what;
            EXPECT_EQ (keys[0].state & (ShiftMask | ControlMask | Mod1Mask), c.state) << c.what;
        }

        EXPECT_TRUE (c.stillOurs()) << c.what;
    }

    // Returned at once, a key passed on is the host's echo, not typed again.
    const auto passed = editor->getKeysPassedToHost();
    peer->handleKeyPress (juce::KeyPress ('j'));
    peer->handleKeyPress (juce::KeyPress ('j'));
    EXPECT_EQ (editor->getKeysPassedToHost(), passed + 1);

    wrapper.removeFromDesktop();
    wrapper.removeChildComponent (editor.get());
}
