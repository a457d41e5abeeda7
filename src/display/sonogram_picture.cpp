#include "display/sonogram_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "display/colour_map.h"
#include "display/db_scale.h"
#include "display/log_axis.h"
#include "fft/vectors.h"
#include "fft/view_steps.h"
#include "platform/font8x8.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {
namespace {

// Room round the plot: the frequencies' labels at the left, the header line and the titles
// above, the times below, the colour bar and its labels at the right.
constexpr int margin_left = 56, margin_top = 28, margin_bottom = 28, margin_right = 84;
constexpr int bar_gap = 12, bar_width = 16, tick_length = 4;
constexpr rgb_colour text_colour = {224, 224, 224}, line_colour = {144, 144, 144};

picture_plan plan;
rgb_picture image;
rgb_colour map[256]; // the colour of each 256th of the range, from its bottom

uint32_t top_bin;               // the bin at half the rate
std::vector<bin_span> row_bins; // row 0 at the top
// Per bin: the power of the column being gathered, of the block before this one and of this
// one, and what brings a power to full scale.
std::vector<double> gathered, before, block, to_full_scale;
int gathering; // the column gathered; -1 before the first block
double before_centre_s;

double column_s() {
    return (plan.to_s - plan.from_s) / plan.width;
}

void put(int x, int y, rgb_colour c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
}

void hline(int x1, int x2, int y, rgb_colour c) {
    for (int x = x1; x <= x2; ++x) put(x, y, c);
}

void vline(int x, int y1, int y2, rgb_colour c) {
    for (int y = y1; y <= y2; ++y) put(x, y, c);
}

// Only the glyphs' pixels are set; a character outside printable ASCII shows as '?', so
// that a name in another encoding never draws the font's graphics characters.
void text(int x, int y, const std::string& s, rgb_colour c) {
    for (const char ch : s) {
        const auto code = static_cast<unsigned char>(ch >= ' ' && ch <= '~' ? ch : '?');
        for (int row = 0; row < 8; ++row)
            for (int b = 0; b < 8; ++b)
                if (font8x8[code][row] & (0x80 >> b)) put(x + b, y + row, c);
        x += 8;
    }
}

int text_width(const std::string& s) {
    return 8 * static_cast<int>(s.size());
}

std::string printf_text(const char* format, double value) {
    char out[32];
    std::snprintf(out, sizeof out, format, value);
    return out;
}

log_scale log_rows() {
    return {log_scale_start(0, hz_per_bin()), nSamplesPerSec / 2.0, plan.height};
}

bool log_rows_span() {
    const log_scale s = log_rows();
    return s.lo_hz < s.hi_hz;
}

// The offset of a frequency from the bottom of the plot, in rows.
double offset_of(double hz) {
    if (logaxis) return log_scale_offset(log_rows(), hz);
    return hz / (nSamplesPerSec / 2.0) * plan.height;
}

double hz_at(double offset) {
    if (logaxis) return log_scale_hz(log_rows(), offset);
    return offset / plan.height * (nSamplesPerSec / 2.0);
}

void work_out_rows() {
    row_bins.assign(static_cast<size_t>(plan.height), bin_span{1, 0});
    if (logaxis && !log_rows_span()) return;
    for (int row = 0; row < plan.height; ++row) {
        const double o = plan.height - 1 - row;
        row_bins[static_cast<size_t>(row)] =
            bins_between(hz_at(o), hz_at(o + 1), hz_at(o + 0.5), hz_per_bin(), 1.0, top_bin);
    }
}

// The step of 1, 2 or 5 times a power of ten that puts labels at least min_px apart.
double step_of(double span, int pixels, int min_px) {
    for (double decade = 1.0;; decade *= 10.0)
        for (const double m : {1.0, 2.0, 5.0})
            if (m * decade / span * pixels >= min_px) return m * decade;
}

// "500", "1k", "2.5k", "10k".
std::string hz_label(double hz) {
    if (hz < 1000.0) return printf_text("%.0f", hz);
    return printf_text("%g", hz / 1000.0) + "k";
}

void frequency_tick(double hz, bool labelled, int& free_above) {
    const int y = margin_top + plan.height - 1 - static_cast<int>(std::floor(offset_of(hz)));
    if (y < margin_top || y >= margin_top + plan.height) return;
    hline(margin_left - (labelled ? tick_length : tick_length / 2), margin_left - 2, y,
          line_colour);
    if (!labelled || y + 4 > free_above) return;
    const std::string label = hz_label(hz);
    text(margin_left - tick_length - 4 - text_width(label), y - 4, label, text_colour);
    free_above = y - 5 - 4;
}

void draw_frequency_axis() {
    int free_above = image.height;
    if (logaxis) {
        log_tick ticks[most_log_ticks];
        const int n = log_rows_span() ? log_scale_ticks(log_rows(), ticks) : 0;
        for (int i = 0; i < n; ++i) frequency_tick(ticks[i].hz, ticks[i].labelled, free_above);
    } else {
        const double top_hz = nSamplesPerSec / 2.0;
        const double step = step_of(top_hz, plan.height, 40);
        for (double hz = 0; hz <= top_hz; hz += step) frequency_tick(hz, true, free_above);
    }
    text(margin_left - tick_length - 4 - text_width("Hz"), margin_top - 12, "Hz", text_colour);
}

// Steps of time that a reader counts in: seconds by 1, 2 and 5, then minutes and hours.
constexpr double time_steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05,  0.1,   0.2,   0.5,
                                 1,     2,     5,     10,   15,   30,    60,    120,   300,
                                 600,   900,   1800,  3600, 7200, 10800, 21600, 43200, 86400};

