#pragma once

#include <complex>

namespace tonlark
{

// A real FFT of a fixed power-of-two size N, through FFTW:
//   forward: N real samples -> N/2 + 1 complex bins, X(k) = sum x(n) exp(-2 pi i k n / N);
//   inverse: N/2 + 1 bins -> N real samples, unscaled (N times the signal).
//
// The transforms work on the object's own aligned buffers: fill getInput()
// (or getSpectrum()), call forward() (or inverse()), read getSpectrum() (or
// getOutput()). Plans and buffers are made by the constructor, which must not
// run on the audio thread; forward() and inverse() never allocate, lock or
// wait, so they can.
template <typename Sample>
class RealFft
{
public:
    static constexpr int maxOrder = 16;

    // order is clamped to 1 .. maxOrder (size 2 .. 65536).
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    Sample* getInput() noexcept { return input; }
    std::complex<Sample>* getSpectrum() noexcept { return spectrum; }
    Sample* getOutput() noexcept { return output; }

    void forward() noexcept; // getInput() -> getSpectrum(); the input is kept
    void inverse() noexcept; // getSpectrum() -> getOutput(); the spectrum is overwritten

private:
    int size = 2;
    Sample* input = nullptr;
    Sample* output = nullptr;
    std::complex<Sample>* spectrum = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};

extern template class RealFft<float>;
extern template class RealFft<double>;

} // namespace tonlark
