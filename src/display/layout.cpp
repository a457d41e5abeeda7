#include "display/layout.h"

#include "display/graphics.h"
#include "pointer/msm.h"
#include "state/state.h"

namespace fftscope {

namespace {

constexpr int panel_outline = 7, panel_fill = 56;
constexpr int frame_lit = 63, frame_shaded = 7, view_black = 0;
constexpr int separator_y = 440, separator_right = 639;

} // namespace

void draw_screen() {
    msm_hide();
    setcolor(panel_outline);
    setfillstyle(SOLID_FILL, panel_fill);
    fillpoly(4, screen);
    msm_show();
    draw_view();
    clear_view();
}

// Lit from the top left: white there, light grey at the right and bottom. The bottom
// edge lies on the view's last row, the other three one pixel outside the view.
void draw_view() {
    const int left = static_cast<int>(wdstart) - 1;
    const int right = static_cast<int>(wdend) + 1;
    const int top = static_cast<int>(ytop) - 1;
    const int bottom = static_cast<int>(zeroline) + 16;
    msm_hide();
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    setcolor(frame_shaded);
    line(right, top, right, bottom);
    line(right, bottom, left, bottom);
    line(0, separator_y, separator_right, separator_y);
    setcolor(frame_lit);
    line(left, bottom, left, top);
    line(left, top, right, top);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    msm_show();
}

void clear_view() {
    msm_hide();
    setcolor(view_black);
    setfillstyle(SOLID_FILL, view_black);
    fillpoly(4, view);
    msm_show();
}

} // namespace fftscope
