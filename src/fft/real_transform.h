// The spectrum of the real block in the sample buffer.
#pragma once
#include <cstdint>

namespace fftscope {

// Turns the dLen samples of aligned into the spectrum in real and imag (elements 0..dLen).
void makeFFT();
// Separates the transform of n complex values into that of 2n real values packed
// alternately in a and b (isn < 0), or prepares the inverse (isn >= 0). a and b hold n + 1.
void realtr(double* a, double* b, int32_t n, int16_t isn);

} // namespace fftscope
