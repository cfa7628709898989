/*
 * Paints the input and host card from a precomputed HostCardModel. refresh copies level and
 * transport out of a new snapshot, makeInput joins them with the layout's current geometry, and
 * HostCardModel::compute turns both into texts and rectangles. paintBody reads the stored model
 * for what it draws, so a change reaches the screen through refresh.
 */
#include "plugin/editor/HostCard.h"

#include "plugin/editor/CardPainting.h"
#include "plugin/editor/EditorStyle.h"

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

// makeInput already reads level and host here. That works because the header declares both before
// model, and members are constructed in declaration order.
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
    in.correlationMeterOn = layout.correlationMeterVisible;
    in.correlationLight = layout.getCorrelationMeterToggleBounds();
    return in;
}

bool HostCard::refresh (const tonlark::AnalysisState* newSnapshot)
{
    if (newSnapshot != nullptr)
    {
        level = newSnapshot->inputLevel;
        host = newSnapshot->hostTransport;
    }

    // Computed even without a snapshot, because the panel, the mini layout or the meter toggle may
    // have changed meanwhile.
    auto next = HostCardModel::compute (makeInput());

    if (next == model)
        return false;

    model = std::move (next);
    repaint();
    return true;
}

void HostCard::paintBody (juce::Graphics& g)
{
    g.setColour (getColour (model.statusColour).withAlpha (0.92f));
    g.fillRoundedRectangle (model.statusPill.toFloat(), model.statusPillCorner);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (model.statusFontHeight, juce::Font::bold));
    g.drawFittedText (model.statusText, model.statusPill, juce::Justification::centred, 1);

    if (model.drawsLevelPanel)
        drawInnerPanel (g, model.levelTile.withTrimmedTop (1).withTrimmedBottom (1), TonlarkPalette::panelTopColour,
                        TonlarkPalette::panelBottomColour, 8.0f);

    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.setFont (juce::Font (model.levelFontHeight, juce::Font::bold));
    g.drawFittedText ("Level  " + model.levelText, model.levelTile.reduced (model.levelTextInset, 0), juce::Justification::centredLeft, 1);

    // The correlation light: lit while the meter row is shown.
    if (! model.correlationLight.isEmpty())
    {
        // The disc shrinks by 1 and the halo grows by 2 from there, so the halo ends 1 unit
        // outside the light's bounds. It is filled first so that the disc covers its middle.
        const auto inner = model.correlationLight.toFloat().reduced (1.0f);
        const auto on = model.correlationLightOn;
        g.setColour (TonlarkPalette::accentColour.withAlpha (on ? 0.18f : 0.06f));
        g.fillEllipse (inner.expanded (2.0f));
        g.setColour (on ? TonlarkPalette::accentColour.withAlpha (0.96f) : TonlarkPalette::mutedTextColour.withAlpha (0.4f));
        g.fillEllipse (inner);
        g.setColour (juce::Colours::black.withAlpha (0.34f));
        g.drawEllipse (inner, 0.7f);
    }
}
