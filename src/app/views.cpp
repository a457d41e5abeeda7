#include "app/views.h"

#include <algorithm>

#include "app/title.h"
#include "display/layout.h"
#include "fft/view_steps.h"

namespace fftscope {

view_request start_views;

void apply_views(const view_request& views) {
    dbscale = views.db ? 1 : 0;
    logaxis = views.log ? 1 : 0;
    window_kind = views.window < window_kinds_count ? views.window : uint8_t(rectangular_window);
    average = views.average < average_kinds_count ? views.average : uint8_t(no_average);
    avgblocks = std::clamp(views.blocks, fewest_average_blocks, most_average_blocks);
    hold = views.hold ? 1 : 0;
    waterfall = views.waterfall ? 1 : 0;
    if (views.range_db != 0)
        dbrange = std::clamp(views.range_db, narrowest_db_range, widest_db_range);
}

void toggle_db() {
    dbscale = 1 - dbscale;
    show_title();
}

void toggle_log() {
    logaxis = 1 - logaxis;
    show_title();
}

// The average and the hold start again with the new window.
void next_window() {
    window_kind = static_cast<uint8_t>((window_kind + 1) % window_kinds_count);
    show_title();
}

void next_average() {
    average = static_cast<uint8_t>((average + 1) % average_kinds_count);
    show_title();
}

// Pressed again, the hold lets go of what it kept.
void toggle_hold() {
    hold = 1 - hold;
    restart_hold();
    show_title();
}

// The view holds the plot or the columns: whichever comes starts on black.
void toggle_waterfall() {
    waterfall = 1 - waterfall;
    clear_view();
    show_title();
}

} // namespace fftscope
