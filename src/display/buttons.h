// The 35 on-screen buttons.
#pragma once
#include <cstdint>

#include "state/state.h"

namespace fftscope {

struct button {
    int16_t x, y, w, h; // the button covers (x, y) to (x + w, y + h), both included
    uint8_t type;       // face drawn on it
};

// Ten setting arrows and nine transport and mode buttons are always on screen; four arrows
// per band follow them while the statistics panel is shown.
constexpr int first_band_button = 19;
constexpr int buttons_per_band = 4;
constexpr int band_buttons = band_count * buttons_per_band;
constexpr int button_count = first_band_button + band_buttons;
extern button butn[button_count];

void fill_butn();
void but(uint8_t n, uint8_t state);
uint8_t chk_but(int16_t n);
// The buttons now on screen: 19, or all 35 while the statistics panel is shown.
int buttons_shown();
// Draws the buttons now on screen in their released look.
void draw_buttons();

} // namespace fftscope
