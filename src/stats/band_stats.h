// Mean, maximum and peak of four frequency bands of the spectrum.
#pragma once
#include <cstdint>

#include "state/band_values.h"

namespace fftscope {

// The four bands and their totals, drawn nowhere.
void calc_bands();
// calc_bands, then the table's rows and shares drawn.
void calc_stats();
double calc_mean(int16_t lo, int16_t hi, uint8_t band);
double calc_sum(int16_t lo, int16_t hi, uint8_t band);

} // namespace fftscope
