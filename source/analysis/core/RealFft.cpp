/*
 * Runs real-input Fourier transforms of a power-of-two length through FFTW. The constructor
 * allocates three buffers and ties two plans to them: forward() reads input and fills spectrum,
 * inverse() reads spectrum and fills output. The plans keep those addresses, so the buffers must
 * stay in place until the destructor.
 */
#include "analysis/core/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tonlark
{
namespace
{
    // FFTW's planner is not thread-safe; executing a plan is. Only the
    // constructor and the destructor plan, one at a time under this lock;
    // they run where the analysers are built and torn down (the message
    // thread), never on the audio thread, whose forward() and inverse() take
    // no lock.
    std::mutex& getPlannerLock()
    {
        // Created on first use, and shared by the float and double transforms because this
        // function is not a template.
        static std::mutex lock;
        return lock;
    }

    // The float and double halves of FFTW's interface, behind one name each.
    template <typename Sample>
    struct Fftw;

    template <>
    struct Fftw<float>
    {
        static void* allocate (size_t bytes) { return fftwf_malloc (bytes); }
        static void release (void* p) { fftwf_free (p); }
        static void* planForward (int n, float* in, std::complex<float>* out)
        {
            // FFTW_PRESERVE_INPUT keeps the samples intact after a forward transform;
            // FFTW_ESTIMATE picks a plan without timing trials.
            return fftwf_plan_dft_r2c_1d (n, in, reinterpret_cast<fftwf_complex*> (out), FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        }
        static void* planInverse (int n, std::complex<float>* in, float* out)
        {
            // A complex-to-real plan may overwrite its source, so the spectrum must not be relied
            // on after inverse().
            return fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (in), out, FFTW_ESTIMATE);
        }
        static void execute (void* plan) { fftwf_execute (static_cast<fftwf_plan> (plan)); }
        static void destroy (void* plan) { fftwf_destroy_plan (static_cast<fftwf_plan> (plan)); }
    };

    template <>
    struct Fftw<double>
    {
        static void* allocate (size_t bytes) { return fftw_malloc (bytes); }
        static void release (void* p) { fftw_free (p); }
        static void* planForward (int n, double* in, std::complex<double>* out)
        {
            return fftw_plan_dft_r2c_1d (n, in, reinterpret_cast<fftw_complex*> (out), FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        }
        static void* planInverse (int n, std::complex<double>* in, double* out)
        {
            return fftw_plan_dft_c2r_1d (n, reinterpret_cast<fftw_complex*> (in), out, FFTW_ESTIMATE);
        }
        static void execute (void* plan) { fftw_execute (static_cast<fftw_plan> (plan)); }
        static void destroy (void* plan) { fftw_destroy_plan (static_cast<fftw_plan> (plan)); }
    };
} // namespace

// An order below 1 is taken as 1, giving a length of 2.
template <typename Sample>
RealFft<Sample>::RealFft (int order)
    : size (1 << std::clamp (order, 1, maxOrder))
{
    using F = Fftw<Sample>;
    input = static_cast<Sample*> (F::allocate (sizeof (Sample) * static_cast<size_t> (size)));
    output = static_cast<Sample*> (F::allocate (sizeof (Sample) * static_cast<size_t> (size)));
    spectrum = static_cast<std::complex<Sample>*> (F::allocate (sizeof (std::complex<Sample>) * static_cast<size_t> (getNumBins())));

    // FFTW's allocator leaves memory uninitialised. Clearing before planning works because
    // FFTW_ESTIMATE does not touch the arrays; a measuring flag would overwrite them.
    std::memset (input, 0, sizeof (Sample) * static_cast<size_t> (size));
    std::memset (output, 0, sizeof (Sample) * static_cast<size_t> (size));
    std::memset (static_cast<void*> (spectrum), 0, sizeof (std::complex<Sample>) * static_cast<size_t> (getNumBins()));

    const std::lock_guard<std::mutex> planning (getPlannerLock());
    forwardPlan = F::planForward (size, input, spectrum);
    inversePlan = F::planInverse (size, spectrum, output);
}

template <typename Sample>
RealFft<Sample>::~RealFft()
{
    using F = Fftw<Sample>;
    {
        // The plans go before the buffers they point to, and the inner scope drops the lock before
        // the memory is freed.
        const std::lock_guard<std::mutex> planning (getPlannerLock());
        F::destroy (forwardPlan);
        F::destroy (inversePlan);
    }
    F::release (input);
    F::release (output);
    F::release (spectrum);
}

template <typename Sample>
void RealFft<Sample>::forward() noexcept
{
    Fftw<Sample>::execute (forwardPlan);
}

template <typename Sample>
void RealFft<Sample>::inverse() noexcept
{
    // The result is not scaled: with size 2, input 1, 3 gives bins 4, -2 and comes back as 2, 6,
    // so divide by size.
    Fftw<Sample>::execute (inversePlan);
}

// The member bodies are visible only here, so another sample type needs its own Fftw
// specialisation and a line below.
template class RealFft<float>;
template class RealFft<double>;

} // namespace tonlark
