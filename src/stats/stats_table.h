// The statistics table: a row per band, cells redrawn only when their text changes.
#pragma once
#include <cstdint>

namespace fftscope {

extern double meanperc[4];
extern double maxperc[4];

void draw_stats(uint8_t band, uint8_t force);
void draw_percents(uint8_t force);

} // namespace fftscope
