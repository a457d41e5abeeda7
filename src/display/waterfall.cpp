#include "display/waterfall.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "display/colour_map.h"
#include "display/colours.h"
#include "display/db_scale.h"
#include "display/log_axis.h"
#include "fft/view_steps.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "pointer/msm.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {
namespace {

constexpr int most_rows = screen_height, most_columns = screen_width;
// Levels in tenths of a dB; a column not yet filled, and silence.
constexpr int16_t no_level = INT16_MIN, silent_level = INT16_MIN + 1;
enum column_kinds : uint8_t { empty_column, live_column, file_column };

// The columns as a ring, newest at `newest`: their colours as the screen takes them, their
// levels for the cursor and for colouring them again over another range, where each
// starts in its input and the dither's phase it was coloured with.
uint8_t colours[most_rows][most_columns];
int16_t levels[most_rows][most_columns];
double column_time[most_columns];
uint8_t column_kind[most_columns];
uint8_t column_phase[most_columns];
int newest;
uint32_t added;        // columns added, for the dither's phase
uint32_t seen_block;   // blockno of the newest column
uint16_t coloured_for; // the dB range the colours show

// What the columns were made under: another axis, another view or another input starts
// them afresh.
struct axis_key {
    uint16_t rate;
    uint32_t length, start_hz, end_hz;
    uint8_t log, wave;
    uint32_t left, right, top, zero;
    bool operator==(const axis_key&) const = default;
};
axis_key made_for;
bool made;
bin_span row_bins[most_rows]; // row 0 at the top
double row_hz[most_rows];     // the frequency in the middle of each row
int16_t cursor_x, cursor_y;

int view_left, view_right, view_top, view_zero;

int rows() {
    return std::clamp(view_zero - view_top, 0, most_rows);
}

int columns() {
    return std::max(0, std::min(view_right - view_left + 1, most_columns - view_left));
}

// Row `row` from the top covers offsets rows - 1 - row to rows - row from the axis's bottom.
void work_out_rows() {
    const int n = rows();
    const double hzbin = hz_per_bin();
    if (logaxis) {
        const log_scale s = {log_scale_start(freqstart, hzbin), static_cast<double>(freqend), n};
        for (int row = 0; row < n; ++row) {
            const double o = n - 1 - row;
            row_hz[row] = log_scale_hz(s, o + 0.5);
            row_bins[row] = s.lo_hz < s.hi_hz
                                ? bins_between(log_scale_hz(s, o), log_scale_hz(s, o + 1),
                                               row_hz[row], hzbin, 1.0, dLen)
                                : bin_span{1, 0};
        }
        return;
    }
    const double hzrow = (static_cast<double>(freqend) - freqstart) / (n ? n : 1);
    const double lowest = std::max(freq_bin(freqstart), 1.0);
    const double highest = std::min(freq_bin(freqend), static_cast<double>(dLen) + 1.0) - 1.0;
    for (int row = 0; row < n; ++row) {
        const double lo = freqstart + (n - 1 - row) * hzrow;
        row_hz[row] = lo + hzrow / 2;
        row_bins[row] = bins_between(lo, lo + hzrow, row_hz[row], hzbin, lowest, highest);
    }
}

void clear_columns() {
    std::memset(colours, 0, sizeof colours);
    std::fill(&levels[0][0], &levels[0][0] + most_rows * most_columns, no_level);
    std::fill(std::begin(column_kind), std::end(column_kind), uint8_t{empty_column});
    newest = 0;
}

uint8_t colour_of(int16_t level, int phase, int row) {
    if (level == no_level || level == silent_level) return black;
    return ramp_colour(range_fraction(level / 10.0, dbrange), phase, row);
}

void colour_again() {
    for (int c = 0; c < columns(); ++c)
        for (int row = 0; row < rows(); ++row)
            colours[row][c] = colour_of(levels[row][c], column_phase[c], row);
    coloured_for = dbrange;
}

void set_up() {
    view_left = static_cast<int>(wdstart);
    view_right = static_cast<int>(std::min<uint32_t>(wdend, screen_width - 1));
    view_top = static_cast<int>(ytop);
    view_zero = static_cast<int>(std::min<uint32_t>(zeroline, screen_height - 17));
    const axis_key now = {nSamplesPerSec, dLen,    freqstart, freqend, logaxis,
                          wave,           wdstart, wdend,     ytop,    zeroline};
    if (!made || !(now == made_for)) {
        made_for = now;
        made = true;
        work_out_rows();
        clear_columns();
    }
    if (coloured_for != dbrange) colour_again();
}

// The largest power at full scale among a row's bins, in tenths of a dB.
int16_t row_level(bin_span s) {
    double most = 0.0;
    for (uint32_t k = s.first; k <= s.last && k < spectrum_elements; ++k) {
        const double f = full_scale_factor(k);
        most = std::max(most, (real[k] * real[k] + imag[k] * imag[k]) * f * f);
    }
    if (!(most > 0.0)) return silent_level;
    const double tenths = std::round(100.0 * std::log10(most));
    return static_cast<int16_t>(std::clamp(tenths, -30000.0, 30000.0));
}

void blit_columns() {
    const int n = columns(), oldest = (newest + 1) % (n ? n : 1);
    for (int row = 0; row < rows(); ++row) {
        uint8_t* to = &framebuffer[view_top + row][view_left];
        std::memcpy(to, &colours[row][oldest], static_cast<size_t>(n - oldest));
        std::memcpy(to + n - oldest, &colours[row][0], static_cast<size_t>(oldest));
    }
    framebuffer_changed = true;
}

// A text over the columns, on black so that it reads over any colour.
void text_on_black(int x, int y, const char* text, int colour) {
    const int16_t x2 = static_cast<int16_t>(x + 8 * static_cast<int>(std::strlen(text)));
    const pointtype box[4] = {{static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1)},
                              {x2, static_cast<int16_t>(y - 1)},
                              {x2, static_cast<int16_t>(y + 8)},
                              {static_cast<int16_t>(x - 1), static_cast<int16_t>(y + 8)}};
    setcolor(black);
    setfillstyle(SOLID_FILL, black);
    fillpoly(4, box);
    setcolor(colour);
    outtextxy(x, y, text);
}

