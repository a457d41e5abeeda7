// The plot's dB scale: levels relative to full scale over the view's height, dbrange dB from
// the top (0 dBFS) to the zero line, with dotted lines and their labels every 10 or 20 dB.
#pragma once
#include <cstdint>

namespace fftscope {

// The dB between labelled lines over a range: 10 up to 60 dB, 20 over wider ones.
uint16_t db_grid_step(uint16_t range_db);
// Where a level in dB stands in a range of range_db below 0 dBFS: 0 at its bottom, 1 at
// 0 dBFS, beyond them outside it. A range of 0 counts as 1 dB.
inline double range_fraction(double db, uint16_t range_db) {
    const double range = range_db ? range_db : 1;
    return (db + range) / range;
}
// 20 log10 of an amplitude at full scale (1 is 0 dBFS); -infinity for 0.
double level_db(double amplitude);
// The row of an amplitude at full scale between top (0 dBFS) and zero (-dbrange dB), held
// to both; silence and a NaN stand on the zero line.
int16_t db_y(double amplitude, int top, int zero);
// The dotted lines across the view, drawn under the trace.
void draw_db_grid(int left, int right, int top, int zero);
// Their labels at the view's right edge, below each line but the zero line's, drawn over
// the trace.
void draw_db_labels(int right, int top, int zero);

} // namespace fftscope
