#pragma once

#include "plugin/editor/shared/layout/EditorLayout.h"
#include "plugin/editor/tempo/choices/SyncOutChoices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's Options menu: always on top, the view, the focus mode and the
// UI scale of the current view family, then what the application adds. Built fresh on every click from the
// layout; the result ids say what was chosen.
namespace OptionsMenu
{
enum ItemId
{
    alwaysOnTopItem = 1,
    defaultViewItem = 2,
    compactViewItem = 3,
    miniViewItem = 4,
    firstScaleItem = 175, // 100 + the percent
    lastScaleItem = 300,
    firstFocusItem = 1000, // 1000 + the display mode
    lastFocusItem = 1002,
    firstSyncOutItem = 2000, // 2000 + the sync-out mode
    lastSyncOutItem = 2002
};

juce::String getEditorViewMenuLabel (TonlarkEditorLayout::EditorView);
juce::String getEditorDisplayModeMenuLabel (TonlarkEditorLayout::EditorDisplayMode);

// What the application around the editor adds to its menu, after the
// editor's own items: the standalone's audio device, saved states and
// monitoring, so that one Options button holds everything. Its item ids
// start at firstApplicationItem; plug-ins add nothing. Message thread only.
constexpr int firstApplicationItem = 5000;

struct ApplicationSection
{
    std::function<void (juce::PopupMenu&)> addItems;
    std::function<void (int)> itemChosen; // the id as addItems gave it
};

void setApplicationSection (ApplicationSection);

// Hands a result from the application's items to the application; false for
// every other result.
bool handleApplicationItem (int result);

juce::PopupMenu build (const TonlarkEditorLayout&, bool alwaysOnTop);

// With the "Sync Out" submenu.
juce::PopupMenu build (const TonlarkEditorLayout&, bool alwaysOnTop, const SyncOutChoices::Situation&);
} // namespace OptionsMenu