// The row of a frequency offset from the bottom of the axis, in rows.
int row_y(double offset) {
    return view_zero - 1 - static_cast<int>(std::floor(offset));
}

// A tick at the left edge, longer where it is labelled; labels keep clear of the corner's
// names, the zero line and each other.
int free_below = INT_MAX;
void axis_tick(int y, bool labelled, const char* label) {
    if (y < view_top || y >= view_zero) return;
    setcolor(light_grey);
    line(view_left, y, view_left + (labelled ? 5 : 2), y);
    if (!labelled || y - 4 < view_top + 12 || y + 4 >= view_zero || y + 5 > free_below) return;
    text_on_black(view_left + 8, y - 4, label, light_grey);
    free_below = y - 5;
}

void draw_axis() {
    free_below = INT_MAX;
    char text[16];
    if (logaxis) {
        const log_scale s = {log_scale_start(freqstart, hz_per_bin()), static_cast<double>(freqend),
                             rows()};
        if (!(s.lo_hz < s.hi_hz)) return;
        log_tick ticks[most_log_ticks];
        const int n = log_scale_ticks(s, ticks);
        char label[8];
        for (int i = 0; i < n; ++i) {
            log_label(label, ticks[i].hz);
            axis_tick(row_y(log_scale_offset(s, ticks[i].hz)), ticks[i].labelled, label);
        }
        return;
    }
    const double hzrow = (static_cast<double>(freqend) - freqstart) / (rows() ? rows() : 1);
    for (uint32_t i = 0; freqstep && freqstart + i * (freqstep / 2.0) <= freqend; ++i) {
        const double hz = freqstart + i * (freqstep / 2.0);
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(hz));
        axis_tick(row_y((hz - freqstart) / hzrow), i % 2 == 0, text);
    }
}

