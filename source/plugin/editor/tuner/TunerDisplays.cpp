/*
 * Lays out and paints the two tuner displays. Each compute function turns an area and a reading
 * into plain rectangles, alphas and flags, and the matching draw function paints from that result
 * without measuring the area again. Both layouts share splitHeight for margins and the label row,
 * then subtract their own insets and stop early when too little height is left, leaving drawn
 * false. The draw functions test that flag first, since the lists of rectangles may then be empty.
 * Nothing is kept between calls: a new reading needs a new compute before it is drawn.
 */
#include "plugin/editor/tuner/TunerDisplays.h"

#include "plugin/editor/shared/look/CardPainting.h"
#include "plugin/editor/shared/look/EditorStyle.h"
#include "plugin/editor/tuner/GuidedTuner.h"

#include <cmath>

// The clamp is essential, because the polynomial turns back outside 0..1: at 1.5 it would give 0
// again, and at -1 it would give 5. Inside the range 0.25 gives about 0.16 and 0.5 gives 0.5.
float smoothStep (float x) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);
    return (3.0f - 2.0f * x) * x * x;
}

namespace
{
// Both displays keep a margin at the top and the bottom and, when there is
// room and they are not in their small form, a 16-unit label row at the
// bottom; what is left is theirs.
struct VerticalBudget
{
    float margin = 2.0f;
    bool hasLabels = false;
    juce::Rectangle<float> labelRow;
    float rest = 0.0f;
};

// The label row is taken from the bottom of what the margins leave, so rest ends exactly where the
// row begins. An area 80 high in the large form has 76 between its margins; the labels take 16,
// rest is 60, and the row starts at 62, which is the top margin of 2 plus 60.
VerticalBudget splitHeight (juce::Rectangle<float> area, bool smallForm) noexcept
{
    VerticalBudget b;
    b.margin = smallForm ? 1.0f : 2.0f;
    b.rest = area.getHeight() - 2.0f * b.margin;
    b.hasLabels = ! smallForm && b.rest >= 42.0f;

    if (b.hasLabels)
    {
        b.rest -= 16.0f;
        b.labelRow = { area.getX(), area.getBottom() - b.margin - 16.0f, area.getWidth(), 16.0f };
    }

    return b;
}

// A soft glow over a segment: kind 1 for the centre, 0 for its neighbours.
void drawGlow (juce::Graphics& g, juce::Rectangle<float> r, float intensity, int kind, float spread, float corner)
{
    const auto x = juce::jlimit (0.0f, 1.0f, intensity);

    if (x <= 0.001f)
        return;

    const auto accent = TonlarkPalette::accentColour;
    // Three layers, painted from the outside in: a faint halo reaching past the segment, the
    // tinted segment itself, and a thin white rim. The rim is inset by 0.45 so that its 0.75-wide
    // stroke stays within the segment's edge.
    g.setColour (accent.withAlpha ((kind == 1 ? 0.11f : 0.07f) * x));
    g.fillRoundedRectangle (r.expanded (spread, 0.55f * spread), corner + spread);
    g.setColour (accent.withAlpha ((kind == 1 ? 0.56f : 0.32f) * x));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::white.withAlpha ((kind == 1 ? 0.34f : 0.22f) * x * 0.45f));
    g.drawRoundedRectangle (r.reduced (0.45f), corner, 0.75f);
}
} // namespace

