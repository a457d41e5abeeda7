// The four bands' results, which the computation writes and the table and the plot read.
#pragma once

#include "state/state.h"

namespace fftscope {

extern double mean[band_count];
extern double max[band_count];
extern double peak[band_count]; // bin of the maximum
extern double maxfreq[band_count];
extern double sum_meanamp, sum_maxamp, sum;

// Every result 0.
void reset_band_values();

} // namespace fftscope
