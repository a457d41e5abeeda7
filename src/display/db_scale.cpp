#include "display/db_scale.h"

#include <cmath>
#include <cstdio>
#include <cstring>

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

} // namespace

double level_db(double amplitude) {
    return 20.0 * std::log10(amplitude);
}

int16_t db_y(double amplitude, int top, int zero) {
    const double y = top - level_db(amplitude) * rows_per_db(top, zero);
    if (!(y < zero)) return static_cast<int16_t>(zero);
    return static_cast<int16_t>(y > top ? y : top);
}

void draw_db_grid(int left, int right, int top, int zero) {
    setcolor(dark_grey);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    for (uint16_t db = 0; db < dbrange; db += step_db()) {
        const int y = line_y(db, top, zero);
        line(left, y, right, y);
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
