/*
 * Turns a handful of view settings into sizes and rectangles. The heights of the shown cards add
 * up to a design height, which is scaled by the UI percentage, limited, and shrunk if the screen
 * is too small, to give the window size. In the other direction, a window size gives the mapping
 * that fits the design into it. Nothing is cached, so a changed setting shows in the next answer.
 * The height sum and the card positions walk the same section order with the same height function,
 * which keeps them in agreement.
 */
#include "plugin/editor/shared/layout/EditorLayout.h"

#include <cmath>

namespace
{
constexpr int uiScalePresets[] { 75, 100, 125, 150, 175, 200 };

// Design units above the first card (the header band) plus the space below the last.
constexpr int designChrome = TonlarkEditorLayout::headerBandHeight + TonlarkEditorLayout::spaceBelowCards - TonlarkEditorLayout::cardGap;

// Base design heights of a view family that is not on screen, used to size
// the window before that family has laid out its cards.
constexpr int inactiveMiniBaseHeight = 316;
constexpr int inactiveCompactBaseHeight = 420;
constexpr int inactiveDefaultBaseHeight = 576;

constexpr TonlarkEditorLayout::SectionId sectionOrder[] { TonlarkEditorLayout::SectionId::inputHost,
                                                          TonlarkEditorLayout::SectionId::pitch,
                                                          TonlarkEditorLayout::SectionId::tempo };

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int roundHalfAwayFromZero (float value) noexcept
{
    return static_cast<int> (std::round (value));
}

// Follows the floating-point rounding mode, which by default sends halves to the even neighbour:
// 946.5 becomes 946, where the function above would give 947.
int roundHalfToEven (double value) noexcept
{
    return static_cast<int> (std::nearbyint (value));
}
} // namespace

//==============================================================================
juce::AffineTransform TonlarkEditorLayout::DesignMapping::getTransform() const noexcept
{
    // Scaling comes first, so the offsets are in window pixels, as toLocal also takes them.
    return juce::AffineTransform::scale (scale).translated (offsetX, offsetY);
}

// Position and size are rounded separately, so a size does not change with its position, but the
// far edge can land a pixel off. At scale 1.5 with no offset, a one-unit box at 1 starts at 2 and
// is 2 wide, ending at 4 rather than 3.
juce::Rectangle<int> TonlarkEditorLayout::DesignMapping::toLocal (juce::Rectangle<int> design) const noexcept
{
    return { roundHalfAwayFromZero (static_cast<float> (design.getX()) * scale + offsetX),
             roundHalfAwayFromZero (static_cast<float> (design.getY()) * scale + offsetY),
             roundHalfAwayFromZero (static_cast<float> (design.getWidth()) * scale),
             roundHalfAwayFromZero (static_cast<float> (design.getHeight()) * scale) };
}

// Inverse of toLocal for a point, up to rounding. It divides by the scale, which must not be zero;
// getDesignMapping keeps to that by leaving the scale at 1 for an empty window.
juce::Point<int> TonlarkEditorLayout::DesignMapping::toDesign (juce::Point<int> local) const noexcept
{
    return { roundHalfAwayFromZero ((static_cast<float> (local.x) - offsetX) / scale),
             roundHalfAwayFromZero ((static_cast<float> (local.y) - offsetY) / scale) };
}

//==============================================================================
bool TonlarkEditorLayout::isUiScalePreset (int percent) noexcept
{
    for (auto preset : uiScalePresets)
        if (preset == percent)
            return true;

    return false;
}

const int* TonlarkEditorLayout::getUiScalePresets (int& count) noexcept
{
    count = static_cast<int> (std::size (uiScalePresets));
    return uiScalePresets;
}

int TonlarkEditorLayout::getRestoredSectionExpansionMask (int storedMask) noexcept
{
    // A value below 8 has no bit 3 and is read as a current mask. Above that, bit 3 alone decides
    // the tempo card and bit 2 is ignored: 13 (binary 1101) keeps input/host, drops bit 2 and sets
    // tempo, giving 5.
    if (storedMask < 8)
        return storedMask & 7;

    if ((storedMask & 8) != 0)
        return (storedMask & 3) | 4;

    return storedMask & 3;
}

TonlarkEditorLayout::ContentSize TonlarkEditorLayout::getMinimumContentSize (bool mini, bool compact) noexcept
{
    if (mini)
        return { 270, 237 };

    return { 450, compact ? 350 : 432 };
}

//==============================================================================
TonlarkEditorLayout::EditorView TonlarkEditorLayout::getCurrentEditorView() const noexcept
{
    if (isMiniLayout())
        return EditorView::mini;

    return compactModeEnabled ? EditorView::compact : EditorView::defaultView;
}

