// Where the editor sits in a host's window: at its top-left corner, whatever
// the UI scale and wherever the host put its window. The editor may keep its
// own window on the screen, but a host's window is the host's to place.
#include "EditorTestFixtures.h"
#include "TestHostWindow.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

TEST_F (EditorShell, InAHostWindowTheEditorStaysAtItsTopLeftCorner)
{
    struct Case
    {
        const char* what;
        int hostX, hostY, scalePercent;
    };

    // On a 1280 x 1024 screen.
    // clang-format off
    const Case cases[] {
        { "at 100 %, the host's window at the screen's corner", 0,   0,   100 },
        { "at 150 %, the window reaching past the screen's right and bottom", 700, 400, 150 },
        { "at 150 %, the window reaching past the bottom only", 60,  300, 150 },
        { "at 200 %, the window far off to the right",          1000, 80, 200 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        TestHostWindow host (c.hostX, c.hostY);
        ASSERT_TRUE (host.isOpen()) << c.what;

        // Inside a component of the plug-in wrapper's, as the formats'
        // wrappers put it.
        auto editor = makeEditor();
        juce::Component wrapper;
        wrapper.setSize (editor->getWidth(), editor->getHeight());
        wrapper.addAndMakeVisible (*editor);
        wrapper.addToDesktop (0, host.getNativeHandle());
        wrapper.setVisible (true);
        runMessageLoop (100);

        editor->setUiScaleForCurrentMode (c.scalePercent);
        wrapper.setSize (editor->getWidth(), editor->getHeight()); // as the wrapper follows the editor
        editor->parentHierarchyChanged(); // the host's embedding settling, as it does late
        runMessageLoop (200);

        EXPECT_EQ (wrapper.getPosition(), juce::Point<int>()) << c.what;
        EXPECT_EQ (editor->getPosition(), juce::Point<int>()) << c.what;

        wrapper.removeFromDesktop();
        wrapper.removeChildComponent (editor.get());
    }
}
