#pragma once

#include "plugin/editor/host/CorrelationMeter.h"
#include "plugin/editor/host/HostCardModel.h"
#include "plugin/editor/shared/look/SectionCard.h"

// The input/host card: the host's transport (status, SMPTE time, tempo, time
// signature) and the stereo correlation meter with its on/off light.
class HostCard final : public SectionCard
{
public:
    explicit HostCard (const TonlarkEditorLayout&);

    // Takes the card's slice of a new snapshot (or keeps the last one when
    // there is none), moves the correlation display on by one update per new
    // snapshot, and repaints what changed. Returns whether anything did.
    bool refresh (const tonlark::AnalysisState* newSnapshot, double nowSeconds);
    bool refresh (const tonlark::AnalysisState* newSnapshot) { return refresh (newSnapshot, lastTickSeconds); }

    const HostCardModel& getModel() const noexcept { return model; }
    const CorrelationDisplay& getCorrelationDisplay() const noexcept { return correlation; }

private:
    juce::String getSummaryText() const override { return model.summaryText; }
    void paintBody (juce::Graphics&) override;

    HostCardModel::Input makeInput() const;

    tonlark::InputLevelResult level;
    tonlark::HostTransportResult host;
    CorrelationDisplay correlation;
    double lastTickSeconds = 0.0;
    HostCardModel model;
};
