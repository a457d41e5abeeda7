// Mean, maximum and peak of four frequency bands of the spectrum.
#pragma once
#include <cstdint>

#include "stats/band_values.h"

namespace fftscope {

// The bin of a frequency: f x dLen / nSamplesPerSec, rounded up once it passes a whole
// number by more than 0.001. Not limited to the spectrum.
double freq_bin(double hz);

void calc_stats();
double calc_mean(int16_t lo, int16_t hi, uint8_t band);
double calc_sum(int16_t lo, int16_t hi, uint8_t band);

} // namespace fftscope
