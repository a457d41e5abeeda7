// The transform written as plainly as it goes: the driver, one routine per radix and the
// permutation, each step in the order the engine takes it, positions counted from 1, no
// vectors, no fused passes, no tiles and no kept factors. The engine does the same
// operations on the same values, so the tests hold it to these bits.
#pragma once
#include <cstdint>

namespace fft_reference {

// As fftscope::sing, for the lengths it accepts (it refuses nothing itself).
void sing(double* a, double* b, int32_t ntot, int32_t n, int32_t nspan, int16_t isn);
// As fftscope::realtr.
void realtr(double* a, double* b, int32_t n, int16_t isn);
// As makeFFT on n samples: re and im hold n + 1 values.
void spectrum_of_block(const uint8_t* samples, int32_t n, double* re, double* im);

} // namespace fft_reference
