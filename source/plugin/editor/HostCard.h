#pragma once

#include "plugin/editor/HostCardModel.h"
#include "plugin/editor/SectionCard.h"

// The input/host card: the host's transport state, the input level and the
// correlation meter's light.
class HostCard final : public SectionCard
{
public:
    explicit HostCard (const TonlarkEditorLayout&);

    // Takes the card's slice of a new snapshot (or keeps the last one when
    // there is none) and repaints if what it shows has changed. Returns
    // whether it did.
    bool refresh (const tonlark::AnalysisState* newSnapshot);

    const HostCardModel& getModel() const noexcept { return model; }

private:
    juce::String getSummaryText() const override { return model.summaryText; }
    void paintBody (juce::Graphics&) override;

    HostCardModel::Input makeInput() const;

    tonlark::InputLevelResult level;
    tonlark::HostTransportResult host;
    HostCardModel model;
};
