#pragma once

namespace tonlark
{

// A second-order Butterworth section (Q = 1/sqrt 2) in transposed direct
// form II. A cut-off it cannot honour (none, or a rate that is no rate) leaves
// it bypassed; a cut-off above 46 % of the Nyquist frequency is taken there.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }
    void setBypassed() noexcept;
    void setHighPass (float cutoffHz, double sampleRate) noexcept;
    void setLowPass (float cutoffHz, double sampleRate) noexcept;
};

} // namespace tonlark
