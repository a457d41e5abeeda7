/*
 * Storage for the band results and their totals, zero at start-up.
 */
#include "stats/band_values.h"

namespace fftscope {

double mean[band_count];
double max[band_count];
double peak[band_count];
double maxfreq[band_count];
double sum_meanamp, sum_maxamp, sum;

} // namespace fftscope
