// The sound card's samples, 8-bit unsigned with silence at 128, as values in -1 .. 1.
#pragma once
#include <cmath>
#include <cstdint>

inline double card_value(uint8_t sample) {
    return (sample - 128) / 128.0;
}

inline uint8_t card_sample(double value) {
    const long v = std::lround(value * 128) + 128;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