//==============================================================================
NeedleDisplay NeedleDisplay::compute (juce::Rectangle<float> area, float cents, bool valid, bool small)
{
    NeedleDisplay d;
    d.area = area;
    d.valid = valid;
    d.small = small;

    const auto w = area.getWidth(), h = area.getHeight();

    // Leaving here keeps drawn false and segments empty; the code further down takes the first and
    // last segment without checking.
    if (w < 25.0f || h < 11.0f)
        return d;

    const auto budget = splitHeight (area, small);
    const auto m = budget.margin;
    d.hasLabels = budget.hasLabels;

    // Room above and below the segments for the marker, which is taller than they are. In the
    // large form it sticks out by 6 and its outer halo by 5 more, 11 in all, within the 12 kept at
    // the bottom. In the small form it needs 4.5, which the 4 kept here and the margin of 1 cover.
    const auto top = small ? 4.0f : 16.0f;
    const auto bottom = small ? 4.0f : 12.0f;
    const auto hs = budget.rest - top - bottom;

    if (hs < 4.0f)
        return d;

    d.drawn = true;
    // Both counts are odd, so one segment lies exactly in the middle for 0 cents and for the
    // centre glow.
    const auto n = small ? 17 : 23;
    const auto gap = small ? 2.0f : 3.0f;
    // The gaps come off first and the segments share the remainder: a width of 296 in the large
    // form gives (296 - 66) / 23 = 10 per segment.
    const auto sw = (w - gap * static_cast<float> (n - 1)) / static_cast<float> (n);
    const auto segmentTop = area.getY() + m + top;
    d.cornerRadius = small ? 2.5f : 3.5f;

    for (int k = 0; k < n; ++k)
        d.segments.emplace_back (area.getX() + static_cast<float> (k) * (sw + gap), segmentTop, sw, hs);

    const auto a = juce::jmin (std::abs (cents), 50.0f);

    if (valid)
    {
        // Two ramps added together: a wide one that fades from 3 to 8 cents and a narrow one that
        // fades from 1 to 3. Up to 1 cent the glow is 1, at 2 cents 0.775, at 3 cents 0.55, and
        // from 8 cents on it is 0.
        d.glowIntensity = juce::jlimit (0.0f, 1.0f, 0.55f * (1.0f - smoothStep ((a - 3.0f) / 5.0f)) + 0.45f * (1.0f - smoothStep ((a - 1.0f) / 2.0f)));
        d.inTuneWeight = GuidedTuner::getInTuneWeight (cents, true);

        // -50 and +50 cents sit on the centres of the end segments.
        const auto first = d.segments.front().getCentreX();
        const auto last = d.segments.back().getCentreX();
        // With end centres at 5 and 291, +25 cents lies three quarters of the way along: 5 + 286 *
        // 0.75 = 219.5. The clamp holds the marker on an end segment for larger deviations.
        const auto centreX = first + (last - first) * (juce::jlimit (-50.0f, 50.0f, cents) + 50.0f) / 100.0f;
        const auto markerWidth = small ? juce::jmax (sw + 2.5f, 5.5f) : juce::jmax (sw + 5.0f, 8.0f);
        const auto markerHeight = hs + (small ? 5.0f : 12.0f);
        d.hasMarker = true;
        d.marker = juce::Rectangle<float> (markerWidth, markerHeight).withCentre ({ centreX, segmentTop + hs * 0.5f });
    }

    if (d.hasLabels)
    {
        const auto row = budget.labelRow;
        const auto boxWidth = juce::jmax (2.0f * (sw + gap), sw);
        const float centres[] { d.segments.front().getCentreX(), d.segments[(size_t) (n - 1) / 2].getCentreX(), d.segments.back().getCentreX() };

        for (int i = 0; i < 3; ++i)
            d.labelBoxes[i] = row.withWidth (boxWidth).withCentre ({ centres[i], row.getCentreY() });
    }

    return d;
}

