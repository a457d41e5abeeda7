// The mixed-radix transform: in place, double precision, any length made of the factors
// 2, 3, 4, 5 and odd primes up to 23.
#pragma once
#include <cstdint>

namespace fftscope {

// Transforms dimension n of the ntot complex values in a (real parts) and b (imaginary
// parts); nspan is n times the lengths of the faster dimensions. isn < 0 for the kernel
// exp(-2 pi i jk/n), > 0 for exp(+2 pi i jk/n); |isn| is the storage stride (1 or 2).
void sing(double* a, double* b, int32_t ntot, int32_t n, int32_t nspan, int16_t isn);

} // namespace fftscope
