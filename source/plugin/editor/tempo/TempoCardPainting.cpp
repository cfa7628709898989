/*
 * Draws the tempo card from a finished TempoCardModel: the glow over the whole card, the open
 * card's body, or the single line of the collapsed card. The helpers decide nothing about the
 * tempo; they turn the model's rectangles, texts and alphas into fills, strokes and text, and an
 * empty rectangle generally means that the part does not show. Nothing is kept between calls, so
 * the same model gives the same picture. paintBody works from back to front and checks most parts
 * against the clip before calling their helper, so a part that draws outside its own rectangle
 * needs a wider check there.
 */
#include "plugin/editor/tempo/TempoCardPainting.h"

#include "plugin/editor/shared/look/CardPainting.h"
#include "plugin/editor/shared/look/EditorStyle.h"

namespace TempoCardPainting
{
namespace
{
    using namespace TonlarkPalette;
    using Model = TempoCardModel;

    // Green is kept for tracking and amber for busy; any other state falls through to grey, so a
    // new state shows as neutral until it gets a colour here.
    juce::Colour getBadgeColour (Model::StatusColour colour) noexcept
    {
        return colour == Model::StatusColour::tracking ? accentColour
               : colour == Model::StatusColour::busy   ? warningColour
                                                       : neutralColour;
    }

