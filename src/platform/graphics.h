// The graphics operations of the 640 x 480, 16-colour screen. Only the low four bits of
// a colour number count.
#pragma once
#include <cstdint>

struct pointtype {
    int16_t x, y;
};

enum line_styles { SOLID_LINE = 0, DOTTED_LINE = 1 };
enum line_widths { NORM_WIDTH = 1, THICK_WIDTH = 2 };
enum fill_patterns { EMPTY_FILL = 0, SOLID_FILL = 1 };

// Driver 0 detects, mode 0 is the only mode; the path is where a driver file would be.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
void closegraph();

void setcolor(int color);
int getcolor();
// Dotted lines repeat two pixels on, two off from their first end point. A thick line
// is two pixels wide: the extra pixel lies below a mostly horizontal line and to the
// right of a mostly vertical one.
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void line(int x1, int y1, int x2, int y2); // both end points are drawn
void setfillstyle(int pattern, int color);
// Fills the interior in the fill colour, then draws the outline in the current colour
// and line style.
void fillpoly(int numpoints, const pointtype* polypoints);
// The built-in 8 x 8 font with (x, y) the top left of the first character; only the
// glyphs' own pixels are set.
void outtextxy(int x, int y, const char* text);
void putpixel(int x, int y, int color);
// Counter-clockwise (degrees, 0 at 3 o'clock) from stangle to endangle: 120 to 60 is 300.
void arc(int x, int y, int stangle, int endangle, int radius);
