#include "display/bars.h"

#include <algorithm>
#include <iterator>

#include "display/colours.h"
#include "platform/framebuffer.h"

namespace fftscope {
namespace {

struct column_rows {
    int top, bottom; // none when top > bottom
    bool operator==(const column_rows&) const = default;
};
constexpr column_rows no_rows = {1, 0};

bool empty(column_rows r) {
    return r.top > r.bottom;
}

column_rows joined(column_rows a, column_rows b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.top, b.top), std::max(a.bottom, b.bottom)};
}

int zero_row;

// The rows this call's bars cover in each column, where they all lie on the screen. A bar's
// rows always hold the row above the zero line, so the bars of a column cover one run.
column_rows planned[screen_width];

// What each column shows of the bars as last drawn: its rows and, where they are all of one
// colour, that colour (else multicoloured); and what was drawn over them since.
constexpr uint8_t multicoloured = 0xFF;
column_rows shown[screen_width];
uint8_t shown_colour[screen_width];
column_rows overdrawn[screen_width];
bool row_overdrawn[screen_height];
int16_t overdrawn_rows[screen_height]; // the rows overdrawn across the view, in the order met
int overdrawn_row_count;

column_rows bar_rows(pointtype p) {
    const int base = zero_row - 1;
    return {std::min<int>(p.y, base), std::max<int>(p.y, base)};
}

bool on_screen(const pointtype* points, int32_t n) {
    if (zero_row < 1 || zero_row >= screen_height) return false;
    for (int32_t i = 0; i < n; ++i)
        if (points[i].x < 0 || points[i].x >= screen_width || points[i].y < 0 ||
            points[i].y >= screen_height)
            return false;
    return true;
}

void fill_column(int x, column_rows rows, uint8_t colour) {
    for (int y = rows.top; y <= rows.bottom; ++y) framebuffer[y][x] = colour;
}

void erase_column(int x, column_rows old) {
    const column_rows now = planned[x];
    if (empty(now)) return fill_column(x, old, black);
    if (old.top < now.top) fill_column(x, {old.top, std::min(old.bottom, now.top - 1)}, black);
    if (old.bottom > now.bottom)
        fill_column(x, {std::max(old.top, now.bottom + 1), old.bottom}, black);
}

// The bins first to last - 1 share column x: laid from the last back, each only where the
// later ones left room. Their rows and their one colour, if they have one, are returned.
column_rows fill_bins(int x, const pointtype* points, const uint8_t* colours, int32_t first,
                      int32_t last, uint8_t& colour) {
    column_rows covered = bar_rows(points[last - 1]);
    colour = colours[last - 1] & 0x0F;
    fill_column(x, covered, colour);
    for (int32_t i = last - 1; i > first; --i) {
        const column_rows rows = bar_rows(points[i - 1]);
        const uint8_t c = colours[i - 1] & 0x0F;
        if (rows.top < covered.top) fill_column(x, {rows.top, covered.top - 1}, c);
        if (rows.bottom > covered.bottom) fill_column(x, {covered.bottom + 1, rows.bottom}, c);
        covered = joined(covered, rows);
        if (c != colour) colour = multicoloured;
    }
    return covered;
}

// A column whose bar keeps its colour: the rows it did not show before, and those drawn over.
void fill_changes(int x, column_rows rows, uint8_t colour) {
    const column_rows before = shown[x];
    if (rows.top < before.top)
        fill_column(x, {rows.top, std::min(rows.bottom, before.top - 1)}, colour);
    if (rows.bottom > before.bottom)
        fill_column(x, {std::max(rows.top, before.bottom + 1), rows.bottom}, colour);
    const column_rows over = overdrawn[x];
    if (!empty(over))
        fill_column(x, {std::max(rows.top, over.top), std::min(rows.bottom, over.bottom)}, colour);
    for (int i = 0; i < overdrawn_row_count; ++i) {
        const int y = overdrawn_rows[i];
        if (y >= rows.top && y <= rows.bottom) framebuffer[y][x] = colour;
    }
}

bool one_colour(const uint8_t* colours, int32_t first, int32_t last, uint8_t& colour) {
    colour = colours[first] & 0x0F;
    for (int32_t i = first + 1; i < last; ++i)
        if ((colours[i] & 0x0F) != colour) return false;
    return true;
}

void forget_overdrawn() {
    std::fill(std::begin(overdrawn), std::end(overdrawn), no_rows);
    for (int i = 0; i < overdrawn_row_count; ++i) row_overdrawn[overdrawn_rows[i]] = false;
    overdrawn_row_count = 0;
}

} // namespace

void plan_bars(const pointtype* points, int32_t n, int zero) {
    zero_row = zero;
    std::fill(std::begin(planned), std::end(planned), no_rows);
    if (!on_screen(points, n)) return;
    for (int32_t i = 0; i < n; ++i)
        planned[points[i].x] = joined(planned[points[i].x], bar_rows(points[i]));
}

void erase_bars(const pointtype* points, int32_t n) {
    setcolor(black);
    if (!on_screen(points, n)) {
        for (int32_t i = 0; i < n; ++i) line(points[i].x, zero_row - 1, points[i].x, points[i].y);
        forget_bars();
        return;
    }
    for (int32_t i = 0; i < n;) {
        column_rows rows = bar_rows(points[i]);
        int32_t j = i + 1;
        for (; j < n && points[j].x == points[i].x; ++j) rows = joined(rows, bar_rows(points[j]));
        erase_column(points[i].x, rows);
        i = j;
    }
    framebuffer_changed = true;
}

void draw_bars(const pointtype* points, const uint8_t* colours, int32_t n) {
    if (!on_screen(points, n)) {
        for (int32_t i = 0; i < n; ++i) {
            setcolor(colours[i]);
            line(points[i].x, zero_row - 1, points[i].x, points[i].y);
        }
        forget_bars();
        return;
    }
    column_rows now[screen_width];
    std::fill(std::begin(now), std::end(now), no_rows);
    for (int32_t last = n; last > 0;) {
        const int16_t x = points[last - 1].x;
        int32_t first = last - 1;
        while (first > 0 && points[first - 1].x == x) --first;
        uint8_t colour;
        if (one_colour(colours, first, last, colour) && colour == shown_colour[x] &&
            !empty(shown[x])) {
            now[x] = planned[x];
            fill_changes(x, now[x], colour);
        } else {
            now[x] = fill_bins(x, points, colours, first, last, colour);
        }
        shown_colour[x] = colour;
        last = first;
    }
    std::copy(std::begin(now), std::end(now), std::begin(shown));
    forget_overdrawn();
    framebuffer_changed = true;
}

void bars_overdrawn(int x1, int y1, int x2, int y2) {
    for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), screen_width - 1);
         ++x)
        overdrawn[x] = joined(overdrawn[x], {std::min(y1, y2), std::max(y1, y2)});
}

void bars_overdrawn_row(int y) {
    if (y < 0 || y >= screen_height || row_overdrawn[y]) return;
    row_overdrawn[y] = true;
    overdrawn_rows[overdrawn_row_count++] = static_cast<int16_t>(y);
}

void forget_bars() {
    std::fill(std::begin(shown), std::end(shown), no_rows);
    std::fill(std::begin(shown_colour), std::end(shown_colour), multicoloured);
    forget_overdrawn();
}

} // namespace fftscope
