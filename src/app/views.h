// The views as the user chooses them: by their keys, and from the command line at start.
#pragma once
#include <cstdint>

#include "state/views.h"

namespace fftscope {

struct view_request {
    uint8_t db = 0, log = 0;
    uint8_t window = rectangular_window;
    uint8_t average = no_average;
    uint16_t blocks = 16; // of the average
    uint8_t hold = 0;
    uint8_t waterfall = 0;
    uint16_t range_db = 0; // 0 keeps the start-up range
};

// The views the command line asks for; start-up applies them, the window's run and the
// batch's alike.
extern view_request start_views;
// The view state as asked, before anything is drawn.
void apply_views(const view_request& views);

// The keys' actions: the dB scale and the log axis on or off, the next window, the next
// kind of average (off, exponential, linear), the hold on (afresh) or off, the waterfall on
// or off.
void toggle_db();
void toggle_log();
void next_window();
void next_average();
void toggle_hold();
void toggle_waterfall();

} // namespace fftscope
