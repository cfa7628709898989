#pragma once

#include "plugin/editor/tempo/TempoCardModel.h"

// Notices the host transport starting: pressing play in the host switches the
// tempo card to Analyze, from taps too, so the tempo of what plays is
// measured without a click. Live is left alone: it already listens.
// Window-free.
class TransportStartWatch
{
public:
    // Once per new snapshot; true when the card should enter Analyze now.
    bool update (bool hostPlays, TempoSource source) noexcept
    {
        const auto started = hostPlays && ! wasPlaying && source != TempoSource::live;
        wasPlaying = hostPlays;
        return started;
    }

private:
    bool wasPlaying = false;
};