int TonlarkEditorLayout::getExpandedCardHeight (SectionId id) const noexcept
{
    const auto view = getCurrentEditorView();
    // Column of the height tables below: default first, then compact, then mini.
    const auto column = view == EditorView::mini ? 2 : (view == EditorView::compact ? 1 : 0);

    static constexpr int inputHostWithoutMeter[] { 43, 43, 31 };
    static constexpr int inputHostWithMeter[] { 64, 46, 43 };
    static constexpr int pitch[] { 188, 104, 82 };
    static constexpr int tempo[] { 293, 158, 104 };

    switch (id)
    {
        case SectionId::inputHost:
            return correlationMeterVisible ? inputHostWithMeter[column] : inputHostWithoutMeter[column];
        case SectionId::pitch:
            return pitch[column];
        case SectionId::tempo:
            return tempo[column];
    }

    return 0;
}

// A hidden section takes no height at all, while a collapsed one keeps the same 34 units in every
// view.
int TonlarkEditorLayout::getShownCardHeight (SectionId id) const noexcept
{
    if (! isSectionShownInDisplayMode (id))
        return 0;

    return isSectionExpanded (id) ? getExpandedCardHeight (id) : collapsedCardHeight;
}

int TonlarkEditorLayout::getCurrentInputHostCardHeight() const noexcept { return getShownCardHeight (SectionId::inputHost); }
int TonlarkEditorLayout::getCurrentPitchCardHeight() const noexcept { return getShownCardHeight (SectionId::pitch); }
int TonlarkEditorLayout::getCurrentTempoCardHeight() const noexcept { return getShownCardHeight (SectionId::tempo); }

int TonlarkEditorLayout::getCurrentDesignHeight() const noexcept
{
    // The starting value already has one gap taken off, which makes up for the gap added after the
    // last card. It is 48 + 22 - 8 = 62; the default view with all cards expanded and the meter on
    // adds 72, 196 and 301, giving 631.
    auto height = designChrome;

    for (auto id : sectionOrder)
        if (isSectionShownInDisplayMode (id))
            height += getShownCardHeight (id) + cardGap;

    return height;
}

// Only the family on screen is measured from its cards. The other one gets a fixed estimate that
// ignores collapsed cards, the focus mode and the meter.
int TonlarkEditorLayout::getModeBaseDesignHeightForSizing (bool mini) const noexcept
{
    if (mini == isMiniLayout())
        return getCurrentDesignHeight();

    if (mini)
        return inactiveMiniBaseHeight;

    return compactModeEnabled ? inactiveCompactBaseHeight : inactiveDefaultBaseHeight;
}

int TonlarkEditorLayout::getUiScaleForMode (bool mini) const noexcept
{
    // Slot 1 belongs to mini; default and compact share slot 0. A stored 110 is no preset and
    // reads as 100.
    const auto stored = uiScalePercent[mini ? 1 : 0];
    return isUiScalePreset (stored) ? stored : defaultUiScalePercent;
}

TonlarkEditorLayout::ContentSize TonlarkEditorLayout::getUnfittedContentSize (bool mini, int percent) const noexcept
{
    const auto factor = (isUiScalePreset (percent) ? percent : defaultUiScalePercent) / 100.0;
    const auto baseWidth = mini ? miniDesignWidth : regularDesignWidth;
    const auto baseHeight = getModeBaseDesignHeightForSizing (mini) * factor;
    const auto minimum = getMinimumContentSize (mini, compactModeEnabled);

    // The minimum height holds only as far as the cards need it: collapsed
    // cards take the window with them instead of leaving empty bands.
    const auto lowest = juce::jmin (minimum.height, static_cast<int> (std::ceil (baseHeight)));
    // The lower limit is rounded up so that a short window does not lose a fraction of a card.
    // Mini with all cards expanded and the meter off is 303 units high; at 75 % that is 227.25,
    // which rounds to 227 but is lifted to 228.
    return { juce::jlimit (minimum.width, maximumContentWidth, roundHalfToEven (baseWidth * factor)),
             juce::jlimit (lowest, maximumContentHeight, roundHalfToEven (baseHeight)) };
}

TonlarkEditorLayout::ContentSize TonlarkEditorLayout::getScaledEditorContentSize (bool mini) const noexcept
{
    const auto size = getUnfittedContentSize (mini, getUiScaleForMode (mini));

    // A zero width or height means the screen is unknown, so the size is left as it is.
    if (screenRoom.width <= 0 || screenRoom.height <= 0 || (size.width <= screenRoom.width && size.height <= screenRoom.height))
        return size;

    // Too large for the screen: the same design, shrunk to fit (the design
    // is fitted into the window at one scale, so nothing is cut off).
    const auto k = juce::jmin (static_cast<double> (screenRoom.width) / size.width, static_cast<double> (screenRoom.height) / size.height);
    // The small addition keeps a product that should be whole, but comes out a hair below, from
    // losing a pixel to the floor. A 900 by 946 window with room for 1600 by 800 gets k = 800 /
    // 946 and becomes 761 by 800. The result is never below 1.
    const auto shrink = [k] (int length)
    { return juce::jmax (1, static_cast<int> (std::floor (length * k + 1.0e-6))); };
    return { shrink (size.width), shrink (size.height) };
}

