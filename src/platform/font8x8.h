// The built-in 8 x 8 font: one byte per row, bit 7 is the leftmost pixel.
#pragma once
#include <cstdint>

extern const uint8_t font8x8[256][8];
