#include "stats/stats_table.h"

#include <cstdio>
#include <cstring>

#include "display/colours.h"
#include "display/db_scale.h"
#include "platform/graphics.h"
#include "pointer/msm.h"
#include "state/band_values.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {

double meanperc[band_count];
double maxperc[band_count];

namespace {

// The layout's text sizes; a longer text is cut short, and drawn as cut.
constexpr size_t row_text = 80, share_text = 20;

// The columns drawn by draw_stats: the two edges, then mean, maximum, peak frequency.
constexpr int edge_columns = 2, value_columns = 3;
constexpr int16_t edge_x[edge_columns] = {20, 90};
constexpr int16_t value_x[value_columns] = {160, 350, 500};
constexpr int16_t mean_share_x = 295, max_share_x = 470;

char oldtmp[edge_columns + value_columns][band_count][row_text];
char oldmeanperc[band_count][share_text];
char oldmaxperc[band_count][share_text];

int16_t row_y(uint8_t band) {
    return static_cast<int16_t>(305 + 23 * band);
}

// Erases the old text by drawing it in the panel colour, but only when the text changed.
template <size_t N>
void update_cell(int16_t x, int16_t y, char (&old)[N], const char* fresh, uint8_t force) {
    if (force || std::strcmp(old, fresh) != 0) {
        setcolor(dark_grey);
        outtextxy(x, y, old);
        setcolor(black);
        outtextxy(x, y, fresh);
    }
    std::snprintf(old, N, "%s", fresh);
}

// The mean and the maximum in dB of full scale on the dB scale, to a tenth; the peak
// frequency, like both of them on the linear scale, in whole units.
void format_value(char (&text)[row_text], int column, double value) {
    if (dbscale && column < 2)
        std::snprintf(text, sizeof text, "%10.1f", level_db(value));
    else
        std::snprintf(text, sizeof text, "%10.0f", value);
}

void update_share(int16_t x, int16_t y, char (&old)[share_text], double share, uint8_t force) {
    char text[share_text];
    std::snprintf(text, sizeof text, "%5.2f", share);
    update_cell(x, y, old, text, force);
}

} // namespace

void draw_stats(uint8_t band, uint8_t force) {
    const int16_t y = row_y(band);
    char text[row_text];
    msm_hide();
    for (int edge = 0; edge < edge_columns; ++edge) {
        std::snprintf(text, sizeof text, "%5d", r[band][edge]);
        update_cell(edge_x[edge], y, oldtmp[edge][band], text, force);
    }
    const double values[value_columns] = {mean[band], max[band], maxfreq[band]};
    for (int v = 0; v < value_columns; ++v) {
        format_value(text, v, values[v]);
        update_cell(value_x[v], y, oldtmp[edge_columns + v][band], text, force);
    }
    msm_show();
}

// A total of 0 (a silent block) leaves that column's shares as they were.
void calc_percents() {
    for (uint8_t b = 0; b < band_count; ++b) {
        if (sum_meanamp != 0.0) meanperc[b] = mean[b] / sum_meanamp * 100.0;
        if (sum_maxamp != 0.0) maxperc[b] = max[b] / sum_maxamp * 100.0;
    }
}

void draw_percents(uint8_t force) {
    calc_percents();
    msm_hide();
    for (uint8_t b = 0; b < band_count; ++b) {
        const int16_t y = row_y(b);
        if (sum_meanamp != 0.0) update_share(mean_share_x, y, oldmeanperc[b], meanperc[b], force);
        if (sum_maxamp != 0.0) update_share(max_share_x, y, oldmaxperc[b], maxperc[b], force);
    }
    msm_show();
}

void reset_stats_table() {
    std::memset(meanperc, 0, sizeof meanperc);
    std::memset(maxperc, 0, sizeof maxperc);
    std::memset(oldtmp, 0, sizeof oldtmp);
    std::memset(oldmeanperc, 0, sizeof oldmeanperc);
    std::memset(oldmaxperc, 0, sizeof oldmaxperc);
}

} // namespace fftscope
