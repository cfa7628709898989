/*
 * Builds the Options popup from the layout's current settings and hands back results that belong
 * to the surrounding application. Each choice is coded in its item id, so a caller can work out
 * the view, focus mode, scale or sync-out mode from the number alone. The application's own
 * entries live in one shared section, which must be set before a menu is built for them to appear
 * in it. The larger build extends the smaller one, so both show the same base menu.
 */
#include "plugin/editor/shared/OptionsMenu.h"

#include "plugin/editor/shared/look/KorvaneLookAndFeel.h"

juce::String OptionsMenu::getEditorViewMenuLabel (TonlarkEditorLayout::EditorView view)
{
    switch (view)
    {
        case TonlarkEditorLayout::EditorView::compact:
            return "Compact";
        case TonlarkEditorLayout::EditorView::mini:
            return "Mini";
        case TonlarkEditorLayout::EditorView::defaultView:
            break;
    }

    return "Default";
}

juce::String OptionsMenu::getEditorDisplayModeMenuLabel (TonlarkEditorLayout::EditorDisplayMode mode)
{
    switch (mode)
    {
        case TonlarkEditorLayout::EditorDisplayMode::tuner:
            return "Tuner Mode";
        case TonlarkEditorLayout::EditorDisplayMode::tempo:
            return "Tempo Mode";
        case TonlarkEditorLayout::EditorDisplayMode::full:
            break;
    }

    return "Tonlark";
}

namespace
{
// Built on first use and returned by reference, so setting, building and handling all work on the
// same section.
OptionsMenu::ApplicationSection& getApplicationSection()
{
    static OptionsMenu::ApplicationSection section;
    return section;
}
} // namespace

juce::PopupMenu OptionsMenu::build (const TonlarkEditorLayout& layout, bool alwaysOnTop)
{
    using View = TonlarkEditorLayout::EditorView;
    using Mode = TonlarkEditorLayout::EditorDisplayMode;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getKorvaneLookAndFeel());
    menu.addItem (alwaysOnTopItem, "Always on Top", true, alwaysOnTop);

    const auto view = layout.getCurrentEditorView();
    juce::PopupMenu views;

    // The id and the view travel as a pair because the view item ids start at 2 and do not follow
    // the enum values.
    for (auto [id, v] : { std::pair { defaultViewItem, View::defaultView }, std::pair { compactViewItem, View::compact }, std::pair { miniViewItem, View::mini } })
        views.addItem (id, getEditorViewMenuLabel (v), true, view == v);

    menu.addSubMenu ("View", views);

    juce::PopupMenu focus;

    // The id is the base plus the enum value: full gives 1000, tuner 1001, tempo 1002. Renumbering
    // the modes would change the ids.
    for (auto mode : { Mode::full, Mode::tuner, Mode::tempo })
        focus.addItem (firstFocusItem + static_cast<int> (mode), getEditorDisplayModeMenuLabel (mode), true, layout.displayMode == mode);

    menu.addSubMenu ("Focus", focus);

    // The scale of the view family in use; a stored scale that is no preset
    // counts as 100 %. A scale that would not fit on the screen is not
    // offered (a stored one is shown ticked, and is shrunk to fit).
    juce::PopupMenu scales;
    const auto current = layout.getUiScaleForMode (layout.isMiniLayout());

    // Runs through the same values as the layout's presets, 75 to 200 in steps of 25, giving ids
    // 175 to 300. The two must stay in step, since the layout treats a percent that is no preset
    // as 100.
    for (auto percent = 75; percent <= 200; percent += 25)
        scales.addItem (100 + percent, juce::String (percent) + "%", layout.doesUiScaleFitScreen (percent), current == percent);

    menu.addSubMenu ("UI Scale", scales);

    if (auto& section = getApplicationSection(); section.addItems != nullptr)
    {
        menu.addSeparator();
        section.addItems (menu);
    }

    return menu;
}

juce::PopupMenu OptionsMenu::build (const TonlarkEditorLayout& layout, bool alwaysOnTop, const SyncOutChoices::Situation& sync)
{
    auto menu = build (layout, alwaysOnTop);
    juce::PopupMenu choices;

    for (const auto& c : SyncOutChoices::make (sync))
        choices.addItem (firstSyncOutItem + static_cast<int> (c.mode), c.text, c.available, c.ticked);

    // The description is a disabled line, so it cannot be chosen. It has a nonzero id because a
    // popup menu returns 0 when it is dismissed.
    if (const auto line = SyncOutChoices::describe (sync); line.isNotEmpty())
    {
        choices.addSeparator();
        choices.addItem (-1, line, false, false);
    }

    menu.addSubMenu ("Sync Out", choices);
    return menu;
}

void OptionsMenu::setApplicationSection (ApplicationSection section)
{
    getApplicationSection() = std::move (section);
}

bool OptionsMenu::handleApplicationItem (int result)
{
    auto& section = getApplicationSection();

    // A dismissed menu (0) and the editor's own ids, all below 5000, stop here, so the caller can
    // go on to handle them itself.
    if (result < firstApplicationItem || section.itemChosen == nullptr)
        return false;

    section.itemChosen (result);
    return true;
}
