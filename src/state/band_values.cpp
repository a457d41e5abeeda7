/*
 * Holds one set of results per band and three sums, all of which one call sets to zero.
 */
#include "state/band_values.h"

namespace fftscope {

double mean[band_count];
double max[band_count];
double peak[band_count];
double maxfreq[band_count];
double sum_meanamp, sum_maxamp, sum;

void reset_band_values() {
    for (int b = 0; b < band_count; ++b) mean[b] = max[b] = peak[b] = maxfreq[b] = 0.0;
    sum_meanamp = sum_maxamp = sum = 0.0;
}

} // namespace fftscope