bool TonlarkEditorLayout::doesUiScaleFitScreen (int percent) const noexcept
{
    if (screenRoom.width <= 0 || screenRoom.height <= 0)
        return true;

    // Tested on the unfitted size, because the fitted one has already been shrunk to the screen
    // and would pass at every scale.
    const auto size = getUnfittedContentSize (isMiniLayout(), percent);
    return size.width <= screenRoom.width && size.height <= screenRoom.height;
}

TonlarkEditorLayout::ContentSize TonlarkEditorLayout::getCurrentMinimumContentSize() const noexcept
{
    const auto minimum = getMinimumContentSize (isMiniLayout(), compactModeEnabled);
    const auto current = getCurrentContentSize();
    // The minimum must not exceed the size the window has now, also when that was shrunk to the
    // screen. With only a collapsed pitch card at 100 %, the content is 600 by 104, so the default
    // view's 450 by 432 becomes 450 by 104.
    return { juce::jmin (minimum.width, current.width), juce::jmin (minimum.height, current.height) };
}

juce::Rectangle<int> TonlarkEditorLayout::keepOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> screenArea) noexcept
{
    if (screenArea.isEmpty())
        return window;

    auto x = window.getX(), y = window.getY();
    // The right edge is applied first and the left edge last, so the left wins when the window is
    // wider than the area. In an area from 0 to 1000, a 300 wide window at 900 moves to 700, and a
    // 1200 wide one goes to 0.
    x = juce::jmax (screenArea.getX(), juce::jmin (x, screenArea.getRight() - window.getWidth()));
    y = juce::jmax (screenArea.getY(), juce::jmin (y, screenArea.getBottom() - window.getHeight()));
    return window.withPosition (x, y);
}

TonlarkEditorLayout::DesignMapping TonlarkEditorLayout::getDesignMapping (int localWidth, int localHeight) const noexcept
{
    const auto designWidth = static_cast<float> (getCurrentDesignWidth());
    const auto designHeight = static_cast<float> (getCurrentDesignHeight());

    DesignMapping mapping;

    if (localWidth <= 0 || localHeight <= 0)
        return mapping;

    // The tighter direction sets the scale and the other gets equal margins. A 600 by 631 design
    // in a 1200 by 631 window has scale 1, offsetX 300 and offsetY 0.
    mapping.scale = juce::jmin (static_cast<float> (localWidth) / designWidth, static_cast<float> (localHeight) / designHeight);
    mapping.offsetX = (static_cast<float> (localWidth) - designWidth * mapping.scale) * 0.5f;
    mapping.offsetY = (static_cast<float> (localHeight) - designHeight * mapping.scale) * 0.5f;
    return mapping;
}

//==============================================================================
bool TonlarkEditorLayout::isSectionShownInDisplayMode (SectionId id) const noexcept
{
    switch (displayMode)
    {
        case EditorDisplayMode::full:
            return true;
        case EditorDisplayMode::tuner:
            return id == SectionId::pitch;
        case EditorDisplayMode::tempo:
            return id == SectionId::tempo;
    }

    return true;
}

void TonlarkEditorLayout::setSectionExpandedBit (SectionId id, bool expanded) noexcept
{
    if (expanded)
        sectionExpansionMask |= getSectionBit (id);
    else
        sectionExpansionMask &= ~getSectionBit (id);

    // Drops anything above the three section bits, so a stray bit in the field does not survive a
    // change.
    sectionExpansionMask &= 7;
}

// Walks the shown cards from the top until it reaches the requested one; a hidden section gets an
// empty rectangle. In the default view with everything expanded and the meter on, input/host
// starts at 48, pitch at 48 + 64 + 8 = 120 and tempo at 120 + 188 + 8 = 316.
juce::Rectangle<int> TonlarkEditorLayout::getSectionPanelBounds (SectionId id) const noexcept
{
    if (! isSectionShownInDisplayMode (id))
        return {};

    const auto cardWidth = getCurrentDesignWidth() - 2 * cardX;
    // What is left for the cards and one gap after each. Heights and gaps are capped by it, so no
    // card reaches past the design height.
    auto remaining = getCurrentDesignHeight() - designChrome;
    auto y = headerBandHeight;

    for (auto section : sectionOrder)
    {
        if (! isSectionShownInDisplayMode (section))
            continue;

        const auto cardHeight = juce::jmin (remaining, getShownCardHeight (section));

        if (section == id)
            return { cardX, y, cardWidth, cardHeight };

        remaining -= cardHeight;
        const auto gap = juce::jmin (remaining, cardGap);
        remaining -= gap;
        y += cardHeight + gap;
    }

    return {};
}

