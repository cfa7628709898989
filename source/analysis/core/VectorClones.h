#pragma once

// TONLARK_WIDE_VECTOR_CLONES before a function's definition builds it twice,
// for AVX2 and for the baseline, and picks the one the processor runs when
// the program loads. Loops over samples or bins (roots, divisions,
// comparisons, conversions) then run twice as wide: the same operations, so
// the same results to the bit (fused multiply-adds stay off). The choice is
// made by an ifunc resolver before the sanitizers' runtimes are up, which
// crashes a sanitized build, so those get the baseline alone.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
    #define TONLARK_WIDE_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
    #define TONLARK_WIDE_VECTOR_CLONES
#endif
