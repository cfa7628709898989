// This file alone sees the X headers (their macros clash with JUCE's names
// elsewhere).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "plugin/editor/shared/HostWindow.h"

unsigned long HostWindow::keySymbolFor (int juceKeyCode) noexcept
{
    // JUCE keeps the low byte of the 0xff00 function-key symbols, marked as
    // extended for the cursor and editing keys.
    constexpr int extendedKey = 0x10000000;

    if ((juceKeyCode & extendedKey) != 0)
        return 0xff00ul | static_cast<unsigned long> (juceKeyCode & 0xff);

    switch (juceKeyCode)
    {
        case 8: // Backspace
        case 9: // Tab
        case 13: // Return
        case 27: // Escape
            return 0xff00ul | static_cast<unsigned long> (juceKeyCode);
        default:
            break;
    }

    // Latin-1 characters are their own symbols; the rest of Unicode is
    // offset.
    if ((juceKeyCode >= 0x20 && juceKeyCode <= 0x7e) || (juceKeyCode >= 0xa0 && juceKeyCode <= 0xff))
        return static_cast<unsigned long> (juceKeyCode);

    if (juceKeyCode > 0xff && juceKeyCode <= 0x10ffff)
        return 0x01000000ul | static_cast<unsigned long> (juceKeyCode);

    return 0;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
::Display* displayOf (const juce::ComponentPeer& peer, ::Window& window)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    window = reinterpret_cast<::Window> (peer.getNativeHandle());

    if (windowSystem == nullptr || window == 0)
        return nullptr;

    return windowSystem->getDisplay();
}

// The window around ours when it belongs to another application's window
// tree, not the screen's root.
::Window hostWindowOf (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int numChildren = 0;

    if (x->xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return 0;

    if (children != nullptr)
        x->xFree (children);

    return parent == root ? 0 : parent;
}

unsigned int stateOf (juce::ModifierKeys modifiers)
{
    unsigned int state = 0;

    if (modifiers.isShiftDown())
        state |= ShiftMask;

    if (modifiers.isCtrlDown())
        state |= ControlMask;

    if (modifiers.isAltDown())
        state |= Mod1Mask;

    return state;
}
} // namespace
#endif

bool HostWindow::isViewable (const juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    ::Window window = 0;
    auto* display = displayOf (peer, window);

    if (display == nullptr)
        return true;

    XWindowAttributes attributes {};
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return true;

    return attributes.map_state == IsViewable;
#else
    juce::ignoreUnused (peer);
    return true;
#endif
}

bool HostWindow::isEmbedded (const juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    ::Window window = 0;
    auto* display = displayOf (peer, window);

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    return hostWindowOf (display, window) != 0;
#else
    juce::ignoreUnused (peer);
    return false;
#endif
}

bool HostWindow::passKeyToHost (const juce::ComponentPeer& peer, const juce::KeyPress& key)
{
#if JUCE_LINUX || JUCE_BSD
    ::Window window = 0;
    auto* display = displayOf (peer, window);
    const auto symbol = keySymbolFor (key.getKeyCode());

    if (display == nullptr || symbol == 0)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const auto host = hostWindowOf (display, window);
    const auto keycode = x->xKeysymToKeycode (display, static_cast<KeySym> (symbol));

    if (host == 0 || keycode == 0)
        return false;

    // A press and its release, sent where the host listens for keys (the
    // event travels up from the window around ours).
    XEvent event {};
    auto& k = event.xkey;
    k.display = display;
    k.window = host;
    k.root = x->xRootWindow (display, x->xDefaultScreen (display));
    k.subwindow = None;
    k.time = CurrentTime;
    k.x = k.y = k.x_root = k.y_root = 1;
    k.state = stateOf (key.getModifiers());
    k.keycode = keycode;
    k.same_screen = True;

    // X's KeyPress event type (JUCE's header takes the macro away for its
    // own KeyPress class).
    constexpr int keyPressEvent = 2;

    for (const auto type : { keyPressEvent, KeyRelease })
    {
        k.type = type;
        x->xSendEvent (display, host, True, type == keyPressEvent ? KeyPressMask : KeyReleaseMask, &event);
    }

    x->xFlush (display);
    return true;
#else
    juce::ignoreUnused (peer, key);
    return false;
#endif
}
