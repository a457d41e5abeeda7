#include "display/db_scale.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "display/bars.h"
#include "display/colours.h"
#include "platform/graphics.h"
#include "state/views.h"

namespace fftscope {
namespace {

// A line every 10 dB over ranges up to 60 dB, every 20 dB over wider ones.
uint16_t step_db() {
    return dbrange <= 60 ? 10 : 20;
}

double rows_per_db(int top, int zero) {
    return static_cast<double>(zero - top) / (dbrange ? dbrange : 1);
}

int line_y(uint16_t db, int top, int zero) {
    return top + static_cast<int>(db * rows_per_db(top, zero));
}

// 20 log10 of a positive amplitude to within about 1e-5 dB, for placing it on a row: the
// exponent from the double's bits, and the mantissa m, brought within 1/sqrt 2 .. sqrt 2,
// by the series of ln m in t = (m - 1) / (m + 1), whose terms after t^5 stay below 2e-6.
double row_db(double a) {
    constexpr uint64_t mantissa_bits = (uint64_t{1} << 52) - 1, one = uint64_t{1023} << 52;
    const auto bits = std::bit_cast<uint64_t>(a);
    int exponent = static_cast<int>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & mantissa_bits) | one);
    if (m > std::numbers::sqrt2) {
        m *= 0.5;
        ++exponent;
    }
    const double t = (m - 1.0) / (m + 1.0), t2 = t * t;
    const double ln_m = 2.0 * t * (1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0)));
    constexpr double db_per_octave = 6.0205999132796239, db_per_neper = 8.6858896380650366;
    return exponent * db_per_octave + ln_m * db_per_neper;
}

} // namespace

double level_db(double amplitude) {
    return 20.0 * std::log10(amplitude);
}

// Silence, a subnormal amplitude and a NaN stand on the zero line.
int16_t db_y(double amplitude, int top, int zero) {
    if (!(amplitude >= 0x1p-1022)) return static_cast<int16_t>(zero);
    const double y = top - row_db(amplitude) * rows_per_db(top, zero);
    if (!(y < zero)) return static_cast<int16_t>(zero);
    return static_cast<int16_t>(y > top ? y : top);
}

void draw_db_grid(int left, int right, int top, int zero) {
    setcolor(dark_grey);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    for (uint16_t db = 0; db < dbrange; db += step_db()) {
        const int y = line_y(db, top, zero);
        line(left, y, right, y);
        bars_overdrawn_row(y);
    }
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

void draw_db_labels(int right, int top, int zero) {
    setcolor(light_grey);
    for (uint16_t db = 0; db < dbrange; db += step_db()) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", -static_cast<int>(db));
        const int width = 8 * static_cast<int>(std::strlen(text));
        outtextxy(right - width - 2, line_y(db, top, zero) + 2, text);
    }
}

} // namespace fftscope
