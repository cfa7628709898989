// Asks the X server directly: JUCE keeps no note of whether a window it
// embeds in another application's window is viewable. This file alone sees
// the X headers (their macros clash with JUCE's names elsewhere).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "plugin/editor/shared/NativeWindowState.h"

bool NativeWindowState::isViewable (const juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = reinterpret_cast<::Window> (peer.getNativeHandle());

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0)
        return true;

    XWindowAttributes attributes {};
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), window, &attributes) == 0)
        return true;

    return attributes.map_state == IsViewable;
#else
    juce::ignoreUnused (peer);
    return true;
#endif
}
