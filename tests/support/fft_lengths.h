// The lengths the transform takes, for the tests that walk through many.
#pragma once
#include <algorithm>
#include <cstdint>

#include "fft/fft_anal_internal.h"

// Whether sing accepts n: odd primes up to 23, and two or more square-free factors only
// with a product up to 210.
inline bool transform_accepts(int32_t n) {
    fftscope::fac_des(n);
    const int32_t* first = fftscope::nfac;
    const int32_t* last = fftscope::nfac + fftscope::m;
    if (*std::max_element(first, last) > 23) return false;
    const int32_t middle = fftscope::m - 2 * fftscope::kt;
    if (middle < 2) return true;
    int32_t product = 1;
    for (int32_t j = fftscope::kt; j < fftscope::kt + middle; ++j) product *= fftscope::nfac[j];
    return product <= 210;
}
