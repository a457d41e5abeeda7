#include "fft/window.h"

#include <cmath>
#include <numbers>

#include "state/views.h"

namespace fftscope {
namespace {

constexpr uint32_t longest_block = 8192;
constexpr int most_terms = 5;

// Each window is a sum of cosines, w[j] = a0 - a1 cos(2 pi j / n) + a2 cos(4 pi j / n) - ...,
// periodic in n (its spectrum samples the window's own kernel at whole bins). Coefficients:
// Hann, Hamming, the four-term Blackman-Harris (-92 dB sidelobes) and the five-term flat top
// (scalloping about 0.01 dB).
constexpr double terms[window_kinds_count][most_terms] = {
    {1.0},
    {0.5, 0.5},
    {0.54, 0.46},
    {0.35875, 0.48829, 0.14128, 0.01168},
    {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368},
};

double weights[longest_block];
uint8_t weights_kind = rectangular_window;
uint32_t weights_length = 0;

void work_out(uint8_t kind, uint32_t n) {
    double total = 0.0;
    for (uint32_t j = 0; j < n; ++j) {
        double w = 0.0, sign = 1.0;
        for (int m = 0; m < most_terms; ++m, sign = -sign)
            w += sign * terms[kind][m] * std::cos(2.0 * std::numbers::pi * m * j / n);
        weights[j] = w;
        total += w;
    }
    const double scale = n / total;
    for (uint32_t j = 0; j < n; ++j) weights[j] *= scale;
    weights_kind = kind;
    weights_length = n;
}

} // namespace

const double* window_weights(uint8_t kind, uint32_t n) {
    if (kind == rectangular_window || kind >= window_kinds_count || n == 0 || n > longest_block)
        return nullptr;
    if (kind != weights_kind || n != weights_length) work_out(kind, n);
    return weights;
}

} // namespace fftscope
