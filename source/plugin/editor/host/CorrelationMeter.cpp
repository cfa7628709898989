/*
 * Smooths correlation readings into a marker value and a held low point, turns these into
 * positions and colours, and paints them. CorrelationDisplay::update carries the state from one
 * reading to the next; CorrelationMeterModel::compute reads that state without changing it, and
 * drawStereoCorrelationMeter paints the finished model. The marker colour and the painted area are
 * worked out from the same values, so a change to a size here has to be carried through to both
 * the model and the painting. The on/off light is drawn on its own, from a rectangle and a flag.
 */
#include "plugin/editor/host/CorrelationMeter.h"

#include "plugin/editor/shared/look/EditorStyle.h"

#include <cmath>
#include <tuple>

void CorrelationDisplay::update (const tonlark::InputLevelResult& level, double nowSeconds) noexcept
{
    const auto expired = nowSeconds - correlationHoldSeconds > holdSeconds;

    // A NaN let through here would stay in displayedCorrelation, because each update builds on the
    // value before it.
    if (level.correlationValid && std::isfinite (level.correlation))
    {
        const auto c = juce::jlimit (-1.0f, 1.0f, level.correlation);
        // Covers 24% of the remaining distance: from 1.0 a reading of -1 gives 0.52, and a second
        // one 0.1552.
        displayedCorrelation += (c - displayedCorrelation) * markerFollow;

        // A lower reading takes over the hold at once and restarts its time. An equal or higher
        // one has to wait until more than 1.15 seconds have passed, then replaces it in one step.
        if (correlationHoldValue > c || expired)
        {
            correlationHoldValue = c;
            correlationHoldSeconds = nowSeconds;
        }

        return;
    }

    displayedCorrelation += (1.0f - displayedCorrelation) * markerReturn;

    // Follows the marker value just moved above. The hold time is left alone, so the hold stays
    // expired and keeps easing until a valid reading replaces it.
    if (expired)
        correlationHoldValue += (displayedCorrelation - correlationHoldValue) * holdReturn;
}

//==============================================================================
juce::Colour CorrelationMeterModel::getMarkerColour (float m, bool valid) noexcept
{
    using namespace TonlarkPalette;

    if (! valid)
        return mutedTextColour.withAlpha (0.48f);

    if (m >= 0.25f)
        return accentColour;

    // The factor 4 stretches 0.25 down to 0 into a blend from 0 to 1, so 0.125 is an even mix. At
    // 0 it reaches the full warning colour, where the next range starts, and the colour does not
    // jump.
    if (m >= 0.0f)
        return accentColour.interpolatedWith (warningColour, (0.25f - m) * 4.0f);

    const juce::Colour orange { 0xFFEC8044 };
    const auto n = juce::jmin (1.0f, -m);

    if (n < 0.55f)
        return warningColour.interpolatedWith (orange, n / 0.55f);

    // The remaining 0.45 runs from orange to red: a correlation of -0.775 lies halfway.
    return orange.interpolatedWith (alertColour, (n - 0.55f) / 0.45f);
}

CorrelationMeterModel CorrelationMeterModel::compute (juce::Rectangle<int> rowBounds, const CorrelationDisplay& display, bool valid)
{
    CorrelationMeterModel m;
    m.row = rowBounds;
    const auto rx = rowBounds.getX(), ry = rowBounds.getY(), rw = rowBounds.getWidth(), rh = rowBounds.getHeight();

    // Leaves drawn false, which both the painting and getPaintedArea test before they use any
    // other field.
    if (rw < 81 || rh < 8)
        return m;

    m.drawn = true;
    m.small = rh < 11;
    const auto labelWidth = m.small ? 48 : 72;
    const auto inset = m.small ? 11 : 13;
    const auto shownLabelWidth = juce::jmin (rw - inset, labelWidth);
    m.labelBox = { rx + inset, ry, shownLabelWidth, rh };
    m.labelFontHeight = m.small ? 6.4f : 7.8f;

    // For a row at x = 0, 200 wide and 14 high, the label takes 72 after an inset of 13, so the
    // bar starts at 87 and is 111 wide, ending at 198. The lower limit of 0 matters when the label
    // uses up the row.
    m.barX = static_cast<float> (rx + inset + shownLabelWidth + (m.small ? 0 : 2));
    m.barWidth = static_cast<float> (juce::jmax (0, (rw - inset) - shownLabelWidth - (m.small ? 0 : 4)));
    m.bandHeight = static_cast<float> (juce::jlimit (0, rh, m.small ? 8 : 11));
    m.centreY = static_cast<float> (ry) + static_cast<float> (rh) / 2.0f;
    m.bandTop = m.centreY - m.bandHeight / 2.0f;

    m.showsScale = rh > 10;

    if (m.showsScale)
    {
        // The numbers start one unit above the band's lower edge and can hang below the row: with
        // y = 0 and height 14 the band starts at 1.5, and the boxes run from 12 to 21.
        const auto ly = juce::roundToInt (m.bandTop + m.bandHeight - 1.0f);
        m.minusOneBox = { static_cast<int> (m.barX) - 4, ly, 20, 9 };
        m.zeroBox = { static_cast<int> (m.barX + m.barWidth / 2.0f) - 10, ly, 20, 9 };
        m.plusOneBox = { static_cast<int> (m.barX + m.barWidth) - 18, ly, 24, 9 };
    }

    // Maps -1 to the bar's left end, 0 to its middle and +1 to its right end.
    const auto toX = [&m] (float value)
    { return (value + 1.0f) / 2.0f * m.barWidth + m.barX; };

    m.showsHoldDot = valid && display.correlationHoldValue < -0.05f;

    if (m.showsHoldDot)
        m.holdX = toX (juce::jlimit (-1.0f, 1.0f, display.correlationHoldValue));

    // Without a valid reading the marker sits at +1 straight away, while displayedCorrelation is
    // still easing back; the next valid reading continues from that eased value.
    m.markerValue = valid ? juce::jlimit (-1.0f, 1.0f, display.displayedCorrelation) : 1.0f;
    m.markerX = toX (m.markerValue);
    m.markerRadius = m.small ? 3.2f : 4.2f;
    m.markerColour = getMarkerColour (m.markerValue, valid);
    return m;
}

