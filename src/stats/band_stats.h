// Mean, maximum and peak of four frequency bands of the spectrum.
#pragma once
#include <cstdint>

#include "state/band_values.h"

namespace fftscope {

void calc_stats();
double calc_mean(int16_t lo, int16_t hi, uint8_t band);
double calc_sum(int16_t lo, int16_t hi, uint8_t band);

} // namespace fftscope
