// Levels as colours for the spectrograms, each darkest at the bottom of the range and
// brightening steadily to its top: a full-colour map for pictures, and the 16-colour
// palette as a ramp for the screen.
#pragma once
#include <cstdint>

namespace fftscope {

struct rgb_colour {
    uint8_t r, g, b;
};

// Cubehelix (D. A. Green, "A colour scheme for the display of astronomical intensity
// images", Bull. Astr. Soc. India 39, 289, 2011): a helix round the grey diagonal of the
// colour cube from black to white, whose perceived brightness (0.30 R + 0.59 G + 0.11 B) is
// the fraction itself. Starting colour 0.5, -1.5 rotations, hue 1, gamma 1. fraction is held
// to 0..1.
rgb_colour cubehelix(double fraction);
// The weighed brightness the map is built on, 0..255.
double brightness(rgb_colour c);

// The palette's black, blue, magenta, light red, yellow and white, in order of brightness.
constexpr int ramp_steps = 6;
extern const uint8_t palette_ramp[ramp_steps];
// The colour number (0..15) of a level at fraction (held to 0..1) of the ramp at pixel
// (x, y): between two of the ramp's colours, a 4 x 4 ordered dither of both, so that the
// ramp has 81 levels rather than 6.
uint8_t ramp_colour(double fraction, int x, int y);

} // namespace fftscope