// The ramp from the bottom of the range to 0 dB, under the zero line at the right, its
// labels on black so that a narrower range's leaves nothing of a wider one's.
constexpr int key_width = 64;
void draw_key() {
    const int y = view_zero + 5, strip_right = view_right - 32;
    const int strip_left = strip_right - (key_width - 1);
    char low[8];
    std::snprintf(low, sizeof low, "%4d", -static_cast<int>(dbrange));
    text_on_black(strip_left - 4 - 8 * static_cast<int>(std::strlen(low)), y, low, light_grey);
    text_on_black(strip_right + 4, y, "0dB", light_grey);
    for (int i = 0; i < key_width; ++i)
        for (int row = 0; row < 8; ++row)
            framebuffer[y + row][strip_left + i] =
                ramp_colour(i / static_cast<double>(key_width - 1), i, row);
}

void draw_names() {
    char text[48];
    view_name(text, sizeof text);
    text_on_black(view_left + 4, view_top + 2, text, light_grey);
}

// Inside the view the pointer is hidden and the cursor, a cross, stands in its place.
bool follow_pointer() {
    msm_getpos();
    const bool below = msm_ypos > view_zero + 17;
    if (below && mshow == 0) msm_show();
    if (!below && mshow > 0) msm_hide();
    if (below || msm_xpos <= view_left || msm_xpos >= view_right) return false;
    cursor_x = msm_xpos;
    cursor_y = static_cast<int16_t>(std::clamp<int>(msm_ypos, view_top, view_zero - 1));
    return true;
}

int ring_column(int x) {
    const int n = columns();
    return ((newest + 1 + x - view_left) % n + n) % n;
}

void draw_cursor() {
    const int x = cursor_x, y = cursor_y;
    setcolor(light_blue);
    line(x, std::max(y - 8, view_top), x, y - 3);
    line(x, y + 3, x, std::min(y + 8, view_zero - 1));
    line(std::max(x - 8, view_left), y, x - 3, y);
    line(x + 3, y, std::min(x + 8, view_right), y);
    const int row = y - view_top, c = ring_column(x);
    const int tx = x <= view_right - 74 ? x + 6 : x - 72;
    char text[24];
    std::snprintf(text, sizeof text, "%6uHz", static_cast<unsigned>(std::lround(row_hz[row])));
    text_on_black(tx, view_top + 12, text, white);
    if (column_kind[c] == empty_column) return;
    const double t = column_time[c] - (column_kind[c] == live_column ? column_time[newest] : 0.0);
    std::snprintf(text, sizeof text, "%7.2fs", t);
    text_on_black(tx, view_top + 22, text, white);
    if (levels[row][c] == silent_level)
        std::snprintf(text, sizeof text, "  -infdB");
    else
        std::snprintf(text, sizeof text, "%6.1fdB", levels[row][c] / 10.0);
    text_on_black(tx, view_top + 32, text, white);
}

} // namespace

void waterfall_add_block() {
    set_up();
    if (blockno == seen_block || rows() == 0 || columns() == 0) return;
    seen_block = blockno;
    newest = (newest + 1) % columns();
    column_phase[newest] = static_cast<uint8_t>(++added & 3);
    column_time[newest] = blocktime;
    column_kind[newest] = wave ? file_column : live_column;
    for (int row = 0; row < rows(); ++row) {
        levels[row][newest] =
            row_bins[row].first <= row_bins[row].last ? row_level(row_bins[row]) : no_level;
        colours[row][newest] = colour_of(levels[row][newest], column_phase[newest], row);
    }
}

void draw_waterfall() {
    set_up();
    if (rows() == 0 || columns() == 0) return;
    const bool cursor = follow_pointer();
    blit_columns();
    setcolor(blue);
    line(view_left, view_zero, view_right, view_zero);
    draw_axis();
    draw_key();
    draw_names();
    if (cursor) draw_cursor();
}

void reset_waterfall() {
    made = false;
    made_for = {};
    clear_columns();
    added = seen_block = 0;
    coloured_for = 0;
    cursor_x = cursor_y = 0;
}

namespace {
[[maybe_unused]] const bool started = (reset_waterfall(), true);
} // namespace

} // namespace fftscope
