#include "stats/band_stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fft/real_transform.h"
#include "state/state.h"
#include "stats/stats_table.h"

namespace fftscope {

namespace {

// An edge above the spectrum (the rate was lowered after the edges were set) counts as
// its last element.
int16_t edge_bin(uint16_t hz) {
    return static_cast<int16_t>(std::min(freq_bin(hz), static_cast<double>(dLen)));
}

// The constant component never counts.
double amplitude(int32_t k) {
    return k == 0 ? 0.0 : spectrum_amplitude(static_cast<uint32_t>(k));
}

} // namespace

void calc_bands() {
    for (uint8_t band = 0; band < band_count; ++band) {
        const int16_t lo = edge_bin(r[band][0]);
        const int16_t hi = edge_bin(r[band][1]);
        calc_mean(lo, hi, band);
        if (lo == 0 && hi == 0) {
            mean[band] = maxfreq[band] = peak[band] = 0.0;
            sum = 0.0;
        }
    }
    sum_meanamp = std::accumulate(mean, mean + band_count, 0.0);
    sum_maxamp = std::accumulate(max, max + band_count, 0.0);
}

// A row reads only its own band's values, so drawing them after all four are computed
// draws what drawing each one as it came would.
void calc_stats() {
    calc_bands();
    for (uint8_t band = 0; band < band_count; ++band) draw_stats(band, 0);
    draw_percents(0);
}

// Bin 0 counts in the divisor although it adds nothing to the sum.
double calc_mean(int16_t lo, int16_t hi, uint8_t band) {
    mean[band] = calc_sum(lo, hi, band) / (hi - lo + 1);
    return mean[band];
}

// The first of equal maxima wins; a band without any amplitude keeps its earlier peak.
double calc_sum(int16_t lo, int16_t hi, uint8_t band) {
    sum = 0.0;
    max[band] = maxfreq[band] = 0.0;
    for (int32_t k = lo; k <= hi; ++k) {
        const double v = amplitude(k);
        sum += v;
        if (max[band] < v) {
            max[band] = v;
            peak[band] = k;
        }
    }
    maxfreq[band] = peak[band] * nSamplesPerSec / dLen;
    return sum;
}

} // namespace fftscope
