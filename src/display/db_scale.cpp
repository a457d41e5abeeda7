#include "display/db_scale.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/bars.h"
#include "display/colours.h"
#include "platform/graphics.h"
#include "state/views.h"

namespace fftscope {
namespace {

uint16_t step_db() {
    return db_grid_step(dbrange);
}

double rows_per_db(int top, int zero) {
    return static_cast<double>(zero - top) / (dbrange ? dbrange : 1);
}

int line_y(uint16_t db, int top, int zero) {
    return top + static_cast<int>(db * rows_per_db(top, zero));
}

// log2 (1 + j / 256) for j = 0 to 256.
const std::array<double, 257> log2_steps = [] {
    std::array<double, 257> steps{};
    for (size_t j = 0; j < steps.size(); ++j) steps[j] = std::log2(1.0 + j / 256.0);
    return steps;
}();

// 20 log10 of a normal positive amplitude to within about 2e-5 dB, for placing it on a row:
// the exponent from the double's bits, the mantissa's log2 between the table's steps.
double row_db(double a) {
    constexpr int step_shift = 44;
    constexpr uint64_t between = (uint64_t{1} << step_shift) - 1;
    constexpr double db_per_octave = 6.0205999132796239;
    const auto bits = std::bit_cast<uint64_t>(a);
    const int exponent = static_cast<int>(bits >> 52) - 1023;
    const auto j = static_cast<size_t>((bits >> step_shift) & 0xFF);
    const double part = static_cast<double>(bits & between) * 0x1p-44;
    const double mantissa = log2_steps[j] + (log2_steps[j + 1] - log2_steps[j]) * part;
    return (exponent + mantissa) * db_per_octave;
}

} // namespace

uint16_t db_grid_step(uint16_t range_db) {
    return range_db <= 60 ? 10 : 20;
}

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
