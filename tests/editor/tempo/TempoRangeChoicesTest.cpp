// The tempo ranges the analysis settings offer, and how a stored band is shown.
#include "plugin/editor/tempo/choices/TempoRangeChoices.h"

#include <gtest/gtest.h>

#include <set>

using TempoRangeChoices::Choice;

TEST (TempoRangeChoices, AutoThenOctavesFromSlowToFast)
{
    const auto choices = TempoRangeChoices::getChoices (0, 0);
    ASSERT_GE (choices.size(), 2u);
    EXPECT_EQ (choices.front(), (Choice { TempoRangeChoices::automaticId, 0, 0, "Auto" }));

    std::set<int> ids;

    for (size_t i = 1; i < choices.size(); ++i)
    {
        const auto& c = choices[i];
        SCOPED_TRACE (c.text.toStdString());
        EXPECT_EQ (c.maxBpm, 2 * c.minBpm) << "an octave, so every steady rhythm has a reading inside";
        EXPECT_GE (c.minBpm, 30);
        EXPECT_LE (c.maxBpm, 300);
        EXPECT_GT (c.minBpm, choices[i - 1].minBpm) << "slow to fast";
        EXPECT_EQ (c.text, juce::String (c.minBpm) + "-" + juce::String (c.maxBpm) + " BPM");
        EXPECT_NE (c.id, 0);
        EXPECT_TRUE (ids.insert (c.id).second) << "ids are unique";
    }

    // The bands players of fast music ask for are there.
    const auto has = [&choices] (int lo, int hi)
    {
        for (const auto& c : choices)
            if (c.minBpm == lo && c.maxBpm == hi)
                return true;
        return false;
    };
    EXPECT_TRUE (has (100, 200));
    EXPECT_TRUE (has (60, 120));
}

// What the selector shows for the band the processor holds.
TEST (TempoRangeChoices, TheStoredBandIsShownAsItIs)
{
    struct Case
    {
        int min, max;
        size_t listed; // how many items the list has
        juce::String shown; // the text of the selected item
    };

    const auto presets = TempoRangeChoices::getChoices (0, 0).size();
    const Case cases[] = {
        { 0, 0, presets, "Auto" },
        { 100, 200, presets, "100-200 BPM" },
        { 60, 120, presets, "60-120 BPM" },
        { 87, 174, presets + 1, "87-174 BPM" }, // from a state written elsewhere: listed as well
        { 30, 300, presets + 1, "30-300 BPM" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown.toStdString());
        const auto choices = TempoRangeChoices::getChoices (c.min, c.max);
        EXPECT_EQ (choices.size(), c.listed);

        const auto selected = TempoRangeChoices::findChoice (choices, TempoRangeChoices::getSelectedId (c.min, c.max));
        EXPECT_EQ (selected.text, c.shown);
        EXPECT_EQ (selected.minBpm, c.min);
        EXPECT_EQ (selected.maxBpm, c.max);
    }
}

TEST (TempoRangeChoices, AnUnknownIdIsAuto)
{
    const auto choices = TempoRangeChoices::getChoices (100, 200);
    const auto chosen = TempoRangeChoices::findChoice (choices, 999);
    EXPECT_EQ (chosen.minBpm, 0);
    EXPECT_EQ (chosen.maxBpm, 0);
}
