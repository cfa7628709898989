/*
 * Keeps the latest input level, transport state and smoothed correlation, and paints the card from
 * a model computed out of them and the layout. On each tick refresh stores what a new snapshot
 * brings, makeInput gathers it with the current layout, and the resulting model is handed to
 * takeModel. paintBody reads the model alone, so anything new it should show has to pass through
 * makeInput and HostCardModel::compute first.
 */
#include "plugin/editor/host/HostCard.h"

#include "plugin/editor/shared/look/CardPainting.h"
#include "plugin/editor/shared/look/EditorStyle.h"

namespace
{
juce::Colour getColour (HostCardModel::StatusColour colour)
{
    switch (colour)
    {
        case HostCardModel::StatusColour::recording:
            return TonlarkPalette::alertColour;
        case HostCardModel::StatusColour::playing:
            return TonlarkPalette::accentColour;
        case HostCardModel::StatusColour::neutral:
            break;
    }

    return TonlarkPalette::neutralColour;
}
} // namespace

// makeInput reads level, host and correlation while the members are still being built, so these
// must be declared before model.
HostCard::HostCard (const TonlarkEditorLayout& layoutToUse)
    : SectionCard (layoutToUse, SectionId::inputHost)
    , model (HostCardModel::compute (makeInput()))
{
}

HostCardModel::Input HostCard::makeInput() const
{
    HostCardModel::Input in;
    in.panel = getPanel();
    in.mini = layout.isMiniLayout();
    in.level = level;
    in.host = host;
    in.correlation = correlation;
    in.correlationMeterOn = layout.correlationMeterVisible;
    in.correlationRow = layout.getCorrelationMeterRowBounds();
    in.correlationLight = layout.getCorrelationMeterToggleBounds();
    return in;
}

bool HostCard::refresh (const tonlark::AnalysisState* newSnapshot, double nowSeconds)
{
    lastTickSeconds = nowSeconds;

    // The correlation moves once per snapshot, not per tick, so its easing does not advance on
    // ticks that bring no new reading.
    if (newSnapshot != nullptr)
    {
        level = newSnapshot->inputLevel;
        host = newSnapshot->hostTransport;
        correlation.update (level, nowSeconds);
    }

    // Computed even without a snapshot, so that a changed layout or meter switch still reaches the
    // model.
    return takeModel (model, HostCardModel::compute (makeInput()));
}

void HostCard::paintBody (juce::Graphics& g)
{
    g.setColour (getColour (model.statusColour).withAlpha (0.92f));
    g.fillRoundedRectangle (model.statusPill.toFloat(), model.statusPillCorner);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (model.statusFontHeight, juce::Font::bold));
    g.drawFittedText (model.statusText, model.statusPill, juce::Justification::centred, 1);

    for (const auto& tile : model.tiles)
    {
        // Without tiles the panel and label are left out, and the value stands alone in a slightly
        // fainter white.
        if (model.drawsTiles)
        {
            const auto& b = tile.bounds;
            // One unit is trimmed at the top and bottom, so a tile 30 high gets a panel of 28; the
            // limit keeps a very low tile from giving a negative height.
            drawInnerPanel (g, { b.getX(), b.getY() + 1, juce::jmax (0, b.getWidth()), juce::jmax (0, b.getHeight() - 2) },
                            TonlarkPalette::panelTopColour, TonlarkPalette::panelBottomColour, 8.0f);
            g.setColour (TonlarkPalette::mutedTextColour);
            g.setFont (juce::Font (7.2f, juce::Font::plain));
            g.drawText (tile.label, tile.labelBox, juce::Justification::centredLeft, false);
        }

        g.setColour (juce::Colours::white.withAlpha (model.drawsTiles ? 0.92f : 0.86f));
        g.setFont (juce::Font (model.valueFontHeight, juce::Font::bold));
        g.drawFittedText (tile.value, tile.valueBox, juce::Justification::centredLeft, 1);
    }

    drawCorrelationMeterLight (g, model.correlationLight, model.correlationLightOn);
    drawStereoCorrelationMeter (g, model.meter);
}
