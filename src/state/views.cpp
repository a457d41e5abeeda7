/*
 * Keeps the chosen views as globals that other modules set directly, and turns them into one short
 * label. The variables are zero until reset_views gives them their start values, so it has to run
 * before avgblocks or dbrange is used.
 */
#include "state/views.h"

#include <cstdio>

namespace fftscope {

uint8_t dbscale, logaxis, window_kind, average, hold, waterfall;
uint16_t avgblocks, dbrange;

const char* const window_names[window_kinds_count] = {"rectangular", "hann", "hamming",
                                                      "blackman-harris", "flat-top"};

namespace {

// Indexed by window_kinds, so the order must follow the enum; the empty entry keeps the
// rectangular window out of the label.
const char* const window_labels[window_kinds_count] = {"", "hann", "hamming", "b-harris",
                                                       "flat-top"};
const char* const average_labels[average_kinds_count] = {"", "exp", "avg"};

} // namespace

bool views_chosen() {
    return dbscale || logaxis || window_kind != rectangular_window || average != no_average ||
           hold || waterfall;
}

void view_name(char* out, size_t size) {
    if (size == 0) return;
    char avg[16] = "";
    if (average != no_average && average < average_kinds_count)
        std::snprintf(avg, sizeof avg, "%s%u", average_labels[average], unsigned(avgblocks));
    const char* const parts[] = {dbscale ? "dB" : "",
                                 logaxis ? "log" : "",
                                 window_kind < window_kinds_count ? window_labels[window_kind] : "",
                                 avg,
                                 hold ? "hold" : "",
                                 waterfall ? "waterfall" : ""};
    size_t used = 0;
    out[0] = '\0';
    for (const char* part : parts) {
        if (part[0] == '\0' || used >= size) continue;
        // snprintf returns the uncut length, so used can pass size, and the test above then skips
        // the remaining parts before size - used could wrap. With size 8, "dB log" makes used 6,
        // and " hann" makes it 11 although only the space fitted.
        const int n = std::snprintf(out + used, size - used, "%s%s", used ? " " : "", part);
        if (n > 0) used += static_cast<size_t>(n);
    }
}

void reset_views() {
    dbscale = logaxis = 0;
    window_kind = rectangular_window;
    average = no_average;
    avgblocks = 16;
    hold = waterfall = 0;
    dbrange = 90;
}

} // namespace fftscope