juce::Rectangle<int> TonlarkEditorLayout::getSectionHeaderBounds (SectionId id) const noexcept
{
    const auto card = getSectionPanelBounds (id);

    if (card.isEmpty())
        return {};

    const auto x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();
    auto headerWidth = w - 20;

    if (headerWidth < 1)
        headerWidth = 0;

    // Each header has its own inset and height limit, and shrinks with a low card. A collapsed
    // tempo card of 34 leaves 34 - 10 = 24 instead of 28, a collapsed pitch card 14 instead of 20.
    switch (id)
    {
        case SectionId::tempo:
            return { x + 10, y + 5, headerWidth, juce::jmin (juce::jmax (h - 10, 0), 28) };
        case SectionId::pitch:
            return { x + 10, y + 10, headerWidth, juce::jmin (juce::jmax (h - 20, 0), 20) };
        case SectionId::inputHost:
            if (isMiniLayout())
                return { x + 10, y + 5, headerWidth, juce::jmin (juce::jmax (h - 10, 0), 10) };

            return { x + 10, y + 6, headerWidth, juce::jmin (juce::jmax (h - 12, 0), 14) };
    }

    return {};
}

juce::Rectangle<int> TonlarkEditorLayout::getSectionEnableToggleBounds (SectionId id) const noexcept
{
    if (id == SectionId::inputHost)
        return getCorrelationMeterToggleBounds();

    const auto header = getSectionHeaderBounds (id);

    if (header.getWidth() <= 0 || header.getHeight() == 0)
        return {};

    constexpr int toggleWidth = 34, toggleHeight = 14;
    // The first 16 units stay free for the chevron. If less than a full pill fits after them, the
    // pill keeps its size and is centred on the room that is left.
    const auto a = juce::jmin (16, header.getWidth());
    const auto b = juce::jmin (header.getWidth() - a, toggleWidth);

    return { header.getX() + a - (toggleWidth - b) / 2,
             header.getY() + (header.getHeight() - toggleHeight) / 2,
             toggleWidth,
             toggleHeight };
}

// A row with a width but no height means the card is open and the meter is off; the toggle relies
// on that difference. In the default view the meter's card height of 64 leaves 51 units, of which
// 26 and 4 lie above a row 13 high at y 85. Without the meter, 43 leaves 30, all used up above the
// row.
juce::Rectangle<int> TonlarkEditorLayout::getCorrelationMeterRowBounds() const noexcept
{
    if (displayMode != EditorDisplayMode::full || ! isSectionExpanded (SectionId::inputHost))
        return {};

    const auto available = juce::jmin (getCurrentDesignHeight() - designChrome, getExpandedCardHeight (SectionId::inputHost));

    if (isMiniLayout())
    {
        const auto v = juce::jmax (0, available - 3 - 10 - 15);
        const auto d = juce::jmin (v, 4);
        return { 38, 56 + d + 15, 298, juce::jmin (v - d, 8) };
    }

    const auto v = juce::jmax (0, available - 1 - 12);
    const auto e = juce::jmin (v, 26);
    const auto f = juce::jmin (v - e, 4);
    return { 38, 55 + e + f, 538, juce::jmin (v - e - f, 13) };
}

juce::Rectangle<int> TonlarkEditorLayout::getCorrelationMeterToggleBounds() const noexcept
{
    const auto row = getCorrelationMeterRowBounds();
    const auto side = isMiniLayout() ? 7 : 8;

    // No width means the input/host card is collapsed or another focus mode is on, so there is no
    // light to click.
    if (row.getWidth() <= 0)
        return {};

    if (row.getHeight() > 0)
        return { row.getX(), row.getY() + row.getHeight() / 2 - side / 2, side, side };

    // With the meter switched off the light stays in the card's lower left
    // corner so it can switch the meter back on.
    const auto card = getSectionPanelBounds (SectionId::inputHost);
    return { row.getX(), card.getBottom() - 3 - side, side, side };
}

juce::Rectangle<int> TonlarkEditorLayout::getOptionsButtonBounds() const noexcept
{
    // Both right edges, 346 and 586, lie 14 units inside the design width, in line with the cards.
    return isMiniLayout() ? juce::Rectangle<int> { 292, 20, 54, 22 } : juce::Rectangle<int> { 516, 20, 70, 22 };
}
