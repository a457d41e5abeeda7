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

// The bins among lowest to highest that a stretch of frequencies from lo_hz up to hi_hz
// shows: those whose frequencies lie in it; where none does, the one nearest mid_hz. Empty
// ({1, 0}) when highest lies below lowest.
bin_span bins_between(double lo_hz, double hi_hz, double mid_hz, double hzbin, double lowest,
                      double highest);

// A logarithmic frequency scale over a run of pixels: lo_hz at offset 0, hi_hz at offset
// pixels.
struct log_scale {
    double lo_hz, hi_hz;
    int pixels;
};
// The lowest frequency a log scale starts from: the start asked for, but at least 20 Hz and
// one bin.
double log_scale_start(uint32_t start_hz, double hzbin);
double log_scale_offset(const log_scale& s, double hz);
double log_scale_hz(const log_scale& s, double offset);
// The grid lines of a scale from its low end to its high end: the whole multiples of the
// powers of ten, those at 1, 2 and 5 times labelled. Their count is returned.
struct log_tick {
    double hz;
    bool labelled;
};
constexpr int most_log_ticks = 96;
int log_scale_ticks(const log_scale& s, log_tick (&ticks)[most_log_ticks]);
// A grid line's label: "20", "500", "1k", "20k".
void log_label(char (&text)[8], double hz);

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
