#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's native window among the host's windows, as the X server sees
// it: JUCE keeps no note of either thing asked here.
namespace HostWindow
{
// Whether the window can be seen at all: mapped, and every window around it
// mapped too. A host may hide the window it embeds the editor in (Ardour does
// when its plug-in window is closed) without JUCE hearing of it: the
// component still counts as showing. True when it cannot be told (no X
// display, a platform without one).
bool isViewable (const juce::ComponentPeer&);

// Whether the window lives inside another application's window (a plug-in
// host's), not on the screen's root.
bool isEmbedded (const juce::ComponentPeer&);

// Hands a key the editor does not use to the host window the editor is
// embedded in, as if it had been typed there: with the editor's window in
// front, X sends the keys to it alone, and JUCE drops the ones nobody used
// (the host's Space for its transport, Ctrl+Q). Does nothing for a window
// of its own (the application's). True when the key went to the host.
bool passKeyToHost (const juce::ComponentPeer&, const juce::KeyPress&);

// The X key symbol of a JUCE key code as JUCE makes it from an X key event;
// 0 for none.
unsigned long keySymbolFor (int juceKeyCode) noexcept;
} // namespace HostWindow
