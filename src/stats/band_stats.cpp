#include "stats/band_stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fft/real_transform.h"
#include "state/state.h"
#include "stats/stats_table.h"

namespace fftscope {

namespace {

// A band's first bin is the first at or above its lower edge (to a thousandth of a bin); a
// lower edge above the spectrum (the rate was lowered after the edges were set) starts past
// its end, and the band holds no bin.
int16_t first_bin(uint16_t hz) {
    return static_cast<int16_t>(std::min(freq_bin(hz), dLen + 1.0));
}

bool another_band_starts_at(int16_t k, uint8_t band) {
    for (uint8_t other = 0; other < band_count; ++other)
        if (other != band && first_bin(r[other][0]) == k) return true;
    return false;
}

// A band's last bin is the last at or below its upper edge, or the spectrum's last element
// when the edge lies above it. A bin on the edge itself that another band starts with counts
// in that band alone: bands that meet share no bin, and one without a bin reads 0.
int16_t last_bin(uint16_t hz, uint8_t band) {
    const double x = static_cast<double>(hz) * dLen / nSamplesPerSec;
    const auto k = static_cast<int16_t>(std::min(std::trunc(x), static_cast<double>(dLen)));
    return k == first_bin(hz) && another_band_starts_at(k, band) ? k - 1 : k;
}

// The constant component never counts.
double amplitude(int32_t k) {
    return k == 0 ? 0.0 : spectrum_amplitude(static_cast<uint32_t>(k));
}

} // namespace

void calc_bands() {
    for (uint8_t band = 0; band < band_count; ++band) {
        const int16_t lo = first_bin(r[band][0]);
        const int16_t hi = last_bin(r[band][1], band);
        // No bin, or only the constant component, which never counts.
        if (hi < lo || hi == 0) {
            mean[band] = max[band] = maxfreq[band] = peak[band] = 0.0;
            sum = 0.0;
        } else {
            calc_mean(lo, hi, band);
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