void drawTunerNeedleDisplay (juce::Graphics& g, const NeedleDisplay& d, juce::Colour colour, juce::Colour textColour)
{
    if (! d.drawn)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    // At either end of the scale the marker and its halos are wider than the segment below them,
    // so the clip keeps them from painting over the display's surroundings.
    g.reduceClipRegion (d.area.getSmallestIntegerContainer());

    const auto n = static_cast<int> (d.segments.size());
    const auto half = static_cast<float> (n - 1) * 0.5f;

    for (int k = 0; k < n; ++k)
    {
        const auto& s = d.segments[(size_t) k];
        // 0 at the middle segment and 1 at both ends, so the fill darkens outwards, by at most 45
        // % of the way to the second colour.
        const auto distance = std::abs (static_cast<float> (k) - half) / half;
        auto fill = juce::Colour (0xFF272A2D).interpolatedWith (juce::Colour (0xFF181A1D), 0.45f * distance);

        if (! d.valid)
            fill = fill.withMultipliedAlpha (0.46f);

        g.setColour (fill);
        g.fillRoundedRectangle (s, d.cornerRadius);
        g.setColour (juce::Colours::white.withAlpha (0.045f));
        g.drawRoundedRectangle (s.reduced (0.4f), d.cornerRadius, d.small ? 0.55f : 0.8f);
    }

    if (d.valid && d.glowIntensity > 0.001f)
    {
        const auto centre = (n - 1) / 2;
        const auto spread = d.small ? 1.4f : 2.2f;
        // The in-tune weight lifts the centre more than its neighbours (0.35 against 0.18). The
        // sum can pass 1, hence the clamp.
        drawGlow (g, d.segments[(size_t) centre], juce::jlimit (0.0f, 1.0f, d.glowIntensity + 0.35f * d.inTuneWeight), 1, spread, d.cornerRadius);

        for (auto neighbour : { centre - 1, centre + 1 })
            drawGlow (g, d.segments[(size_t) neighbour], juce::jlimit (0.0f, 1.0f, d.glowIntensity + 0.18f * d.inTuneWeight), 0, spread, d.cornerRadius);
    }

    // Painted after the segments and the glow so that it lies on top: two translucent halos, the
    // larger one first, then the solid bar and its rim.
    if (d.hasMarker)
    {
        const auto& bar = d.marker;
        const auto small = d.small;
        g.setColour (colour.withMultipliedAlpha (small ? 0.15f : 0.2f));
        g.fillRoundedRectangle (bar.expanded (small ? 3.0f : 6.0f, small ? 2.0f : 5.0f), small ? 4.0f : 7.0f);
        g.setColour (colour.withMultipliedAlpha (small ? 0.28f : 0.34f));
        g.fillRoundedRectangle (bar.expanded (small ? 1.4f : 2.5f, small ? 1.0f : 2.0f), small ? 3.5f : 5.5f);
        g.setColour (colour);
        g.fillRoundedRectangle (bar, small ? 3.2f : 4.5f);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.drawRoundedRectangle (bar.reduced (0.6f), small ? 3.2f : 4.5f, small ? 0.65f : 0.9f);
    }

    if (d.hasLabels)
    {
        g.setColour (textColour);
        g.setFont (juce::Font (10.0f));
        const char* const labels[] { "-50", "0", "+50" };

        for (int i = 0; i < 3; ++i)
            g.drawText (labels[i], d.labelBoxes[i], juce::Justification::centred, false);
    }
}

//==============================================================================
StrobeDisplay StrobeDisplay::compute (juce::Rectangle<float> area, float cents, float phase, bool valid, bool small)
{
    StrobeDisplay d;
    d.area = area;
    d.valid = valid;

    const auto w = area.getWidth(), h = area.getHeight();

    if (w < 25.0f || h < 11.0f)
        return d;

    // A large area less than 60 high also falls back to the reduced form. At 60 the four rows just
    // fit, each 1.25 high.
    d.reduced = small || h < 60.0f;
    // A switch for the insets below: each has a base that both forms use and a part multiplied by
    // q that only the full form adds.
    const auto q = d.reduced ? 0.0f : 1.0f;
    const auto a = juce::jmin (std::abs (cents), 50.0f);
    d.inTuneWeight = GuidedTuner::getInTuneWeight (cents, valid);

    const auto budget = splitHeight (area, d.reduced);
    const auto m = budget.margin;
    d.hasLabels = budget.hasLabels;

    const auto inset = 4.0f * q + 1.0f;
    const auto band = budget.rest - 2.0f * inset;

    if (band < 9.0f)
    {
        d.hasLabels = false;
        return d;
    }

    d.drawn = true;
    d.panel = { area.getX(), area.getY() + m + inset, w, band };
    d.barArea = d.panel.reduced (3.0f * q + 4.0f, 3.0f * q + 3.0f);

    d.labelRow = budget.labelRow;

    const auto rows = d.reduced ? 2 : 4;
    const auto gap = d.reduced ? 2.0f : 3.0f;
    const auto trackInset = 2.0f * q + 1.0f;
    const auto trackWidth = d.barArea.getWidth() - 4.0f * q - 2.0f;
    const auto rowHeight = (d.barArea.getHeight() - 2.0f * m - static_cast<float> (rows - 1) * gap) / static_cast<float> (rows);

    // The panel stays drawn here, but with no tracks: in the reduced form this happens at heights
    // from 13 to 16, where the panel fits and two rows do not.
    if (rowHeight <= 1.0f)
    {
        d.hasLabels = false;
        return d;
    }

    for (int r = 0; r < rows; ++r)
        d.tracks.emplace_back (d.barArea.getX() + trackInset, d.barArea.getY() + m + static_cast<float> (r) * (rowHeight + gap), trackWidth, rowHeight);

    // Seven and a half bars span a track whatever its width: a full-form area 170 wide leaves a
    // track of 150, so the pitch is 20 and a bar is 8.4 wide.
    d.barPitch = trackWidth / 7.5f;
    d.barWidth = (d.reduced ? 0.34f : 0.42f) * d.barPitch;
    // The phase counts in bar pitches, so a change of 1 moves the pattern on by one whole bar and
    // it looks the same again.
    d.phaseShift = valid ? phase * d.barPitch : 0.0f;
    // Bars brighten as the pitch closes in. At 50 cents or more with no in-tune weight the alpha
    // is 0.16; at 0 cents with a weight of 1 it is 0.16 + 0.13 + 0.18 = 0.47.
    d.barAlpha = valid ? 0.16f + 0.13f * (1.0f - a / 50.0f) + 0.18f * d.inTuneWeight : 0.055f;
    return d;
}

