#include "platform/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <numbers>

#include "platform/console.h"
#include "platform/font8x8.h"
#include "platform/framebuffer.h"

namespace {

constexpr int background_colour = 0;
// Enough crossings for any polygon the screen needs; larger ones are not drawn.
constexpr int max_poly_points = 64;

int draw_colour = 15;
int line_style = SOLID_LINE;
int line_thickness = NORM_WIDTH;
int fill_pattern = SOLID_FILL;
int fill_colour = 15;

int low_bits(int colour) {
    return colour & 0xF;
}

// The machine's int is 16 bits wide: coordinates beyond that wrap as they would there,
// which also bounds every line to 65536 steps.
int machine_int(int v) {
    return static_cast<int16_t>(v);
}

void plot(int x, int y, int colour) {
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
    framebuffer[y][x] = static_cast<uint8_t>(colour);
    framebuffer_changed = true;
}

struct pen {
    int colour;
    bool dotted;
    bool thick;
};

bool dot_drawn(const pen& p, int from_first) {
    return !p.dotted || from_first % 4 < 2;
}

// Vertical and horizontal lines, most of what the screen draws, go straight along their
// column or row, clipped once: the same pixels as the walk of draw_line. A thick one takes
// the pixel to the right of a column, or below a row.
void draw_straight(bool vertical, int across, int from, int to, pen p) {
    const int along_end = vertical ? screen_height : screen_width;
    const int across_end = vertical ? screen_width : screen_height;
    const int first = std::max(std::min(from, to), 0);
    const int last = std::min(std::max(from, to), along_end - 1);
    const bool line_on = across >= 0 && across < across_end;
    const bool next_on = p.thick && across + 1 >= 0 && across + 1 < across_end;
    if (first > last || (!line_on && !next_on)) return;
    const auto c = static_cast<uint8_t>(p.colour);
    const ptrdiff_t next = vertical ? 1 : screen_width;
    for (int t = first; t <= last; ++t) {
        if (!dot_drawn(p, std::abs(t - from))) continue;
        uint8_t* pixel = vertical ? &framebuffer[t][across] : &framebuffer[across][t];
        if (line_on) *pixel = c;
        if (next_on) pixel[next] = c;
    }
    framebuffer_changed = true;
}

// Bresenham along the major axis, always walked in increasing major coordinate so that a
// line and its reverse set the same pixels; the dot pattern still counts from (x1, y1).
void draw_line(int x1, int y1, int x2, int y2, pen p) {
    if (x1 == x2 && y1 != y2) return draw_straight(true, x1, y1, y2, p);
    if (y1 == y2 && x1 != x2) return draw_straight(false, y1, x1, x2, p);
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const bool mostly_horizontal = dx >= dy;
    const bool reversed = mostly_horizontal ? x2 < x1 : y2 < y1;
    if (reversed) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int steps = std::max(dx, dy);
    const int minor_step = mostly_horizontal ? (y2 >= y1 ? 1 : -1) : (x2 >= x1 ? 1 : -1);
    const int major_delta = steps, minor_delta = std::min(dx, dy);
    int error = 2 * minor_delta - major_delta;
    int x = x1, y = y1;
    for (int i = 0; i <= steps; ++i) {
        if (dot_drawn(p, reversed ? steps - i : i)) {
            plot(x, y, p.colour);
            if (p.thick && mostly_horizontal) plot(x, y + 1, p.colour);
            if (p.thick && !mostly_horizontal) plot(x + 1, y, p.colour);
        }
        if (error > 0) {
            (mostly_horizontal ? y : x) += minor_step;
            error -= 2 * major_delta;
        }
        error += 2 * minor_delta;
        ++(mostly_horizontal ? x : y);
    }
}

pen current_pen() {
    return {draw_colour, line_style == DOTTED_LINE, line_thickness == THICK_WIDTH};
}

// The crossings of scanline y with the polygon's edges, counting each edge over the
// half-open span [top, bottom) so that a vertex shared by two edges counts once.
int scanline_crossings(int n, const pointtype* pts, int y, double* xs) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const pointtype a = pts[i], b = pts[(i + 1) % n];
        if (a.y == b.y || y < std::min(a.y, b.y) || y >= std::max(a.y, b.y)) continue;
        const double t = static_cast<double>(y - a.y) / (b.y - a.y);
        xs[count++] = a.x + t * (b.x - a.x);
    }
    std::sort(xs, xs + count);
    return count;
}

