// Mean, maximum and peak of four frequency bands of the spectrum.
#pragma once
#include <cstdint>

namespace fftscope {

extern double mean[4];
extern double max[4];
extern double peak[4]; // bin of the maximum
extern double maxfreq[4];
extern double sum_meanamp, sum_maxamp, sum;

void calc_stats();
double calc_mean(int16_t lo, int16_t hi, uint8_t band);
double calc_sum(int16_t lo, int16_t hi, uint8_t band);

} // namespace fftscope
