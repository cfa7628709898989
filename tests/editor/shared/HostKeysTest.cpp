// Keys in a plug-in's window: which ones Tonlark uses and which belong to the
// host (its transport on Space, Ctrl+Q), with the focus where it is; and the
// X key symbol a key goes on to the host as.
#include "plugin/editor/shared/HostWindow.h"
#include "plugin/editor/shared/KeyboardNavigation.h"

#include <gtest/gtest.h>

namespace
{
using KeyboardNavigation::ControlKind;
using KeyboardNavigation::KeyContext;
using KeyboardNavigation::KeyOwner;

// Gives a context with the focus on the window itself. Only the tap key is set; every other field
// keeps KeyContext's own default. The default of 0 means no tap key is assigned, so 'k' with 0
// goes to the host, while 'k' with tapKey 'k' is kept.
KeyContext windowFocused (int tapKey = 0)
{
    KeyContext c;
    c.tapKeyCode = tapKey;
    return c;
}

// Gives a context with the focus on a control of the given kind. No tap key is set and none is
// being learned, so the rows built with it show what the control's kind and the command key decide
// on their own. Pass command as true for the Ctrl rows.
KeyContext controlFocused (ControlKind kind, bool command = false)
{
    KeyContext c;
    c.focusOnControl = true;
    c.focusedKind = kind;
    c.commandDown = command;
    return c;
}
} // namespace

// Each row passes one key and one focus situation to getKeyOwner. Several rows differ from another
// in a single field, so a failure points at the rule that broke: 'q' in a text field is kept, but
// the same 'q' with commandDown goes to the host.
TEST (HostKeys, WhoseKeyItIs)
{
    constexpr int space = ' ', enter = 13, escape = 27, tab = 9;
    constexpr auto ours = KeyOwner::tonlark, hosts = KeyOwner::host;

    struct Case
    {
        const char* what;
        int key;
        // Arrow keys are told by this flag and not by a code: their rows pass key 0, and the
        // answer must come from the flag and the context. A slider keeps an arrow, a button lets
        // it go to the host.
        bool arrow;
        KeyContext context;
        KeyOwner owner;
    };

    // This context has no tap key, so Ctrl+Q is a plain shortcut here. The case where a tap key
    // competes with Ctrl is set up separately below.
    auto ctrlOnWindow = windowFocused();
    ctrlOnWindow.commandDown = true;
    // The tap key code stays 0, so 'q' can be claimed only because of the learning flag and not by
    // matching an assignment.
    auto learning = windowFocused();
    learning.tapKeyLearning = true;
    // The pressed key and the assigned tap key are both 't', so without Ctrl it would be kept. The
    // row expects the host, which means commandDown has to be weighed before the tap key match.
    auto ctrlWithTapKeyT = windowFocused ('t');
    ctrlWithTapKeyT.commandDown = true;

    // clang-format off
    const Case cases[] {
        { "Space, the window focused: the host's transport",  space,  false, windowFocused(),                        hosts },
        { "Ctrl+Q, the window focused",                       'q',    false, ctrlOnWindow,                           hosts },
        { "a letter, no tap key",                             'k',    false, windowFocused(),                        hosts },
        { "Escape, nothing to cancel",                        escape, false, windowFocused(),                        hosts },
        { "an arrow, the window focused",                     0,      true,  windowFocused(),                        hosts },
        { "Tab moves the focus",                              tab,    false, windowFocused(),                        ours },
        { "the tap key",                                      'k',    false, windowFocused ('k'),                    ours },
        { "Space as the tap key",                             space,  false, windowFocused (space),                  ours },
        { "Ctrl with the tap key's letter: a host shortcut",  't',    false, ctrlWithTapKeyT,                        hosts },
        { "any key while the tap key is learned",             'q',    false, learning,                               ours },
        { "Space on a button reached with Tab",               space,  false, controlFocused (ControlKind::button),   ours },
        { "Return on a button reached with Tab",              enter,  false, controlFocused (ControlKind::button),   ours },
        { "Space on a list reached with Tab",                 space,  false, controlFocused (ControlKind::comboBox), ours },
        { "a letter on a button",                             'q',    false, controlFocused (ControlKind::button),   hosts },
        { "an arrow on a button",                             0,      true,  controlFocused (ControlKind::button),   hosts },
        { "an arrow on a slider",                             0,      true,  controlFocused (ControlKind::slider),   ours },
        { "Ctrl+Space on a button",                           space,  false, controlFocused (ControlKind::button, true), hosts },
        { "typing in a text field",                           'q',    false, controlFocused (ControlKind::textField), ours },
        { "Space in a text field",                            space,  false, controlFocused (ControlKind::textField), ours },
        { "Ctrl+Q in a text field",                           'q',    false, controlFocused (ControlKind::textField, true), hosts },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (KeyboardNavigation::getKeyOwner (c.key, c.arrow, c.context), c.owner) << c.what;
}

// The table covers four kinds of result. Latin-1 codes stay as they are ('q' is 0x71), Return,
// Escape, Backspace and Tab gain 0xff00 (13 becomes 0xff0d), extended keys put their low byte
// under 0xff00, and other Unicode letters gain 0x01000000 (0x0416 becomes 0x01000416). A code
// without a symbol gives 0.
TEST (HostKeys, TheKeySymbolAKeyGoesOnAs)
{
    // This bit tells a special key from a character with the same low byte. Plain 0x51 is the
    // letter Q and stays 0x51, but with the bit set it is Left and becomes 0xff51.
    constexpr int extended = 0x10000000;

    struct Case
    {
        const char* what;
        int juceKeyCode;
        // X key symbols are unsigned long values, and 0 is X's value for no symbol, expected here
        // for both an empty key code and an unmapped control character.
        unsigned long symbol;
    };

    // clang-format off
    const Case cases[] {
        { "Space",                 ' ',               0x20 },
        { "q (Ctrl+Q comes as q)", 'q',               0x71 },
        { "Q with Shift",          'Q',               0x51 },
        { "a digit",               '1',               0x31 },
        { "Return",                13,                0xff0d },
        { "Escape",                27,                0xff1b },
        { "Backspace",             8,                 0xff08 },
        { "Tab",                   9,                 0xff09 },
        { "Left",                  extended | 0x51,   0xff51 },
        { "Home",                  extended | 0x50,   0xff50 },
        { "Delete",                extended | 0xff,   0xffff },
        { "F5",                    extended | 0xc2,   0xffc2 },
        { "e acute (Latin-1)",     0xe9,              0xe9 },
        { "a Unicode letter",      0x0416,            0x01000416 },
        { "nothing",               0,                 0 },
        { "a control character",   0x11,              0 },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (HostWindow::keySymbolFor (c.juceKeyCode), c.symbol) << c.what;
}