juce::Rectangle<int> CorrelationMeterModel::getPaintedArea() const noexcept
{
    if (! drawn)
        return {};

    // The marker's glow (2.1 radii) reaches past the row and past the bar's ends.
    const auto glow = 2.1f * markerRadius + 1.0f;
    const auto glowArea = juce::Rectangle<float>::leftTopRightBottom (barX - glow, centreY - glow, barX + barWidth + glow, centreY + glow)
                              .getSmallestIntegerContainer();
    // The zero box needs no union of its own: it shares the height of the other two and stays
    // within the glow's width. Without a scale the boxes are empty and add nothing.
    return row.getUnion (glowArea).getUnion (minusOneBox).getUnion (plusOneBox);
}

bool CorrelationMeterModel::operator== (const CorrelationMeterModel& o) const noexcept
{
    // Ties references, so nothing is copied. A new field that affects the drawing must be added
    // here, or two different meters would compare equal.
    const auto tie = [] (const CorrelationMeterModel& m)
    {
        return std::tie (m.drawn, m.small, m.row, m.labelBox, m.labelFontHeight, m.barX, m.barWidth, m.centreY, m.bandTop,
                         m.bandHeight, m.showsScale, m.minusOneBox, m.zeroBox, m.plusOneBox, m.showsHoldDot, m.holdX,
                         m.markerValue, m.markerX, m.markerRadius, m.markerColour);
    };

    return tie (*this) == tie (o);
}

//==============================================================================
void drawStereoCorrelationMeter (juce::Graphics& g, const CorrelationMeterModel& m)
{
    using namespace TonlarkPalette;

    if (! m.drawn)
        return;

    g.setColour (mutedTextColour.withAlpha (0.78f));
    g.setFont (juce::Font (m.labelFontHeight, juce::Font::plain));
    g.drawText ("CORRELATION", m.labelBox, juce::Justification::centredLeft, false);

    juce::ColourGradient track (alertColour.withAlpha (0.24f), m.barX, m.centreY, accentColour.withAlpha (0.24f), m.barX + m.barWidth, m.centreY, false);
    track.addColour (0.5, warningColour.withAlpha (0.2f));
    g.setGradientFill (track);
    g.fillRoundedRectangle (m.barX, m.centreY - 1.2f, m.barWidth, 2.4f, 2.0f);

    g.setColour (juce::Colours::white.withAlpha (0.12f));
    const auto middle = m.barX + m.barWidth / 2.0f;
    g.drawLine (middle, m.bandTop, middle, m.bandTop + m.bandHeight, 0.8f);

    if (m.showsScale)
    {
        g.setColour (mutedTextColour.withAlpha (0.68f));
        g.setFont (juce::Font (7.5f, juce::Font::plain));
        g.drawText ("-1", m.minusOneBox, juce::Justification::centredLeft, false);
        g.drawText ("0", m.zeroBox, juce::Justification::centred, false);
        g.drawText ("+1", m.plusOneBox, juce::Justification::centredRight, false);
    }

    if (m.showsHoldDot)
    {
        g.setColour (alertColour.withAlpha (0.34f));
        g.fillEllipse (m.holdX - 2.0f, m.centreY - 2.0f, 4.0f, 4.0f);
    }

    const auto r = m.markerRadius;
    // This is a diameter, so the glow's radius is 2.1 marker radii; getPaintedArea relies on the
    // same figure.
    const auto glow = 4.2f * r;
    g.setColour (m.markerColour.withAlpha (0.18f));
    g.fillEllipse (m.markerX - glow / 2.0f, m.centreY - glow / 2.0f, glow, glow);
    g.setColour (m.markerColour);
    g.fillEllipse (m.markerX - r, m.centreY - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawEllipse (m.markerX - r, m.centreY - r, 2.0f * r, 2.0f * r, 0.8f);
}

void drawCorrelationMeterLight (juce::Graphics& g, juce::Rectangle<int> light, bool on)
{
    using namespace TonlarkPalette;

    if (light.isEmpty())
        return;

    // The width alone sets the circle's size. At 12 wide the dot is 10 across, and its halo
    // reaches one unit outside the rectangle.
    const auto side = static_cast<float> (juce::jmax (0, light.getWidth() - 2));
    const juce::Rectangle<float> inner (static_cast<float> (light.getX() + 1), static_cast<float> (light.getY() + 1), side, side);

    // Switched off it stays where it can be clicked, dimmed to a grey dot.
    g.setColour (accentColour.withAlpha (on ? 0.18f : 0.06f));
    g.fillEllipse (inner.expanded (2.0f));
    g.setColour (on ? accentColour.withAlpha (0.96f) : mutedTextColour.withAlpha (0.4f));
    g.fillEllipse (inner);
    g.setColour (juce::Colours::black.withAlpha (0.34f));
    g.drawEllipse (inner, 0.7f);
}
