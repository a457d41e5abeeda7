/*
 * Converts between frequencies and columns on a logarithmic scale and finds the bins that each
 * column shows. The log_scale functions work on whatever scale they are passed, while the log_axis
 * ones share the axis kept in now and the table in spans. log_axis_set_up must come first, and
 * columns, frequencies and bins may be asked for only while log_axis_spans() holds.
 */
#include "display/log_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/bars.h"
#include "display/colours.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"

namespace fftscope {
namespace {

constexpr double lowest_start_hz = 20.0;

struct axis {
    double lo_hz, hi_hz, hzbin;
    int left, right;
    uint32_t last_bin;
    bool operator==(const axis&) const = default;
};
// The columns' bins are worked out whenever the axis spans any frequencies.
axis now;
bin_span spans[screen_width];

log_scale scale_now() {
    return {now.lo_hz, now.hi_hz, now.right - now.left};
}

// Reads the axis through log_axis_hz, so now must already hold the new one.
void work_out_spans() {
    for (int c = now.left; c < now.right; ++c)
        spans[c - now.left] = bins_between(log_axis_hz(c), log_axis_hz(c + 1), log_axis_hz(c + 0.5),
                                           now.hzbin, 1.0, now.last_bin);
}

} // namespace

bin_span bins_between(double lo_hz, double hi_hz, double mid_hz, double hzbin, double lowest,
                      double highest) {
    if (highest < lowest) return {1, 0};
    // A bin exactly at hi_hz is left to the next stretch. With bins 10 Hz apart, 95 to 120 Hz
    // gives bins 10 to 11; 101 to 105 Hz gives 11 to 10, which is none, so the middle, 103 Hz,
    // rounds to bin 10.
    const double first = std::max(std::ceil(lo_hz / hzbin), lowest);
    const double last = std::min(std::ceil(hi_hz / hzbin) - 1.0, highest);
    if (first <= last) return {static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
    const double nearest = std::clamp(std::round(mid_hz / hzbin), lowest, highest);
    return {static_cast<uint32_t>(nearest), static_cast<uint32_t>(nearest)};
}

double log_scale_start(uint32_t start_hz, double hzbin) {
    return std::max({static_cast<double>(start_hz), lowest_start_hz, hzbin});
}

// Octaves above lo_hz divided by octaves per pixel: from 20 to 20480 Hz over 500 pixels, 640 Hz
// lies 5 of 10 octaves up, at offset 250.
double log_scale_offset(const log_scale& s, double hz) {
    return std::log2(hz / s.lo_hz) / (std::log2(s.hi_hz / s.lo_hz) / s.pixels);
}

double log_scale_hz(const log_scale& s, double offset) {
    return s.lo_hz * std::exp2(offset * (std::log2(s.hi_hz / s.lo_hz) / s.pixels));
}

// lo_hz must be above 0, or decade would stay at 0 and the loop never end. From 43 Hz the decades
// start at 10 and the first tick is 50.
int log_scale_ticks(const log_scale& s, log_tick (&ticks)[most_log_ticks]) {
    int n = 0;
    for (double decade = std::pow(10.0, std::floor(std::log10(s.lo_hz))); decade <= s.hi_hz;
         decade *= 10.0)
        for (int m = 1; m <= 9 && n < most_log_ticks; ++m) {
            const double hz = m * decade;
            if (hz >= s.lo_hz && hz <= s.hi_hz) ticks[n++] = {hz, m == 1 || m == 2 || m == 5};
        }
    return n;
}

void log_label(char (&text)[8], double hz) {
    if (hz >= 1000.0)
        std::snprintf(text, sizeof text, "%dk", static_cast<int>(std::lround(hz / 1000.0)));
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(hz)));
}

void log_axis_set_up(uint32_t start_hz, uint32_t end_hz, double hzbin, int left, int right,
                     uint32_t last_bin) {
    const axis wanted = {
        log_scale_start(start_hz, hzbin), static_cast<double>(end_hz), hzbin, left, right,
        std::max<uint32_t>(last_bin, 1)};
    if (wanted == now) return;
    now = wanted;
    if (log_axis_spans()) work_out_spans();
}

// The width limit keeps every column inside spans. A start raised to 20 Hz can pass a low end
// frequency, such as 15 Hz, and then there is no axis.
bool log_axis_spans() {
    return now.lo_hz < now.hi_hz && now.left < now.right && now.right - now.left <= screen_width;
}

double log_axis_x(double hz) {
    return now.left + log_scale_offset(scale_now(), hz);
}

double log_axis_hz(double x) {
    return log_scale_hz(scale_now(), x - now.left);
}

bin_span log_axis_bins(int c) {
    return spans[std::clamp(c - now.left, 0, now.right - now.left - 1)];
}

// A labelled line reaches below the zero line with its label beside it, as on the linear
// axis; labels that would run into the one before, or the view's right edge, are left off.
void draw_log_grid(int top, int zero) {
    if (!log_axis_spans()) return;
    setcolor(dark_grey);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    log_tick ticks[most_log_ticks];
    const int n = log_scale_ticks(scale_now(), ticks);
    int free_x = now.left;
    for (int i = 0; i < n; ++i) {
        const int x = static_cast<int>(log_axis_x(ticks[i].hz));
        if (x >= now.right) break;
        bars_overdrawn(x, top, x, zero);
        if (!ticks[i].labelled) {
            line(x, top, x, zero);
            continue;
        }
        line(x, top, x, zero + 15);
        char text[8];
        log_label(text, ticks[i].hz);
        const int end = x + 2 + 8 * static_cast<int>(std::strlen(text));
        // Only the label is dropped, as the line is already drawn. After "20" at x 50, whose text
        // ends at 68, the next text may start at 76.
        if (x + 2 < free_x || x >= now.right - 30) continue;
        outtextxy(x + 2, zero + 5, text);
        free_x = end + 8;
    }
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

} // namespace fftscope
