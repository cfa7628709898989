#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace NativeWindowState
{
// Whether the editor's native window can be seen at all: mapped, and every
// window around it mapped too. A host may hide the window it embeds the
// editor in (Ardour does when its plug-in window is closed) without JUCE
// hearing of it: the component still counts as showing. True when it cannot
// be told (no X display, a platform without one).
bool isViewable (const juce::ComponentPeer&);
} // namespace NativeWindowState
