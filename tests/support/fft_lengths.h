// The lengths the transform takes, for the tests that walk through many.
#pragma once
#include <algorithm>
#include <cstdint>

#include "fft/fft_anal_internal.h"

// Whether sing accepts n: odd primes up to 23, and two or more square-free factors only
// with a product up to 210.
inline bool transform_accepts(int32_t n) {
    const fftscope::Factors f = fftscope::fac_des(n);
    if (*std::max_element(f.nfac, f.nfac + f.m) > 23) return false;
    const int32_t middle = f.m - 2 * f.kt;
    if (middle < 2) return true;
    int32_t product = 1;
    for (int32_t j = f.kt; j < f.kt + middle; ++j) product *= f.nfac[j];
    return product <= 210;
}
