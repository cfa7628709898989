// The tuner card under a virtual display: the reference pitch field, the
// instrument choice and the strobe on a detuned tone.
#include "EditorTestFixtures.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

TEST_F (EditorShell, ReferencePitchFieldClampsRoundsAndStores)
{
    auto editor = makeEditor();
    auto& tuner = editor->getTunerCard();

    struct Case
    {
        const char* typed;
        int tenths;
    };

    // An empty or unreadable entry keeps the pitch there was (it once became
    // 430 Hz, 40 cents flat of a 440 Hz band).
    const Case cases[] { { "445", 4450 }, { "", 4450 }, { "460", 4500 }, { "junk", 4500 }, { "Hz", 4500 }, { "429.95", 4300 }, { ".", 4300 }, { "1000", 4500 }, { " 441.26 Hz ", 4413 }, { "4.4.1", 4413 }, { "432Hz", 4320 } };

    for (const auto& c : cases)
    {
        tuner.commitReferencePitch (c.typed);
        EXPECT_EQ (processor.getReferencePitchTenths(), c.tenths) << "typed \"" << c.typed << "\"";

        auto* field = dynamic_cast<juce::TextEditor*> (editor->getTunerControls()[2]);
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), juce::String (c.tenths / 10.0f, 1) + " Hz");
        EXPECT_FLOAT_EQ (tuner.getGuidedTuner().getReferencePitchHz(), c.tenths / 10.0f);
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TonlarkAudioProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (restored.getReferencePitchTenths(), 4320) << "the last value reaches the saved state";
}

TEST_F (EditorShell, ReferencePitchFieldTakesWhatIsTypedWithADecimalComma)
{
    auto editor = makeEditor();
    auto* field = dynamic_cast<juce::TextEditor*> (editor->getTunerControls()[2]);
    ASSERT_NE (field, nullptr);

    // Typed key by key, as the field filters it (a comma it dropped once
    // made "441,5" into 4415 and so 450 Hz).
    const struct
    {
        const char* typed;
        int tenths;
    } cases[] { { "441,5", 4415 }, { "438.5 Hz", 4385 }, { "43,2,1", 4385 }, { "442,25Hz", 4423 } };

    for (const auto& c : cases)
    {
        field->setText ({}, false);
        field->insertTextAtCaret (c.typed);
        ASSERT_TRUE (field->onReturnKey != nullptr);
        field->onReturnKey();
        EXPECT_EQ (processor.getReferencePitchTenths(), c.tenths) << "typed \"" << c.typed << "\"";
    }
}

TEST_F (EditorShell, ChoosingAnInstrumentWithTuningsSlidesTheTuningSelectorIn)
{
    auto editor = makeEditor();
    auto& tuner = editor->getTunerCard();

    tuner.setInstrument (tonlark::TunerMode::Guitar);
    EXPECT_TRUE (tuner.getGuidedTuner().isGuided());

    // Refreshes between ticks (a click, a key) do not move it on.
    for (int i = 0; i < 30; ++i)
        tuner.refresh (nullptr);

    EXPECT_FALSE (tuner.getModel().tuningSelector.enabled);

    auto ticks = 0;

    for (double t = 0.0; ! tuner.getModel().tuningSelector.enabled && ticks < 60; t += 1.0 / 30.0, ++ticks)
        tuner.refresh (nullptr, t);

    EXPECT_GE (ticks, 6);
    EXPECT_LE (ticks, 15) << "about a dozen ticks";

    // Violin has one tuning: the slot slides out again.
    tuner.setInstrument (tonlark::TunerMode::Violin);

    for (int i = 0; i < 40; ++i)
        tuner.refresh (nullptr, 3.0 + i / 30.0);

    EXPECT_FALSE (tuner.getModel().tuningSelector.shown);
}

TEST_F (EditorShell, TheStrobeKeepsMovingOnADetunedTone)
{
    processor.setTunerDisplayModePreference (1);
    auto editor = makeEditor();

    tonlark::AnalysisState state;
    state.pitch.hasPitch = true;
    state.pitch.midiNote = 69;
    state.pitch.confidence = 0.9f;
    state.pitch.frequencyHz = 440.0f * std::pow (2.0f, 10.0f / 1200.0f);

    auto moved = 0;

    for (int tick = 0; tick < 30; ++tick)
        moved += editor->getTunerCard().refresh (&state, tick / 30.0) ? 1 : 0;

    EXPECT_GE (moved, 25) << "ten cents sharp: the strobe drifts on every tick";
}
