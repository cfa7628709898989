// The notice line over the header: what it says for each device state (and
// a settings file that cannot be written), where it sits in each view, and
// whether the cards may show what they hear. No display.
#include "plugin/editor/shared/AudioDeviceNoticeModel.h"
#include "plugin/editor/shared/layout/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
using State = AudioDeviceState;
using Tone = AudioDeviceNoticeModel::Tone;

// The escapes are the UTF-8 bytes of a dash, an arrow and an ellipsis. juce::String takes a plain
// char literal as ASCII, so the text has to go through CharPointer_UTF8 to compare equal.
const juce::String noDeviceText = juce::CharPointer_UTF8 ("No audio device \xe2\x80\x94 choose one in Options \xe2\x86\x92 Audio/MIDI Settings");
const juce::String lostText = juce::CharPointer_UTF8 ("Audio device lost \xe2\x80\x94 reconnecting\xe2\x80\xa6");
const juce::String settingsText = "Settings not saved: /home/u/.config/Tonlark.settings (Operation not permitted)";

struct NoticeCase
{
    const char* what;
    State state;
    bool settingsProblem;
    bool expectVisible;
    juce::String expectText;
    // Compared only when the notice is visible; in the two hidden rows the value is just a filler.
    Tone expectTone;
    // Follows from the device state alone: a settings problem while the device runs still leaves
    // it true.
    bool expectListening;
};

// clang-format off
const NoticeCase noticeCases[] = {
    { "a plug-in: the host runs the audio",  State::hostRuns, false, false, {},                              Tone::problem, true },
    { "the device runs",                     State::running,  false, false, {},                              Tone::problem, true },
    { "a start without a device",            State::noDevice, false, true,  noDeviceText,                    Tone::problem, false },
    { "the device went away",                State::lost,     false, true,  lostText,                        Tone::waiting, false },
    { "running, settings not saved",         State::running,  true,  true,  settingsText,                    Tone::problem, true },
    { "lost, and settings not saved",        State::lost,     true,  true,  lostText + "\n" + settingsText,  Tone::problem, false },
};
// clang-format on
} // namespace

TEST (AudioDeviceNoticeTest, SaysWhyNothingIsHeardInEveryView)
{
    for (const auto& c : noticeCases)
    {
        for (const auto mini : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (mini ? " (Mini)" : " (Default, Compact)"));
            // An empty string stands for no settings problem. With both problems the device text
            // comes first, a line break joins the two, and the tone is problem even though a lost
            // device alone gives waiting.
            const auto m = AudioDeviceNoticeModel::compute ({ c.state, c.settingsProblem ? settingsText : juce::String(), mini });

            EXPECT_EQ (m.visible, c.expectVisible);
            EXPECT_EQ (m.text, c.expectText);
            EXPECT_EQ (AudioDeviceNoticeModel::isListening (c.state), c.expectListening);

            // A hidden notice must have empty bounds, which could not pass the minimum height
            // below, so the geometry checks are skipped.
            if (! c.expectVisible)
            {
                EXPECT_TRUE (m.bounds.isEmpty());
                continue;
            }

            EXPECT_EQ (m.tone, c.expectTone);

            // Over the header band, clear of the Options button, inside the
            // design width of the view.
            const auto designWidth = mini ? TonlarkEditorLayout::miniDesignWidth : TonlarkEditorLayout::regularDesignWidth;
            // Left edges of the Options button, 292 in Mini and 516 otherwise.
            // EditorLayoutTest.cpp expects the same numbers from getOptionsButtonBounds, so moving
            // the button means changing both.
            const auto optionsLeft = mini ? 292 : 516;
            EXPECT_GE (m.bounds.getX(), 0);
            EXPECT_GE (m.bounds.getY(), 0);
            EXPECT_LE (m.bounds.getBottom(), TonlarkEditorLayout::headerBandHeight);
            EXPECT_LT (m.bounds.getRight(), optionsLeft);
            EXPECT_LT (m.bounds.getRight(), designWidth);
            EXPECT_GE (m.bounds.getHeight(), 30) << "room for two lines of text";
        }
    }
}

TEST (AudioDeviceNoticeTest, EveryFocusModeShowsTheHeaderBandItSitsOn)
{
    // The notice lives in the header band, which every view and focus mode
    // keeps: the cards start below it.
    for (const auto mini : { false, true })
    {
        for (const auto compact : { false, true })
        {
            // The numbers are cast straight to EditorDisplayMode, so a mode added to the enum is
            // not covered until its value is listed here.
            for (const auto focus : { 0, 1, 2 })
            {
                TonlarkEditorLayout layout;
                layout.miniLayout = mini ? 1 : 0;
                // Compact is never set together with Mini, so the Mini pass with compact true
                // repeats the same layout.
                layout.compactModeEnabled = compact && ! mini;
                layout.displayMode = static_cast<TonlarkEditorLayout::EditorDisplayMode> (focus);
                SCOPED_TRACE ("mini " + juce::String ((int) mini) + ", compact " + juce::String ((int) compact) + ", focus " + juce::String (focus));

                // The bounds depend on the view family alone, so one rectangle has to fit all the
                // focus modes and both regular views.
                const auto notice = AudioDeviceNoticeModel::getBounds (mini);
                EXPECT_LE (notice.getRight(), layout.getCurrentDesignWidth());

                for (const auto section : { TonlarkEditorLayout::SectionId::inputHost, TonlarkEditorLayout::SectionId::pitch, TonlarkEditorLayout::SectionId::tempo })
                {
                    const auto panel = layout.getSectionPanelBounds (section);

                    // A card hidden by the focus mode has an empty rectangle, whose top says
                    // nothing about where cards start.
                    if (! panel.isEmpty())
                        EXPECT_LE (notice.getBottom(), panel.getY());
                }
            }
        }
    }
}