// Seconds while the plot ends within a minute ("12.5s"), else minutes and seconds ("2:30"),
// else hours too ("1:02:30").
std::string time_label(double t, double step) {
    if (plan.to_s < 60.0) {
        const int decimals = step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
        char out[32];
        std::snprintf(out, sizeof out, "%.*fs", decimals, t);
        return out;
    }
    const auto whole = static_cast<long>(std::lround(t));
    char out[32];
    if (plan.to_s < 3600.0)
        std::snprintf(out, sizeof out, "%ld:%02ld", whole / 60, whole % 60);
    else
        std::snprintf(out, sizeof out, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    return out;
}

void draw_time_axis() {
    const double span = plan.to_s - plan.from_s;
    double step = time_steps[std::size(time_steps) - 1];
    for (const double s : time_steps)
        if (s / span * plan.width >= 90) {
            step = s;
            break;
        }
    const int y = margin_top + plan.height + 1;
    // + 0.0: a first tick at -0 reads 0.
    const double first = std::ceil(plan.from_s / step - 1e-9) + 0.0;
    for (double i = first, t = i * step; t <= plan.to_s + 1e-9; t = ++i * step) {
        const int x = margin_left + static_cast<int>(std::lround((t - plan.from_s) / column_s()));
        vline(std::min(x, margin_left + plan.width - 1), y, y + tick_length - 1, line_colour);
        const std::string label = time_label(t, step);
        text(x - text_width(label) / 2, y + tick_length + 3, label, text_colour);
    }
}

// The bar from 0 dB at the top to the range's bottom, labelled every 10 or 20 dB.
void draw_colour_bar() {
    const int x = margin_left + plan.width + bar_gap;
    for (int row = 0; row < plan.height; ++row)
        hline(x, x + bar_width - 1, margin_top + row,
              map[255 - row * 255 / std::max(plan.height - 1, 1)]);
    const int step = db_grid_step(dbrange);
    for (int db = 0; db <= dbrange; db += step) {
        const int y =
            margin_top +
            static_cast<int>(std::lround(static_cast<double>(db) / dbrange * (plan.height - 1)));
        hline(x + bar_width + 1, x + bar_width + tick_length, y, line_colour);
        text(x + bar_width + tick_length + 3, y - 4, std::to_string(-db), text_colour);
    }
    text(x, margin_top - 12, "dB", text_colour);
}

void draw_frame() {
    const int left = margin_left - 1, right = margin_left + plan.width;
    const int top = margin_top - 1, bottom = margin_top + plan.height;
    hline(left, right, top, line_colour);
    hline(left, right, bottom, line_colour);
    vline(left, top, bottom, line_colour);
    vline(right, top, bottom, line_colour);
}

void draw_header() {
    const size_t room = static_cast<size_t>(std::max(image.width - 16, 0) / 8);
    text(8, 8, plan.header.substr(0, room), text_colour);
}

// A column from the powers of its bins: each row the largest of its bins at full scale.
void draw_column(int c, const std::vector<double>& power) {
    const uint16_t range_db = dbrange; // read once: the pixels' stores might alias it
    for (int row = 0; row < plan.height; ++row) {
        const bin_span s = row_bins[static_cast<size_t>(row)];
        double most = 0.0;
        for (uint32_t k = s.first; k <= s.last; ++k)
            most = std::max(most, power[k] * to_full_scale[k]);
        const double fraction = range_fraction(10.0 * std::log10(most), range_db);
        const int index =
            fraction > 0.0 ? static_cast<int>(std::lround(std::min(fraction, 1.0) * 255.0)) : 0;
        put(margin_left + c, margin_top + row, map[index]);
    }
}

int column_of(double centre_s) {
    const double c = std::floor((centre_s - plan.from_s) / column_s());
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(plan.width)));
}

