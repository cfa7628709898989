#pragma once

#include <complex>
#include <vector>

namespace tonlark
{

// A forward, unscaled complex FFT of a fixed power-of-two size:
//   X(k) = sum over n of x(n) exp(-2 pi i k n / N).
//
// Radix 2, decimation in time, with the real and imaginary parts kept in
// separate arrays so each stage's butterflies run as plain loops the compiler
// can vectorise. All memory is taken by the constructor; perform() never
// allocates, so it can run on the audio thread.
class ComplexFft
{
public:
    static constexpr int maxOrder = 16;

    // order is clamped to 0 .. maxOrder (size 1 .. 65536).
    explicit ComplexFft (int order);

    int getSize() const noexcept { return size; }

    // input and output hold getSize() values each and may be the same array.
    void perform (const std::complex<float>* input, std::complex<float>* output) noexcept;

private:
    int size = 1;
    std::vector<int> bitReversedIndex;

    // The twiddles of each stage in turn: the stage whose butterflies span h
    // values uses exp(-pi i k / h), k = 0 .. h - 1, stored from offset h - 1.
    std::vector<float> twiddleReal, twiddleImag;
    std::vector<float> real, imag;
};

} // namespace tonlark
