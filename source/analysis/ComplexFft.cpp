#include "analysis/ComplexFft.h"

#include <algorithm>
#include <cmath>

namespace tonlark
{

namespace
{
    // One stage's butterflies over a group of 2h values: the first half
    // (r0, i0) and the second (r1, i1) with twiddles (wr, wi). Restrict-qualified
    // parameters tell the compiler the four halves never overlap, so it can
    // vectorise the loop.
    void butterflies (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                      const float* __restrict wr, const float* __restrict wi, int h) noexcept
    {
        for (int k = 0; k < h; ++k)
        {
            const auto tr = r1[k] * wr[k] - i1[k] * wi[k];
            const auto ti = r1[k] * wi[k] + i1[k] * wr[k];
            r1[k] = r0[k] - tr;
            i1[k] = i0[k] - ti;
            r0[k] += tr;
            i0[k] += ti;
        }
    }
} // namespace

ComplexFft::ComplexFft (int order)
    : size (1 << std::clamp (order, 0, maxOrder))
{
    const auto n = static_cast<size_t> (size);
    bitReversedIndex.resize (n);
    twiddleReal.resize (n);
    twiddleImag.resize (n);
    real.resize (n);
    imag.resize (n);

    const auto bits = std::clamp (order, 0, maxOrder);

    for (int i = 0; i < size; ++i)
    {
        auto reversed = 0;

        for (int b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);

        bitReversedIndex[static_cast<size_t> (i)] = reversed;
    }

    // Computed in double and rounded once, so the error does not grow with
    // the size as it would for twiddles made by repeated multiplication.
    const auto pi = std::acos (-1.0);

    for (int h = 1; h < size; h *= 2)
    {
        for (int k = 0; k < h; ++k)
        {
            const auto angle = -pi * k / h;
            twiddleReal[static_cast<size_t> (h - 1 + k)] = static_cast<float> (std::cos (angle));
            twiddleImag[static_cast<size_t> (h - 1 + k)] = static_cast<float> (std::sin (angle));
        }
    }
}

void ComplexFft::perform (const std::complex<float>* input, std::complex<float>* output) noexcept
{
    if (input == nullptr || output == nullptr)
        return;

    auto* re = real.data();
    auto* im = imag.data();

    for (int i = 0; i < size; ++i)
    {
        const auto value = input[bitReversedIndex[static_cast<size_t> (i)]];
        re[i] = value.real();
        im[i] = value.imag();
    }

    // The first stage needs no twiddles.
    for (int i = 0; i + 1 < size; i += 2)
    {
        const auto r = re[i + 1], m = im[i + 1];
        re[i + 1] = re[i] - r;
        im[i + 1] = im[i] - m;
        re[i] += r;
        im[i] += m;
    }

    for (int h = 2; h < size; h *= 2)
    {
        const auto* wr = twiddleReal.data() + h - 1;
        const auto* wi = twiddleImag.data() + h - 1;

        for (int start = 0; start < size; start += 2 * h)
            butterflies (re + start, im + start, re + start + h, im + start + h, wr, wi, h);
    }

    for (int i = 0; i < size; ++i)
        output[i] = { re[i], im[i] };
}

} // namespace tonlark