// The columns from first up to last - 1 that no block is centred in, each from the block
// before them or this one, whichever is centred nearer.
void fill_between(int first, int last, double centre_s) {
    for (int c = std::max(first, 0); c < std::min(last, plan.width); ++c) {
        const double middle = plan.from_s + (c + 0.5) * column_s();
        draw_column(c, middle - before_centre_s <= centre_s - middle ? before : block);
    }
}

// Bins 0 to n's power, and with most, each the largest of most's and its own; two at a time.
void take_power(const double* __restrict re, const double* __restrict im, double* __restrict power,
                double* __restrict most, uint32_t n) {
    uint32_t k = 0;
    for (; k + 1 <= n; k += 2) {
        const pair2 r = load<pair2>(re + k), i = load<pair2>(im + k);
        const pair2 p = r * r + i * i;
        store(power + k, p);
        if (!most) continue;
        const pair2 m = load<pair2>(most + k);
        store(most + k, m < p ? p : m);
    }
    for (; k <= n; ++k) {
        power[k] = re[k] * re[k] + im[k] * im[k];
        if (most) most[k] = most[k] < power[k] ? power[k] : most[k];
    }
}

} // namespace

void picture_begin(const picture_plan& wanted) {
    plan = wanted;
    plan.width = std::clamp(plan.width, fewest_plot_pixels, most_plot_width);
    plan.height = std::clamp(plan.height, fewest_plot_pixels, most_plot_height);
    if (!(plan.to_s > plan.from_s)) plan.to_s = plan.from_s + 1.0;
    image.width = margin_left + plan.width + margin_right;
    image.height = margin_top + plan.height + margin_bottom;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    for (int i = 0; i < 256; ++i) map[i] = cubehelix(i / 255.0);
    top_bin = std::min(dLen / 2, spectrum_elements - 1);
    for (std::vector<double>* v : {&gathered, &before, &block, &to_full_scale})
        v->assign(top_bin + 1, 0.0);
    for (uint32_t k = 0; k <= top_bin; ++k)
        to_full_scale[k] = full_scale_factor(k) * full_scale_factor(k);
    work_out_rows();
    gathering = -1;
    draw_header();
    draw_frame();
    draw_frequency_axis();
    draw_time_axis();
    draw_colour_bar();
}

// A block in the column gathered (the usual case) takes no copy.
void picture_add_block(double centre_s) {
    const int c = column_of(centre_s);
    if (c == gathering) {
        take_power(real, imag, block.data(), gathered.data(), top_bin);
    } else {
        take_power(real, imag, block.data(), nullptr, top_bin);
        if (gathering < 0) {
            before = block;
            before_centre_s = centre_s;
            fill_between(0, c, centre_s);
        }
        if (gathering >= 0 && gathering < plan.width) draw_column(gathering, gathered);
        if (gathering >= 0) fill_between(gathering + 1, c, centre_s);
        gathering = c;
        gathered = block;
    }
    std::swap(before, block);
    before_centre_s = centre_s;
}

void picture_end() {
    if (gathering < 0) return;
    if (gathering < plan.width) draw_column(gathering, gathered);
    for (int c = std::max(gathering + 1, 0); c < plan.width; ++c) draw_column(c, before);
}

const rgb_picture& picture() {
    return image;
}

int picture_plot_x() {
    return margin_left;
}

int picture_plot_y() {
    return margin_top;
}

void reset_picture() {
    plan = {};
    image = {};
    row_bins.clear();
    gathered.clear();
    before.clear();
    block.clear();
    to_full_scale.clear();
    gathering = -1;
    before_centre_s = 0.0;
}

} // namespace fftscope
