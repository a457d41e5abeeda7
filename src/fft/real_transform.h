// The spectrum of a block of real samples.
#pragma once
#include <cmath>
#include <cstdint>

#include "state/state.h"

namespace fftscope {

// Turns n unsigned 8-bit samples (128 is silence) into the spectrum in real and imag
// (elements 0..n). With weights, each centred sample is first multiplied by its own.
void spectrum_of_block(const uint8_t* samples, uint32_t n, const double* weights = nullptr);
// Elements 0..n/2 as spectrum_of_block makes them (to their rounding), for an even n, from
// the transform of the n samples themselves: about half the work. Elements above n/2 are
// left as they were.
void spectrum_of_samples(const uint8_t* samples, uint32_t n, const double* weights = nullptr);
// Separates the transform of n complex values into that of 2n real values packed
// alternately in a and b (isn < 0), or prepares the inverse (isn >= 0). a and b hold n + 1.
void realtr(double* a, double* b, int32_t n, int16_t isn);

// The amplitude at element k of the spectrum makeFFT leaves: the magnitude of the complex
// value, which holds still for a steady tone where the real part alone swings with its phase.
inline double spectrum_amplitude(uint32_t k) {
    return std::sqrt(real[k] * real[k] + imag[k] * imag[k]);
}

} // namespace fftscope
