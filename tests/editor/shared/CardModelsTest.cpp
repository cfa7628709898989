// Both cards' models: a new reading repaints the readout, not the controls.
#include "CardModelTestSupport.h"

#include <gtest/gtest.h>

// A new reading changes what the cards draw but not their controls, so only
// the readout area needs painting; a control that changes needs the card.
using namespace CardModelTestSupport;

TEST (CardModels, ANewReadingLeavesTheControlsAlone)
{
    auto tuner = tunerInput (View::defaultView);
    tuner.pitch = makePitch (69, 440.0f, 0.0f);
    tuner.tuner.update (tuner.pitch, 0.0, 1.0 / 30.0);
    const auto tunerBefore = TunerCardModel::compute (tuner);
    tuner.pitch = makePitch (64, 331.3f, 0.0f);
    tuner.tuner.update (tuner.pitch, 0.1, 1.0 / 30.0);
    const auto tunerAfter = TunerCardModel::compute (tuner);
    EXPECT_NE (tunerBefore, tunerAfter);
    EXPECT_TRUE (tunerAfter.hasSameControlsAs (tunerBefore));
    EXPECT_TRUE (tunerBefore.getReadoutArea().contains (tunerBefore.noteBox));
    tuner.muteEnabled = true;
    EXPECT_FALSE (TunerCardModel::compute (tuner).hasSameControlsAs (tunerAfter));

    auto tempo = tempoInput (View::defaultView);
    tempo.source = TempoSource::live;
    tempo.audio.status = tonlark::AudioTempoDetectStatus::Listening;
    tempo.displayedBpm = 118.0f;
    const auto tempoBefore = TempoCardModel::compute (tempo);
    tempo.audio.status = tonlark::AudioTempoDetectStatus::Tracking;
    tempo.displayedBpm = 120.0f;
    const auto tempoAfter = TempoCardModel::compute (tempo);
    EXPECT_NE (tempoBefore, tempoAfter);
    EXPECT_TRUE (tempoAfter.hasSameControlsAs (tempoBefore));
    tempo.lockEnabled = true;
    EXPECT_FALSE (TempoCardModel::compute (tempo).hasSameControlsAs (tempoAfter));
}
