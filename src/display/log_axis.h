// The plot's logarithmic frequency axis: from the start frequency (at least 20 Hz and one
// bin) at the view's left edge to the end frequency at its right, with grid lines at 1, 2
// and 5 times the powers of ten, labelled, and shorter ones at the other whole multiples.
#pragma once
#include <cstdint>

namespace fftscope {

// The bins a column shows: first to last; where no bin falls in the column, the one
// nearest its middle, so that the low end is no comb of gaps.
struct bin_span {
    uint32_t first, last;
};

// The axis for this pass: its start from freqstart and the bin spacing, its end freqend,
// across the columns left to right, over bins 1 to last_bin. The columns' bins are worked
// out again only when one of these changes.
void log_axis_set_up(uint32_t start_hz, uint32_t end_hz, double hzbin, int left, int right,
                     uint32_t last_bin);
// Whether the axis spans any frequencies at all (its start lies below its end).
bool log_axis_spans();
double log_axis_x(double hz); // the column of a frequency, not limited to the view
double log_axis_hz(double x); // the frequency at a column
// Column c, from left to right - 1, covers log_axis_hz(c) up to log_axis_hz(c + 1).
bin_span log_axis_bins(int c);
void draw_log_grid(int top, int zero);

} // namespace fftscope
