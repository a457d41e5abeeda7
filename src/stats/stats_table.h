// The statistics table: a row per band, cells redrawn only when their text changes.
#pragma once
#include <cstdint>

#include "state/state.h"

namespace fftscope {

extern double meanperc[band_count];
extern double maxperc[band_count];

// No shares and no cell drawn yet.
void reset_stats_table();
void draw_stats(uint8_t band, uint8_t force);
// The shares of the four totals, drawn nowhere.
void calc_percents();
// calc_percents, then the share cells drawn.
void draw_percents(uint8_t force);

} // namespace fftscope