void fill_interior(int n, const pointtype* pts, int colour) {
    int top = pts[0].y, bottom = pts[0].y;
    for (int i = 1; i < n; ++i) {
        top = std::min<int>(top, pts[i].y);
        bottom = std::max<int>(bottom, pts[i].y);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, screen_height - 1);
    double xs[max_poly_points];
    for (int y = top; y <= bottom; ++y) {
        const int count = scanline_crossings(n, pts, y, xs);
        for (int i = 0; i + 1 < count; i += 2) {
            const int left = std::max(0, static_cast<int>(std::ceil(xs[i])));
            const int right = std::min(screen_width - 1, static_cast<int>(std::floor(xs[i + 1])));
            for (int x = left; x <= right; ++x) plot(x, y, colour);
        }
    }
}

void draw_outline(int n, const pointtype* pts, pen p) {
    for (int i = 0; i < n; ++i) {
        const pointtype a = pts[i], b = pts[(i + 1) % n];
        draw_line(a.x, a.y, b.x, b.y, p);
    }
}

// Whether angle a (degrees, [0, 360)) lies on the counter-clockwise sweep from start.
bool on_sweep(double a, double start, double sweep) {
    const double from_start = std::fmod(a - start + 360.0, 360.0);
    return from_start <= sweep;
}

void plot_if_on_sweep(int cx, int cy, int dx, int dy, double start, double sweep) {
    // Screen y grows downwards, so 90 degrees is straight up.
    double a = std::atan2(-dy, dx) * 180.0 / std::numbers::pi;
    if (a < 0) a += 360.0;
    if (on_sweep(a, start, sweep)) plot(cx + dx, cy + dy, draw_colour);
}

} // namespace

// There is one adapter and one mode, so the driver, mode and path ask nothing.
void initgraph(int*, int*, const char*) {
    framebuffer_clear();
    draw_colour = 15;
    line_style = SOLID_LINE;
    line_thickness = NORM_WIDTH;
    fill_pattern = SOLID_FILL;
    fill_colour = 15;
    console_set_graphics(true);
}

void closegraph() {
    console_set_graphics(false);
}

void setcolor(int color) {
    draw_colour = low_bits(color);
}

int getcolor() {
    return draw_colour;
}

void setlinestyle(int linestyle, unsigned, int thickness) {
    line_style = linestyle;
    line_thickness = thickness;
}

void line(int x1, int y1, int x2, int y2) {
    draw_line(machine_int(x1), machine_int(y1), machine_int(x2), machine_int(y2), current_pen());
}

void setfillstyle(int pattern, int color) {
    fill_pattern = pattern;
    fill_colour = low_bits(color);
}

// The interior spans and the edges themselves take the fill colour; the outline is then
// drawn over the edges.
void fillpoly(int numpoints, const pointtype* polypoints) {
    if (!polypoints || numpoints < 1 || numpoints > max_poly_points) return;
    const int colour = fill_pattern == EMPTY_FILL ? background_colour : fill_colour;
    fill_interior(numpoints, polypoints, colour);
    draw_outline(numpoints, polypoints, {colour, false, false});
    draw_outline(numpoints, polypoints, current_pen());
}

void outtextxy(int x, int y, const char* text) {
    x = machine_int(x);
    y = machine_int(y);
    for (; *text; ++text, x += 8) {
        const uint8_t* glyph = font8x8[static_cast<uint8_t>(*text)];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (glyph[r] & (0x80 >> c)) plot(x + c, y + r, draw_colour);
    }
}

void putpixel(int x, int y, int color) {
    plot(machine_int(x), machine_int(y), low_bits(color));
}

// Midpoint circle, each of its eight symmetric points kept when its angle lies on the
// sweep. An end angle below the start wraps through 360; a sweep of 360 or more is the
// whole circle.
void arc(int x, int y, int stangle, int endangle, int radius) {
    x = machine_int(x);
    y = machine_int(y);
    radius = machine_int(radius);
    if (radius < 0) return;
    const int span = endangle - stangle;
    const double start = ((stangle % 360) + 360) % 360;
    const double sweep = span >= 360 ? 360.0 : ((span % 360) + 360) % 360;
    int dx = radius, dy = 0, error = 1 - radius;
    while (dy <= dx) {
        const int octant_points[8][2] = {{dx, dy},   {dy, dx},   {-dy, dx}, {-dx, dy},
                                         {-dx, -dy}, {-dy, -dx}, {dy, -dx}, {dx, -dy}};
        for (const auto& pt : octant_points) plot_if_on_sweep(x, y, pt[0], pt[1], start, sweep);
        ++dy;
        if (error < 0) {
            error += 2 * dy + 1;
        } else {
            --dx;
            error += 2 * (dy - dx) + 1;
        }
    }
}
