#include "display/colour_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fftscope {
namespace {

constexpr double helix_start = 0.5, helix_rotations = -1.5, helix_hue = 1.0, helix_gamma = 1.0;

uint8_t channel(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// The thresholds of a 4 x 4 ordered (Bayer) dither, in sixteenths.
constexpr uint8_t dither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

// The colour swings round the grey of brightness l by an amplitude that vanishes at black
// and white; the matrix turns the swing so that it adds nothing to the weighed brightness.
rgb_colour cubehelix(double fraction) {
    const double l = std::pow(fraction > 0.0 ? std::min(fraction, 1.0) : 0.0, helix_gamma);
    const double a = helix_hue * l * (1.0 - l) / 2.0;
    const double phi = 2.0 * std::numbers::pi * (helix_start / 3.0 + helix_rotations * l);
    const double c = std::cos(phi), s = std::sin(phi);
    return {channel(l + a * (-0.14861 * c + 1.78277 * s)),
            channel(l + a * (-0.29227 * c - 0.90649 * s)), channel(l + a * (1.97294 * c))};
}

double brightness(rgb_colour c) {
    return 0.30 * c.r + 0.59 * c.g + 0.11 * c.b;
}

// Light red, not red: the palette's red is darker than its magenta.
const uint8_t palette_ramp[ramp_steps] = {0, 1, 5, 12, 14, 15};

// A NaN stands at the bottom.
uint8_t ramp_colour(double fraction, int x, int y) {
    const double at = (fraction > 0.0 ? std::min(fraction, 1.0) : 0.0) * (ramp_steps - 1);
    const int step = std::min(static_cast<int>(at), ramp_steps - 2);
    const double threshold = (dither[y & 3][x & 3] + 0.5) / 16.0;
    return palette_ramp[at - step > threshold ? step + 1 : step];
}

} // namespace fftscope