void drawTunerStrobeDisplay (juce::Graphics& g, const StrobeDisplay& d, juce::Colour colour, juce::Colour textColour)
{
    if (! d.drawn)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (d.area.getSmallestIntegerContainer());

    drawInnerPanel (g, d.panel.toNearestInt(), juce::Colour (0xFF0D0F12), juce::Colour (0xFF090A0C), d.reduced ? 6.0f : 10.0f);

    if (d.tracks.empty())
        return;

    {
        // This narrower clip ends with the block; the label row lies below the bars and would be
        // cut away if it still applied.
        juce::Graphics::ScopedSaveState barsClip (g);
        g.reduceClipRegion (d.barArea.getSmallestIntegerContainer());

        if (d.inTuneWeight > 0.001f)
        {
            g.setColour (TonlarkPalette::accentColour.withAlpha (0.12f * d.inTuneWeight));
            g.fillRoundedRectangle (d.barArea, d.reduced ? 3.0f : 5.0f);
        }

        const auto p = d.barPitch;

        for (size_t r = 0; r < d.tracks.size(); ++r)
        {
            const auto& track = d.tracks[r];
            const auto corner = 0.45f * track.getHeight();
            auto trackColour = juce::Colour (0xFF1C1F22);

            if (! d.valid)
                trackColour = trackColour.withMultipliedAlpha (0.52f);

            g.setColour (trackColour);
            g.fillRoundedRectangle (track, corner);

            // Spare bars on both sides keep the track filled for shifts of up to one pitch either
            // way. Each row is offset by another 0.31 pitch, so in the fourth row, shifted right
            // by a full pitch, the first bar still starts 0.07 pitch left of the track (-2 + 1 +
            // 0.93). The step must be above zero for the loop to end; the minimum width checked in
            // compute ensures that.
            for (auto bx = track.getX() - 2.0f * p; bx < track.getRight() + p; bx += p)
            {
                const juce::Rectangle<float> bar (bx + d.phaseShift + static_cast<float> (r) * 0.31f * p, track.getY(), d.barWidth, track.getHeight());
                g.setColour (colour.withAlpha (d.barAlpha));
                g.fillRoundedRectangle (bar, corner);
                g.setColour (juce::Colours::white.withAlpha (0.045f));
                g.drawRoundedRectangle (bar.reduced (0.5f), corner, 0.7f);
            }
        }
    }

    if (d.hasLabels)
    {
        const auto row = d.labelRow;
        g.setColour (textColour);
        g.setFont (juce::Font (9.0f));
        const auto flatWidth = juce::jmin (46.0f, row.getWidth());
        g.drawText ("FLAT", row.withWidth (flatWidth), juce::Justification::centredLeft, false);
        const auto remaining = row.withTrimmedLeft (flatWidth);
        g.drawText ("IN TUNE", juce::Rectangle<float> (72.0f, row.getHeight()).withCentre (remaining.getCentre()), juce::Justification::centred, false);
        // Limited to what the left label leaves, so the two never overlap: a row 80 wide gives
        // this one 34 instead of 46.
        const auto sharpWidth = juce::jmin (46.0f, remaining.getWidth());
        g.drawText ("SHARP", row.withLeft (row.getRight() - sharpWidth), juce::Justification::centredRight, false);
    }
}
