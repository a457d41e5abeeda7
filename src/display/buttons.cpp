/*
 * Draws the on-screen buttons and tests whether the pointer stands on one. fill_butn copies the
 * fixed layout into butn and must run first, since the other routines read places and faces from
 * there. but draws one button in layers, frame, face and icon, and draw_buttons does so for those
 * now shown. The file and transport icons also depend on wave, so a change of wave shows only once
 * they are drawn again.
 */
#include "display/buttons.h"

#include <algorithm>
#include <iterator>

#include "display/colours.h"
#include "platform/graphics.h"
#include "pointer/msm.h"
#include "state/state.h"

namespace fftscope {

button butn[button_count];

namespace {

// The values from stop to single_step must stay consecutive and in the order of transport_icons,
// which draw_icon indexes by the distance from stop.
enum face : uint8_t {
    up_arrow,
    down_arrow,
    power,
    file,
    stop,
    rewind,
    fast_forward,
    play_face,
    single_step,
    spectrum,
    bars_face
};

// A row's place is the button's number. The 19 fixed buttons must come before the band arrows,
// since buttons_shown cuts the list by count alone.
constexpr button layout[button_count] = {
    // start frequency up, down
    {220, 394, 10, 10, up_arrow},
    {220, 405, 10, 10, down_arrow},
    // sample rate up, down
    {420, 394, 10, 10, up_arrow},
    {420, 405, 10, 10, down_arrow},
    // end frequency up, down
    {220, 417, 10, 10, up_arrow},
    {220, 428, 10, 10, down_arrow},
    // block length up, down
    {420, 417, 10, 10, up_arrow},
    {420, 428, 10, 10, down_arrow},
    // amplitude up, down
    {620, 417, 10, 10, up_arrow},
    {620, 428, 10, 10, down_arrow},
    // quit, file, stop, rewind, fast forward, play, single step, spectrum, bars
    {5, 443, 25, 20, power},
    {32, 443, 25, 20, file},
    {67, 443, 25, 20, stop},
    {94, 443, 25, 20, rewind},
    {121, 443, 25, 20, fast_forward},
    {148, 443, 25, 20, play_face},
    {175, 443, 25, 20, single_step},
    {202, 443, 25, 20, spectrum},
    {229, 443, 25, 20, bars_face},
    // band edges: per band low up, low down, high up, high down
    {70, 298, 10, 10, up_arrow},
    {70, 309, 10, 10, down_arrow},
    {140, 298, 10, 10, up_arrow},
    {140, 309, 10, 10, down_arrow},
    {70, 321, 10, 10, up_arrow},
    {70, 332, 10, 10, down_arrow},
    {140, 321, 10, 10, up_arrow},
    {140, 332, 10, 10, down_arrow},
    {70, 344, 10, 10, up_arrow},
    {70, 355, 10, 10, down_arrow},
    {140, 344, 10, 10, up_arrow},
    {140, 355, 10, 10, down_arrow},
    {70, 367, 10, 10, up_arrow},
    {70, 378, 10, 10, down_arrow},
    {140, 367, 10, 10, up_arrow},
    {140, 378, 10, 10, down_arrow},
};

// One row of an arrow: y offset, first and last x offset.
struct span {
    int8_t y, x1, x2;
};
constexpr span up_arrow_rows[] = {{2, 5, 5}, {3, 4, 6}, {4, 4, 6}, {5, 3, 7}, {6, 3, 7}, {7, 2, 8}};
// The up arrow's rows mirrored about row 5: each y is 10 less its counterpart there, so the tip
// moves from row 2 to row 8.
constexpr span down_arrow_rows[] = {{8, 5, 5}, {7, 4, 6}, {6, 4, 6},
                                    {5, 3, 7}, {4, 3, 7}, {3, 2, 8}};

// The bars icon: the x offset of each bar and the row its top reaches.
struct bar {
    int8_t x, top;
};
constexpr bar bar_icon[] = {{4, 12}, {6, 8}, {8, 4}, {10, 6}, {12, 10}, {14, 14}, {16, 14}};

struct shape {
    uint8_t count;
    pointtype v[4];
};
constexpr shape folder_back = {4, {{5, 4}, {17, 4}, {17, 17}, {5, 17}}};
constexpr shape folder_front = {4, {{9, 7}, {21, 7}, {17, 17}, {5, 17}}};
constexpr shape file_loaded = {4, {{9, 5}, {16, 5}, {16, 15}, {9, 15}}};

// The shapes of the transport faces, stop to single step.
struct icon {
    uint8_t count;
    shape shapes[3];
};
constexpr icon transport_icons[] = {
    {2, {{4, {{7, 3}, {10, 3}, {10, 17}, {7, 17}}}, {4, {{14, 3}, {17, 3}, {17, 17}, {14, 17}}}}},
    {2, {{3, {{3, 10}, {10, 3}, {10, 17}}}, {3, {{12, 10}, {19, 3}, {19, 17}}}}},
    {2, {{3, {{5, 3}, {12, 10}, {5, 17}}}, {3, {{14, 3}, {21, 10}, {14, 17}}}}},
    {1, {{3, {{5, 3}, {19, 10}, {5, 17}}}}},
    {3,
     {{4, {{5, 3}, {7, 3}, {7, 17}, {5, 17}}},
      {4, {{9, 3}, {11, 3}, {11, 17}, {9, 17}}},
      {3, {{13, 3}, {20, 10}, {13, 17}}}}},
};

// Released, the top and left edges are light and the other two black; pressed, the colours change
// places and the button looks sunken.
void draw_frame(const button& b, uint8_t s) {
    setcolor(s ? black : light_grey);
    line(b.x, b.y, b.x + b.w, b.y);
    line(b.x, b.y, b.x, b.y + b.h);
    setcolor(s ? light_grey : black);
    line(b.x, b.y + b.h, b.x + b.w, b.y + b.h);
    line(b.x + b.w, b.y, b.x + b.w, b.y + b.h);
}

// Fills only the inside of the frame, which wipes the icon drawn before, wherever the earlier
// state had shifted it.
void draw_face(const button& b) {
    setcolor(dark_grey);
    for (int j = 1; j <= b.h - 1; ++j) line(b.x + 1, b.y + j, b.x + b.w - 1, b.y + j);
}

// An arrow pressed moves right by s; dy is s for the down arrow, 0 for the up arrow.
template <size_t N> void draw_arrow(const button& b, const span (&rows)[N], int s, int dy) {
    for (const span& row : rows)
        line(b.x + s + row.x1, b.y + dy + row.y, b.x + s + row.x2, b.y + dy + row.y);
}

// The outline takes the current colour, black from draw_icon; only the inside takes fill.
void draw_shape(const button& b, uint8_t s, const shape& sh, int fill) {
    pointtype points[4];
    for (int i = 0; i < sh.count; ++i)
        points[i] = {static_cast<int16_t>(b.x + s + sh.v[i].x),
                     static_cast<int16_t>(b.y + sh.v[i].y)};
    setfillstyle(SOLID_FILL, fill);
    fillpoly(sh.count, points);
}

// No pressed state is passed in, so this icon stays put while the frame changes. The arcs of
// radius 6 and 5 make a thicker ring, open at the top for the stroke.
void draw_power(const button& b) {
    arc(b.x + 12, b.y + 10, 120, 60, 6);
    arc(b.x + 12, b.y + 10, 120, 60, 5);
    line(b.x + 12, b.y + 2, b.x + 12, b.y + 8);
}

void draw_bars_icon(const button& b, uint8_t s) {
    line(b.x + s + 4, b.y + 16, b.x + s + 20, b.y + 16);
    for (const bar& br : bar_icon) line(b.x + s + br.x, b.y + 16, b.x + s + br.x, b.y + br.top);
}

void draw_icon(const button& b, uint8_t s) {
    setcolor(black);
    switch (b.type) {
    case up_arrow: draw_arrow(b, up_arrow_rows, s, 0); break;
    case down_arrow: draw_arrow(b, down_arrow_rows, s, s); break;
    case power: draw_power(b); break;
    case file:
        if (wave == 0) {
            draw_shape(b, s, folder_back, light_green);
            draw_shape(b, s, folder_front, green);
        } else {
            draw_shape(b, s, file_loaded, black);
        }
        break;
    case stop:
    case rewind:
    case fast_forward:
    case play_face:
    case single_step: {
        // The transport looks inactive in live mode; stop always looks ready.
        const int fill = (b.type == stop || wave == 1) ? black : light_grey;
        const icon& ic = transport_icons[b.type - stop];
        for (int i = 0; i < ic.count; ++i) draw_shape(b, s, ic.shapes[i], fill);
        break;
    }
    case spectrum: outtextxy(b.x + s + 2, b.y + 7, "FFT"); break;
    case bars_face: draw_bars_icon(b, s); break;
    default: break;
    }
}

} // namespace

void fill_butn() {
    std::copy(std::begin(layout), std::end(layout), butn);
}

// n is not checked and must be below button_count. The face has to come before the icon, which it
// would otherwise paint over.
void but(uint8_t n, uint8_t state) {
    const button& b = butn[n];
    msm_hide();
    draw_frame(b, state);
    draw_face(b);
    draw_icon(b, state);
    msm_show();
}

// Tests the position last stored in msm_xpos and msm_ypos, without reading the pointer anew. Both
// edges count: an up arrow at y 394 reaches to 404 and the down arrow under it begins at 405, so
// no point hits both. A band arrow answers even while it is not shown, so the caller has to keep n
// below buttons_shown().
uint8_t chk_but(int16_t n) {
    const button& b = butn[n];
    return b.x <= msm_xpos && msm_xpos <= b.x + b.w && b.y <= msm_ypos && msm_ypos <= b.y + b.h;
}

// stats is used as a factor and must be 0 or 1: 19 + 1 * 16 gives 35, while 2 would give 51, past
// the end of butn.
int buttons_shown() {
    return first_band_button + stats * band_buttons;
}

void draw_buttons() {
    for (int n = 0; n < buttons_shown(); ++n) but(static_cast<uint8_t>(n), 0);
}

} // namespace fftscope
