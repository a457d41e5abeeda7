#include "fft/view_steps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "fft/vectors.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {
namespace {

// The last avgblocks blocks' power, for the linear average, and their running sum (or the
// exponential average itself).
double past_power[most_average_blocks][spectrum_elements];
double power[spectrum_elements];
uint16_t past_next, past_count; // the slot the next block takes; the blocks kept
bool averaging;                 // power holds at least one block

double held[spectrum_elements]; // the largest power of each bin
bool held_any;

// Element k of a block of n samples weighs 4 cos(pi k / 2n) times the transform of the
// centred block, in which a sine of amplitude A stands at A n / 2: a full-scale sine (128)
// stands at 256 n cos(pi k / 2n). Element n holds nothing of its own.
double to_full_scale[spectrum_elements];
uint32_t full_scale_length;

// What the average and the hold were taken with.
struct taken_with {
    uint16_t rate;
    uint32_t length;
    uint8_t window, average;
    uint16_t blocks;
    bool operator==(const taken_with&) const = default;
};
taken_with last;

void work_out_full_scale(uint32_t n) {
    for (uint32_t k = 0; k < n; ++k)
        to_full_scale[k] = 1.0 / (256.0 * n * std::cos(std::numbers::pi * k / (2.0 * n)));
    to_full_scale[n] = 0.0;
    full_scale_length = n;
}

// The sum is taken again whole each time the ring comes round, so that its rounding does
// not build up over a long run.
void add_to_linear(uint32_t n) {
    const uint16_t blocks = std::clamp(avgblocks, fewest_average_blocks, most_average_blocks);
    double* slot = past_power[past_next];
    const bool full = past_count == blocks;
    for (uint32_t k = 0; k <= n; ++k) {
        const double p = real[k] * real[k] + imag[k] * imag[k];
        power[k] += p - (full ? slot[k] : 0.0);
        slot[k] = p;
    }
    past_count = std::min<uint16_t>(past_count + 1, blocks);
    past_next = (past_next + 1) % blocks;
    if (past_next == 0) {
        std::fill(power, power + n + 1, 0.0);
        for (uint16_t b = 0; b < past_count; ++b)
            for (uint32_t k = 0; k <= n; ++k) power[k] += past_power[b][k];
    }
    for (uint32_t k = 0; k <= n; ++k) {
        real[k] = std::sqrt(std::max(power[k], 0.0) / past_count);
        imag[k] = 0.0;
    }
}

// Each block moves the average 1/avgblocks of the way to its own power; the first block
// is the average.
void add_to_exponential(uint32_t n) {
    const double step = 1.0 / std::max<uint16_t>(avgblocks, 1);
    for (uint32_t k = 0; k <= n; ++k) {
        const double p = real[k] * real[k] + imag[k] * imag[k];
        power[k] = averaging ? power[k] + (p - power[k]) * step : p;
        real[k] = std::sqrt(power[k]);
        imag[k] = 0.0;
    }
}

void keep_maxima(uint32_t n) {
    for (uint32_t k = 0; k <= n; ++k) {
        const double p = real[k] * real[k] + imag[k] * imag[k];
        held[k] = held_any ? std::max(held[k], p) : p;
    }
    held_any = true;
}

// Both arrays at once, two elements at a time.
void scale(double* __restrict re, double* __restrict im, const double* __restrict by,
           uint32_t count) {
    uint32_t k = 0;
    for (; k + 2 <= count; k += 2) {
        const pair2 f = load<pair2>(by + k);
        store(re + k, load<pair2>(re + k) * f);
        store(im + k, load<pair2>(im + k) * f);
    }
    for (; k < count; ++k) {
        re[k] *= by[k];
        im[k] *= by[k];
    }
}

void bring_to_full_scale(uint32_t n) {
    if (full_scale_length != n) work_out_full_scale(n);
    scale(real, imag, to_full_scale, n + 1);
}

} // namespace

void view_spectrum() {
    const uint32_t n = std::min(dLen, spectrum_elements - 1);
    const taken_with now = {nSamplesPerSec, n, window_kind, average, avgblocks};
    if (!(now == last)) {
        restart_average();
        restart_hold();
        last = now;
    }
    if (average == linear_average) add_to_linear(n);
    if (average == exponential_average) add_to_exponential(n);
    averaging = average != no_average;
    if (hold)
        keep_maxima(n);
    else
        held_any = false;
    if (dbscale) bring_to_full_scale(n);
}

double full_scale_factor(uint32_t k) {
    if (dbscale) return 1.0;
    const uint32_t n = std::min(dLen, spectrum_elements - 1);
    if (full_scale_length != n) work_out_full_scale(n);
    return k <= n ? to_full_scale[k] : 0.0;
}

bool holding() {
    return hold && held_any;
}

// The hold keeps the amplitudes as they were before the dB view's scale, so that a change
// of scale keeps what is held.
double held_amplitude(uint32_t k) {
    if (k >= spectrum_elements) return 0.0;
    if (!dbscale) return std::sqrt(held[k]);
    if (full_scale_length != last.length) work_out_full_scale(last.length);
    return k <= full_scale_length ? std::sqrt(held[k]) * to_full_scale[k] : 0.0;
}

void restart_average() {
    std::fill(std::begin(power), std::end(power), 0.0);
    past_next = past_count = 0;
    averaging = false;
}

void restart_hold() {
    held_any = false;
}

void reset_view_steps() {
    restart_average();
    restart_hold();
    last = {};
    full_scale_length = 0;
}

} // namespace fftscope