    // Lays three translucent layers over an inset, rounded area of the card, with alpha scaling
    // them all together. Inset and corner follow the scale down to a floor: at scale 1 the inset
    // is 4 and the corner 12 - 2 = 10, while at scale 0.25 the inset stays at 2 and the corner at
    // 6.
    void paintFlashGlow (juce::Graphics& g, juce::Rectangle<int> card, float alpha, float scale)
    {
        const auto inset = juce::jmax (4.0f * scale, 2.0f);
        // Taking at most half of each side keeps the area from turning inside out: a card 6 wide
        // with an inset of 4 gives up 3 on each side and ends at width 0.
        const auto area = card.toFloat().reduced (juce::jmin (inset, card.getWidth() * 0.5f), juce::jmin (inset, card.getHeight() * 0.5f));
        const auto corner = juce::jmax (12.0f * scale - 0.5f * inset, 6.0f);

        juce::Path clip;
        clip.addRoundedRectangle (area, corner);
        // The rounded clip holds only until this function returns. Without the saved state it
        // would also cut the card edges that paintCardSurfaceExtras draws next.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (clip);

        g.setColour (accentColour.withAlpha (0.24f * alpha));
        g.fillRect (area);
        g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (0.18f * alpha), area.getY(),
                                                           accentColour.withAlpha (0.10f * alpha), area.getBottom()));
        g.fillRect (area);
        // The white sheen begins 18 % down the area; above that point the gradient holds its first
        // colour, so the top strip is evenly lit before the fade to the bottom starts.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.045f * alpha), area.getY() + area.getHeight() * 0.18f,
                                                           juce::Colours::transparentBlack, area.getBottom()));
        g.fillRect (area);
    }

    // A soft patch behind the Analyze button while it is shown and on. It starts 5 units left of
    // the button and 4 above it, but its size is fixed at 74 by 30 (68 wide in Mini), so it
    // follows the button's position and not its width.
    void paintAnalyzeHighlight (juce::Graphics& g, const Model& m)
    {
        const auto& analyze = m.get (Model::Control::analyze);

        if (! analyze.shown || ! analyze.on)
            return;

        g.setColour (accentColour.withAlpha (0.10f));
        g.fillRoundedRectangle (juce::Rectangle<int> (analyze.bounds.getX() - 5, analyze.bounds.getY() - 4, m.mini ? 68 : 74, 30).toFloat(), 10.0f);
    }

    void paintDisplayPanel (juce::Graphics& g, const Model& m)
    {
        const auto d = m.display.toFloat();
        drawInnerPanel (g, m.display, panelTopColour, panelBottomColour, 12.0f);

        // One rounded path serves both gradients and the pulse, with the same corner of 12 as the
        // panel beneath, so no tint spills past the panel's corners.
        juce::Path shape;
        shape.addRoundedRectangle (d, 12.0f);
        // Radial: the second point sets the radius as well as the end colour. The glow sits 70
        // units left of the centre, so on a display 300 wide it fades out after about 150 + 70 =
        // 220 units. The second gradient runs the other way, from nothing at the centre to a faint
        // tint at the bottom right corner.
        g.setGradientFill (juce::ColourGradient (accentColour.withAlpha (0.11f), d.getCentreX() - 70.0f, d.getCentreY() - 4.0f,
                                                 accentColour.withAlpha (0.0f), d.getRight(), d.getCentreY(), true));
        g.fillPath (shape);
        g.setGradientFill (juce::ColourGradient (accentColour.withAlpha (0.0f), d.getCentreX(), d.getCentreY(),
                                                 accentColour.withAlpha (0.035f), d.getRight(), d.getBottom(), true));
        g.fillPath (shape);

        // The pulse goes over the gradients but under the texts, bars and icon, which paintBody
        // draws after this panel.
        if (m.tapPulseAlpha > 0.0f)
        {
            g.setColour (accentColour.withAlpha (0.16f * m.tapPulseAlpha));
            g.fillPath (shape);
        }
    }

    void paintConfidenceRing (juce::Graphics& g, juce::Rectangle<int> box, float confidence)
    {
        // The margin of 2 is half the widest stroke below (4.0), so the arc's glow stays inside
        // the box. Limiting it to half the box keeps a tiny ring from getting a negative size.
        const auto r = box.toFloat().reduced (juce::jmin (2.0f, box.getWidth() * 0.5f), juce::jmin (2.0f, box.getHeight() * 0.5f));
        g.setColour (juce::Colours::white.withAlpha (0.055f));
        g.drawEllipse (r, 1.2f);

        // Up to half a percent only the faint full circle is drawn; a rounded cap on an almost
        // empty arc would otherwise show as a dot.
        if (confidence <= 0.005f)
            return;

        juce::Path arc;
        // Angles count clockwise from the top, so the arc starts at the left (minus a quarter
        // turn). A confidence of 0.5 runs from there over the top to the right-hand side, and 1.0
        // closes the circle.
        arc.addCentredArc (r.getCentreX(), r.getCentreY(), r.getWidth() * 0.5f, r.getHeight() * 0.5f, 0.0f,
                           -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::twoPi * confidence - juce::MathConstants<float>::halfPi, true);
        const juce::PathStrokeType thin (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const juce::PathStrokeType wide (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (accentColour.withAlpha (0.5f));
        g.strokePath (arc, thin);
        g.setColour (accentColour.withAlpha (0.12f));
        g.strokePath (arc, wide);
    }

    void paintBpmRow (juce::Graphics& g, const Model& m)
    {
        // Drawn first, so that the ring and the tempo lie on top of it.
        if (m.showsTapHere)
        {
            g.setColour (accentColour.withAlpha (m.mini ? 0.12f : 0.10f));
            g.setFont (juce::Font (m.mini ? 6.5f : 8.0f, juce::Font::bold));
            g.drawText ("TAP HERE", m.tapHereBox, juce::Justification::centred, false);
        }

        if (m.bpmRow.isEmpty())
            return;

        paintConfidenceRing (g, m.ringBox, m.ringConfidence);

        // The text box is sized from the character count, which can fall short
        // of the glyphs: the tempo is drawn on one line from the box's left edge
        // and never cut off. A soft green halo first: the text three times, a
        // unit off to each side and below, then the text itself.
        const juce::Font font (m.bpmFontHeight, juce::Font::bold);
        const auto box = m.bpmTextBox.toFloat();
        // Centres the line on the box by its ascent and descent, since drawSingleLineText takes a
        // baseline and not a box. With the centre at 50, an ascent of 30 and a descent of 8, the
        // baseline is 50 + 11 = 61 and the text spans 31 to 69.
        const auto baseline = box.getCentreY() + (font.getAscent() - font.getDescent()) * 0.5f;
        // A held tempo (the music stopped) is drawn dimmed and without the
        // halo: still readable, plainly not what is heard now.
        g.setFont (font);

        if (! m.tempoHeld)
        {
            g.setColour (accentColour.withAlpha (0.16f));

            for (const auto offset : { juce::Point<float> (-1.0f, 0.0f), juce::Point<float> (1.0f, 0.0f), juce::Point<float> (0.0f, 1.0f) })
                g.drawSingleLineText (m.bpmText, juce::roundToInt (box.getX() + offset.x), juce::roundToInt (baseline + offset.y));
        }

        g.setColour (juce::Colours::white.withAlpha (m.tempoHeld ? 0.5f : 1.0f));
        g.drawSingleLineText (m.bpmText, juce::roundToInt (box.getX()), juce::roundToInt (baseline));
    }

    // Position, size and strength of each bar come ready from the model; a bar sinks because a
    // later model brings other values, not through any animation here.
    void paintBeatMeter (juce::Graphics& g, const Model& m)
    {
        if (! m.showsBeatMeter)
            return;

        for (const auto& bar : m.beatBars)
        {
            g.setColour (accentColour.withAlpha (bar.alpha));
            g.fillRoundedRectangle (bar.bounds, 2.0f);
        }
    }

    // A clipboard: a board outline with its clip on top; "Copied!" below it for
    // a second after a copy.
    void paintCopyIcon (juce::Graphics& g, const Model& m)
    {
        const auto& icon = m.copyIcon;

        if (icon.isEmpty())
            return;

        using Look = Model::CopyLook;
        const auto colour = m.copyLook == Look::copied    ? accentColour.withAlpha (0.95f)
                            : m.copyLook == Look::hovered ? juce::Colours::white.withAlpha (0.88f)
                                                          : juce::Colours::white.withAlpha (0.66f);
        const auto x = static_cast<float> (icon.getX()), y = static_cast<float> (icon.getY());
        // The board sits 7 units in from each side. An icon 30 by 32 gives a board 16 wide, drawn
        // 17 high from 9 below the top; the clip, 8 by 5, is centred on it and begins at 6, so it
        // straddles the board's upper edge. The lower limits of 0 keep a small icon from giving
        // negative sizes.
        const auto boardWidth = static_cast<float> (juce::jmax (icon.getWidth() - 14, 0));
        const auto boardHeight = static_cast<float> (juce::jmax (icon.getHeight() - 12, 0));

        g.setColour (colour);
        g.drawRoundedRectangle (x + 7.0f, y + 9.0f, boardWidth, juce::jmax (boardHeight - 3.0f, 0.0f), 2.0f, 1.2f);
        g.fillRoundedRectangle (x + 7.0f + boardWidth * 0.5f - 4.0f, y + 6.0f, 8.0f, 5.0f, 2.0f);

        if (m.copyLook == Look::copied)
        {
            g.setFont (juce::Font (8.5f, juce::Font::bold));
            g.drawText ("Copied!", m.copiedLabel, juce::Justification::centred, false);
        }
    }

    void paintBadge (juce::Graphics& g, const Model& m)
    {
        // Both are needed: without the text check, an empty status would leave a bare coloured
        // pill.
        if (m.badgeBox.isEmpty() || m.statusText.isEmpty())
            return;

        g.setColour (getBadgeColour (m.statusColour).withAlpha (0.95f));
        g.fillRoundedRectangle (m.badgeBox.toFloat(), 9.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (m.badgeFontHeight, juce::Font::bold));
        g.drawFittedText (m.statusText, m.badgeBox, juce::Justification::centred, 1);
    }

    // The tempo of the last minute (or of the last taps): a soft area under the
    // line, a short trail to the left as if it were moving, and the line itself
    // with a glow. Then the tempo-change markers on their time axis.
    void paintHistory (juce::Graphics& g, const Model& m)
    {
        const auto area = m.historyRow.toFloat();

        // A line needs two points. With fewer, only the line and its area are left out; the
        // markers below are still drawn.
        if (m.sparkline.size() >= 2)
        {
            juce::Path line;
            line.startNewSubPath (m.sparkline.front());

            for (size_t i = 1; i < m.sparkline.size(); ++i)
                line.lineTo (m.sparkline[i]);

            // The area is the line itself, taken down to the row's bottom at both ends and closed;
            // the copy leaves the line open for the strokes.
            auto fill = line;
            fill.lineTo (m.sparkline.back().x, area.getBottom());
            fill.lineTo (m.sparkline.front().x, area.getBottom());
            fill.closeSubPath();
            g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (0.12f), area.getY(), accentColour.withAlpha (0.0f), area.getBottom()));
            g.fillPath (fill);

            const auto stroke = [&g, &line] (float width, float alpha, float shift)
            {
                g.setColour (accentColour.withAlpha (alpha));
                g.strokePath (line, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::butt),
                              juce::AffineTransform::translation (-shift, 0.0f));
            };

            // The trail goes from far and faint to near and stronger: the first pass is shifted 10
            // units left at alpha 0.018, the fifth 2 units at 0.09.
            for (int i = 0; i < 5; ++i)
                stroke (2.4f, 0.018f * static_cast<float> (i + 1), 10.0f - 2.0f * static_cast<float> (i));

            // Wide and faint first, narrow and strong last, so the sharp line ends up on top of
            // its own glow.
            stroke (11.0f, 0.055f, 0.0f);
            stroke (5.0f, 0.11f, 0.0f);
            stroke (1.6f, 0.42f, 0.0f);
        }

        g.setColour (accentColour.withAlpha (0.42f));

        for (const auto x : m.markerXs)
        {
            // A stem through the row with a dot of 5 units on top; the dot starts 2.5 left of x so
            // that both share the same centre.
            g.drawLine (x, area.getY() + 2.0f, x, area.getBottom() - 1.0f, 1.2f);
            g.fillEllipse (x - 2.5f, area.getY(), 5.0f, 5.0f);
        }
    }

    void paintChangeMessage (juce::Graphics& g, const Model& m)
    {
        const auto pill = m.changeMessagePill.toFloat();
        g.setColour (juce::Colours::black.withAlpha (0.62f));
        g.fillRoundedRectangle (pill, 7.0f);
        g.setColour (accentColour.withAlpha (0.24f));
        // Only the fill takes its width from the pill. The outline (225) and the text (212) have
        // fixed widths, which suit a pill 226 wide: half a unit free on each side of the outline,
        // 7 on each side of the text. A change of the pill's width has to reach both numbers.
        g.drawRoundedRectangle (pill.getX() + 0.5f, pill.getY() + 0.5f, 225.0f, juce::jmax (pill.getHeight() - 1.0f, 0.0f), 7.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.88f));
        g.setFont (juce::Font (9.5f, juce::Font::plain));
        g.drawFittedText (m.changeMessage, { m.changeMessagePill.getX() + 7, m.changeMessagePill.getY(), 212, m.changeMessagePill.getHeight() },
                          juce::Justification::centred, 1);
    }

    void paintChoice (juce::Graphics& g, const Model::Choice& c)
    {
        if (c.bounds.isEmpty())
            return;

        const auto r = c.bounds.toFloat();
        g.setColour (c.selected ? accentColour.withAlpha (0.18f) : juce::Colours::white.withAlpha (0.06f));
        g.fillRoundedRectangle (r, 7.0f);
        g.setColour (c.selected ? accentColour.withAlpha (0.62f) : juce::Colours::white.withAlpha (0.12f));
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, juce::jmax (r.getHeight() - 1.0f, 0.0f), 7.0f, 1.0f);

        // The label gets its room first, then the gap, then the value. At a width of 120, inner is
        // 96: label 44, gap 7, value 45, ending 12 before the right edge. At 60, inner is 36 and
        // the label takes it all, leaving gap and value at 0 but never below.
        const auto inner = juce::jmax (c.bounds.getWidth() - 24, 0);
        const auto labelWidth = juce::jmin (inner, 44);
        const auto gap = juce::jmin (inner - labelWidth, 7);
        const auto y = c.bounds.getY() + 4, h = juce::jmax (c.bounds.getHeight() - 8, 0);

        g.setColour (c.selected ? accentColour.withAlpha (0.88f) : mutedTextColour.withAlpha (0.78f));
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        g.drawFittedText (c.label, { c.bounds.getX() + 12, y, labelWidth, h }, juce::Justification::centredLeft, 1);

        g.setColour (c.selected ? accentColour : juce::Colours::white.withAlpha (0.78f));
        g.setFont (juce::Font (25.0f, juce::Font::bold));
        g.drawFittedText (c.value, { c.bounds.getX() + 12 + labelWidth + gap, y, inner - labelWidth - gap, h }, juce::Justification::centredRight, 1);
    }

    void paintSettingsPanel (juce::Graphics& g, const Model& m)
    {
        const auto& s = m.settingsPanel;
        drawInnerPanel (g, s, panelTopColour, panelBottomColour, 9.0f);
        g.setColour (juce::Colours::white.withAlpha (0.055f));
        g.drawLine (static_cast<float> (s.getX() + 10), static_cast<float> (s.getY() + 1), static_cast<float> (s.getRight() - 10),
                    static_cast<float> (s.getY() + 1), 1.0f);

        // Matched to settingsRows by index, so the order here must be the model's row order, and
        // the loop needs a label for every row.
        static const char* const labels[] { "LOW CUT", "HIGH CUT", "PITCH SHIFT" };
        g.setColour (mutedTextColour.withAlpha (0.78f));
        g.setFont (juce::Font (8.0f, juce::Font::plain));

        for (size_t r = 0; r < m.settingsRows.size(); ++r)
        {
            const auto& row = m.settingsRows[r];
            // The label keeps to the first 76 units of the row; the rest is left free for the
            // row's controls.
            g.drawFittedText (labels[r], row.withWidth (juce::jmin (row.getWidth(), 76)), juce::Justification::centredLeft, 1);
        }

        if (! m.tempoRangeLabel.isEmpty())
            g.drawFittedText ("TEMPO RANGE", m.tempoRangeLabel, juce::Justification::centredLeft, 1);
    }

    void paintStatisticBox (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& label, const juce::String& value)
    {
        if (box.isEmpty())
            return;

        drawInnerPanel (g, box, panelTopColour, panelBottomColour, 9.0f);

        // Sizes are taken from the top down and stop at 0. A box 50 high has its label from 5 to
        // 16, a gap of 3 and the value from 19 to the bottom; in a box only 12 high the label
        // shrinks to 2 units and the value still gets the last 2.
        const juce::Rectangle<int> labelBox (box.getX() + 9, box.getY() + 5, juce::jmax (box.getWidth() - 18, 0),
                                             juce::jmin (juce::jmax (box.getHeight() - 10, 0), 11));
        g.setColour (mutedTextColour);
        g.setFont (juce::Font (9.0f, juce::Font::plain));
        g.drawText (label, labelBox, juce::Justification::centredLeft, false);

        const auto valueTop = labelBox.getBottom() + juce::jmin (3, juce::jmax (box.getBottom() - labelBox.getBottom(), 0));
        const juce::Rectangle<int> valueBox (labelBox.getX(), valueTop, labelBox.getWidth(), juce::jmax (box.getBottom() - valueTop, 0));
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (15.5f, juce::Font::bold));
        g.drawFittedText (value, valueBox, juce::Justification::centredLeft, 1);
    }

    void paintNoteCell (juce::Graphics& g, const Model::NoteCell& cell)
    {
        if (cell.bounds.isEmpty())
            return;

        drawInnerPanel (g, cell.bounds, panelTopColour, panelBottomColour, 7.0f);

        const auto inner = juce::jmax (cell.bounds.getWidth() - 10, 0);
        const juce::Font valueFont (8.5f, juce::Font::bold);
        const juce::Font nameFont (8.0f, juce::Font::plain);

        // The value column is as wide as the value needs (at least 30), but
        // leaves the name at least half the cell.
        const auto measured = valueFont.getStringWidthFloat (cell.value);
        const auto half = juce::jmax (inner / 2, 30);
        // With a cell 90 wide, inner is 80 and half is 40: a value measuring 35.2 gets 36 + 2 = 38
        // and leaves the name 39 after the gap; one measuring 50 is held to 40. The limit of 28
        // joins the two cases without a jump, as 28 + 2 is 30. The outer limit to inner keeps the
        // name's width from going negative in very narrow cells, where the minimum of 30 outweighs
        // the half.
        const auto valueWidth = juce::jmin (measured < 28.0f ? 30 : juce::jmin (static_cast<int> (std::ceil (measured)) + 2, half), inner);
        const auto nameWidth = inner - valueWidth - juce::jmin (inner - valueWidth, 3);
        const auto y = cell.bounds.getY() + 2, h = juce::jmax (cell.bounds.getHeight() - 4, 0);
        const auto fullNameFits = nameFont.getStringWidthFloat (cell.name) <= static_cast<float> (nameWidth);

        g.setColour (mutedTextColour.withAlpha (0.92f));
        g.setFont (nameFont);
        g.drawFittedText (fullNameFits ? cell.name : cell.shortName, { cell.bounds.getX() + 5, y, nameWidth, h }, juce::Justification::centredLeft, 1);

        g.setColour (juce::Colours::white.withAlpha (0.96f));
        g.setFont (valueFont);
        g.drawFittedText (cell.value, { cell.bounds.getX() + 5 + inner - valueWidth, y, valueWidth, h }, juce::Justification::centredRight, 1);
    }
} // namespace

