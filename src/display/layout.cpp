#include "display/layout.h"

#include "display/colours.h"
#include "platform/graphics.h"
#include "pointer/msm.h"
#include "state/state.h"

namespace fftscope {

namespace {

constexpr int separator_y = 440, separator_right = 639;

} // namespace

void draw_screen() {
    msm_hide();
    setcolor(light_grey);
    setfillstyle(SOLID_FILL, dark_grey);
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
    setcolor(light_grey);
    line(right, top, right, bottom);
    line(right, bottom, left, bottom);
    line(0, separator_y, separator_right, separator_y);
    setcolor(white);
    line(left, bottom, left, top);
    line(left, top, right, top);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    msm_show();
}

void clear_view() {
    msm_hide();
    setcolor(black);
    setfillstyle(SOLID_FILL, black);
    fillpoly(4, view);
    msm_show();
}

} // namespace fftscope
