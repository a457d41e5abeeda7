// The sound card's samples, 8-bit unsigned with silence at 128, as values in -1 .. 1, and
// the card's samples pulled through a resampler.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "host/audio/resampler.h"

inline double card_value(uint8_t sample) {
    return (sample - 128) / 128.0;
}

inline uint8_t card_sample(double value) {
    const long v = std::lround(value * 128) + 128;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Up to max card samples out of the stream; fewer when take(double*, size_t) gives no input.
template <class Take>
uint32_t pull_card_samples(Resampler& stream, uint8_t* dst, uint32_t max, Take&& take) {
    double values[1024];
    uint32_t done = 0;
    while (done < max) {
        const size_t n = stream.pull(values, std::min<size_t>(max - done, std::size(values)), take);
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i) dst[done + i] = card_sample(values[i]);
        done += uint32_t(n);
    }
    return done;
}
