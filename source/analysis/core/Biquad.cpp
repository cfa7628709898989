/*
 * Works out the coefficients process() runs with: both setters take shared cosine and alpha terms,
 * then divide by a0, so no division is left per sample. The delay values s1 and s2 are not touched
 * here, so a new cut-off carries on from the old signal unless reset() is called.
 */
#include "analysis/core/Biquad.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tonlark
{

void Biquad::setBypassed() noexcept
{
    b0 = 1.0f;
    b1 = b2 = a1 = a2 = 0.0f;
}

namespace
{
    constexpr double twoPi = 6.283185307179586;

    bool isUsableRate (double rate) noexcept
    {
        return std::isfinite (rate) && rate > 0.0;
    }

    struct ButterworthTerms
    {
        bool usable = false;
        double cosOmega = 0.0, alpha = 0.0;
    };

    ButterworthTerms getButterworthTerms (float cutoffHz, double sampleRate) noexcept
    {
        // Written as a negated comparison so that a NaN cut-off is refused too.
        if (! (cutoffHz > 0.0f) || ! isUsableRate (sampleRate))
            return {};

        // At 48000 Hz the ceiling is 0.46 * 24000 = 11040 Hz, so a 20000 Hz request becomes 11040.
        const auto fc = std::max (1.0, std::min (static_cast<double> (cutoffHz), 0.46 * sampleRate / 2.0));
        const auto omega = twoPi * fc / sampleRate;

        // Below a few hertz of sample rate even 1 Hz sits past Nyquist.
        if (! std::isfinite (omega) || omega >= juce::MathConstants<double>::pi)
            return {};

        return { true, std::cos (omega), std::sin (omega) * 0.70710677 };
    }
} // namespace

void Biquad::setHighPass (float cutoffHz, double sampleRate) noexcept
{
    const auto terms = getButterworthTerms (cutoffHz, sampleRate);

    if (! terms.usable)
    {
        setBypassed();
        return;
    }

    const auto a0 = 1.0 + terms.alpha;
    // Up to rounding, b0 + b1 + b2 is zero, which removes a constant offset.
    b0 = static_cast<float> ((1.0 + terms.cosOmega) * 0.5 / a0);
    b1 = static_cast<float> (-(1.0 + terms.cosOmega) / a0);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * terms.cosOmega / a0);
    a2 = static_cast<float> ((1.0 - terms.alpha) / a0);
}

void Biquad::setLowPass (float cutoffHz, double sampleRate) noexcept
{
    const auto terms = getButterworthTerms (cutoffHz, sampleRate);

    if (! terms.usable)
    {
        setBypassed();
        return;
    }

    const auto a0 = 1.0 + terms.alpha;
    // The three b terms add up to 1 + a1 + a2, so a constant input passes at unity gain.
    b0 = static_cast<float> ((1.0 - terms.cosOmega) * 0.5 / a0);
    b1 = static_cast<float> ((1.0 - terms.cosOmega) / a0);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * terms.cosOmega / a0);
    a2 = static_cast<float> ((1.0 - terms.alpha) / a0);
}

} // namespace tonlark
