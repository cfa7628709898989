#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor draws and hit-tests in a fixed design coordinate system whose
// size depends only on the view and focus mode. This class holds the few
// settings that shape that space and answers every geometry question about
// it, so the layout can be checked without a window.
class TonlarkEditorLayout
{
public:
    enum class SectionId : int32_t
    {
        inputHost = 0,
        pitch = 1,
        tempo = 2
    };

    enum class EditorView : int32_t
    {
        defaultView = 0,
        compact = 1,
        mini = 2
    };

    enum class EditorDisplayMode : int32_t
    {
        full = 0,
        tuner = 1,
        tempo = 2
    };

    struct ContentSize
    {
        int width = 0;
        int height = 0;

        bool operator== (const ContentSize& other) const noexcept { return width == other.width && height == other.height; }
        bool operator!= (const ContentSize& other) const noexcept { return ! operator== (other); }
    };

    // How the design is fitted into a window: one uniform scale, centred.
    struct DesignMapping
    {
        float scale = 1.0f;
        float offsetX = 0.0f;
        float offsetY = 0.0f;

        juce::AffineTransform getTransform() const noexcept;
        juce::Rectangle<int> toLocal (juce::Rectangle<int> design) const noexcept;
        juce::Point<int> toDesign (juce::Point<int> local) const noexcept;
    };

    static constexpr int regularDesignWidth = 600;
    static constexpr int miniDesignWidth = 360;
    static constexpr int cardX = 14;
    static constexpr int headerBandHeight = 48;
    static constexpr int cardGap = 8;
    static constexpr int spaceBelowCards = 22;
    static constexpr int collapsedCardHeight = 34;
    static constexpr int maximumContentWidth = 1200;
    static constexpr int maximumContentHeight = 1500;
    static constexpr int defaultUiScalePercent = 100;
    static constexpr int initialSectionExpansionMask = 7;

    static bool isUiScalePreset (int percent) noexcept;
    static const int* getUiScalePresets (int& count) noexcept;
    static int getSectionBit (SectionId id) noexcept { return 1 << static_cast<int> (id); }

    // A stored mask may come from an older layout that kept a fourth section in
    // bit 3; that bit now belongs to the tempo card.
    static int getRestoredSectionExpansionMask (int storedMask) noexcept;

    static int clampDisplayMode (int mode) noexcept { return juce::jlimit (0, 2, mode); }
    static ContentSize getMinimumContentSize (bool mini, bool compact) noexcept;

    // Where a window of the given bounds goes so that it stays on the screen
    // area it is on: moved up and left as far as it sticks out, but never past
    // the area's top left (the title bar and the Options button stay reachable).
    static juce::Rectangle<int> keepOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> screenArea) noexcept;

    //==============================================================================
    // The settings that shape the design space.
    int miniLayout = 0;
    bool compactModeEnabled = false;
    EditorDisplayMode displayMode = EditorDisplayMode::full;
    bool correlationMeterVisible = true;
    int sectionExpansionMask = initialSectionExpansionMask;
    int uiScalePercent[2] { defaultUiScalePercent, defaultUiScalePercent };

    // The largest content the screen the window is on can show (its usable
    // area less the window's frame); empty while unknown. A content size
    // larger than this is shrunk to fit, so the whole window stays on screen.
    ContentSize screenRoom;

    //==============================================================================
    bool isMiniLayout() const noexcept { return miniLayout == 1; }
    bool isCompactView() const noexcept { return ! isMiniLayout() && compactModeEnabled; }
    bool isRegularView() const noexcept { return ! isMiniLayout() && ! compactModeEnabled; }
    EditorView getCurrentEditorView() const noexcept;

    int getCurrentDesignWidth() const noexcept { return isMiniLayout() ? miniDesignWidth : regularDesignWidth; }
    int getCurrentInputHostCardHeight() const noexcept;
    int getCurrentPitchCardHeight() const noexcept;
    int getCurrentTempoCardHeight() const noexcept;
    int getCurrentDesignHeight() const noexcept;
    int getModeBaseDesignHeightForSizing (bool mini) const noexcept;

    int getUiScaleForMode (bool mini) const noexcept;
    ContentSize getScaledEditorContentSize (bool mini) const noexcept;
    ContentSize getCurrentContentSize() const noexcept { return getScaledEditorContentSize (isMiniLayout()); }

    // The content size a view family would take at a given UI scale, before
    // any fitting to the screen.
    ContentSize getUnfittedContentSize (bool mini, int percent) const noexcept;

    // Whether a UI scale shows the current view family whole on the screen
    // (always, while the screen is unknown). The Options menu offers only
    // those.
    bool doesUiScaleFitScreen (int percent) const noexcept;

    // The smallest window the current view can have: the view's minimum, but
    // never taller than its cards need, so collapsing cards shrinks the window
    // instead of leaving empty bands around them.
    ContentSize getCurrentMinimumContentSize() const noexcept;

    DesignMapping getDesignMapping (int localWidth, int localHeight) const noexcept;

    bool isSectionShownInDisplayMode (SectionId id) const noexcept;
    bool isSectionExpanded (SectionId id) const noexcept { return (sectionExpansionMask & getSectionBit (id)) != 0; }
    bool isSectionBodyVisible (SectionId id) const noexcept { return isSectionShownInDisplayMode (id) && isSectionExpanded (id); }
    int getSectionExpansionMask() const noexcept { return sectionExpansionMask & 7; }
    void restoreSectionExpansionMask (int storedMask) noexcept { sectionExpansionMask = getRestoredSectionExpansionMask (storedMask); }
    void setSectionExpandedBit (SectionId id, bool expanded) noexcept;

    juce::Rectangle<int> getSectionPanelBounds (SectionId id) const noexcept;
    juce::Rectangle<int> getSectionHeaderBounds (SectionId id) const noexcept;
    juce::Rectangle<int> getSectionEnableToggleBounds (SectionId id) const noexcept;

    // The stereo correlation row of the input/host card and its on/off light.
    juce::Rectangle<int> getCorrelationMeterRowBounds() const noexcept;
    juce::Rectangle<int> getCorrelationMeterToggleBounds() const noexcept;

    juce::Rectangle<int> getOptionsButtonBounds() const noexcept;

private:
    int getExpandedCardHeight (SectionId id) const noexcept;
    int getShownCardHeight (SectionId id) const noexcept;
};