// Does nothing without a flash. The window scale only shapes the glow's inset and corner.
void paintCardSurfaceExtras (juce::Graphics& g, const TempoCardModel& m, float windowScale)
{
    // The card's edges are part of its cached surface; over a glow they are
    // drawn once more, so they stay crisp.
    if (m.flashAlpha > 0.0f)
    {
        paintFlashGlow (g, m.panel, m.flashAlpha, windowScale);
        drawPremiumCardEdges (g, m.panel);
    }
}

// An empty display stops everything, including the boxes and note cells below it. The order of the
// calls is the stacking order: the panel covers what was there, the history lies behind the tempo,
// and the change message comes last within the display.
void paintBody (juce::Graphics& g, const TempoCardModel& m)
{
    if (m.display.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (m.contentOpacity);

    // Most repaints cover a small part of the body (the bars, the tempo):
    // what lies outside is not even laid out.
    const auto clip = g.getClipBounds();
    // An empty area never needs painting, which is how parts the layout leaves out are skipped.
    // The clip is taken as its bounding box, so two separate dirty spots also bring in what lies
    // between them.
    const auto needs = [&clip] (juce::Rectangle<int> area)
    { return ! area.isEmpty() && clip.intersects (area); };

    paintAnalyzeHighlight (g, m);

    if (needs (m.display))
    {
        paintDisplayPanel (g, m);

        // The history reaches beyond its row: the trail goes 10 units left plus half its stroke
        // (1.2), and the widest glow 5.5 up and down. The margins of 12 and 6 cover both, so a
        // repaint beside the row does not cut them off.
        if (needs (m.historyRow.expanded (12, 6)))
            paintHistory (g, m);

        if (m.showsHint && needs (m.hintRow))
        {
            g.setColour (mutedTextColour.withAlpha (0.78f));
            g.setFont (juce::Font (7.5f, juce::Font::plain));
            g.drawText ("TAP OR ANALYZE", m.hintRow, juce::Justification::centred, false);
        }

        // Tested over the display's whole width because the tempo may run past its text box. The
        // negative trim adds one unit at the bottom, for the halo drawn one unit below the text.
        if (needs (m.bpmRow.withX (m.display.getX()).withWidth (m.display.getWidth()).withTrimmedBottom (-1)))
            paintBpmRow (g, m);

        if (needs (m.getBeatMeterArea()))
            paintBeatMeter (g, m);

        // One test for the pair; paintChoice itself skips a choice with empty bounds.
        if (needs (m.choiceRow))
        {
            paintChoice (g, m.halfChoice);
            paintChoice (g, m.doubleChoice);
        }

        // Icon and label are drawn by one call, so a repaint that touches only the label must lead
        // there too.
        if (needs (m.copyIcon.getUnion (m.copiedLabel)))
            paintCopyIcon (g, m);

        if (needs (m.badgeBox))
            paintBadge (g, m);

        if (needs (m.changeMessagePill))
            paintChangeMessage (g, m);
    }

    if (needs (m.settingsPanel))
        paintSettingsPanel (g, m);

    if (needs (m.countBox))
        paintStatisticBox (g, m.countBox, m.countLabel, m.countText);

    if (needs (m.secondBox))
        paintStatisticBox (g, m.secondBox, m.secondLabel, m.secondText);

    for (const auto& cell : m.noteCells)
        if (needs (cell.bounds))
            paintNoteCell (g, cell);
}

// The summary is green only for a tempo that is current; with none, or with one held from music
// that stopped, it takes the muted text colour.
void paintCollapsedSummary (juce::Graphics& g, const TempoCardModel& m)
{
    drawCollapsedSummary (g, m.panel, m.summaryText, m.hasDisplayedTempo && ! m.tempoHeld ? accentColour : mutedTextColour);
}
} // namespace TempoCardPainting
