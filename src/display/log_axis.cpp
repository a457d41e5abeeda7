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
axis now;
bool spans_worked_out;
bin_span spans[screen_width];

double octaves_per_px() {
    return std::log2(now.hi_hz / now.lo_hz) / (now.right - now.left);
}

uint32_t bin_at_or_above(double hz) {
    return static_cast<uint32_t>(std::max(1.0, std::ceil(hz / now.hzbin)));
}

void work_out_spans() {
    for (int c = now.left; c < now.right; ++c) {
        const double lo = log_axis_hz(c), hi = log_axis_hz(c + 1);
        bin_span s = {bin_at_or_above(lo), std::min(bin_at_or_above(hi) - 1, now.last_bin)};
        if (s.first > s.last) {
            const double middle = std::round(log_axis_hz(c + 0.5) / now.hzbin);
            s.first = s.last = static_cast<uint32_t>(std::clamp(middle, 1.0, double(now.last_bin)));
        }
        spans[c - now.left] = s;
    }
    spans_worked_out = true;
}

// "20", "500", "1k", "20k".
void label_text(char (&text)[8], double hz) {
    if (hz >= 1000.0)
        std::snprintf(text, sizeof text, "%dk", static_cast<int>(std::lround(hz / 1000.0)));
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(hz)));
}

} // namespace

void log_axis_set_up(uint32_t start_hz, uint32_t end_hz, double hzbin, int left, int right,
                     uint32_t last_bin) {
    const axis wanted = {std::max({static_cast<double>(start_hz), lowest_start_hz, hzbin}),
                         static_cast<double>(end_hz),
                         hzbin,
                         left,
                         right,
                         std::max<uint32_t>(last_bin, 1)};
    if (wanted == now && spans_worked_out) return;
    now = wanted;
    spans_worked_out = false;
    if (log_axis_spans()) work_out_spans();
}

bool log_axis_spans() {
    return now.lo_hz < now.hi_hz && now.left < now.right && now.right - now.left <= screen_width;
}

double log_axis_x(double hz) {
    return now.left + std::log2(hz / now.lo_hz) / octaves_per_px();
}

double log_axis_hz(double x) {
    return now.lo_hz * std::exp2((x - now.left) * octaves_per_px());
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
    int free_x = now.left;
    for (double decade = std::pow(10.0, std::floor(std::log10(now.lo_hz))); decade <= now.hi_hz;
         decade *= 10.0) {
        for (int m = 1; m <= 9; ++m) {
            const double hz = m * decade;
            if (hz < now.lo_hz) continue;
            const int x = static_cast<int>(log_axis_x(hz));
            if (x >= now.right) break;
            bars_overdrawn(x, top, x, zero);
            if (m != 1 && m != 2 && m != 5) {
                line(x, top, x, zero);
                continue;
            }
            line(x, top, x, zero + 15);
            char text[8];
            label_text(text, hz);
            const int end = x + 2 + 8 * static_cast<int>(std::strlen(text));
            if (x + 2 < free_x || x >= now.right - 30) continue;
            outtextxy(x + 2, zero + 5, text);
            free_x = end + 8;
        }
    }
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

} // namespace fftscope
