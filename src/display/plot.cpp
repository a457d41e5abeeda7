#include "display/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "display/bars.h"
#include "display/colours.h"
#include "display/db_scale.h"
#include "display/log_axis.h"
#include "display/waterfall.h"
#include "fft/real_transform.h"
#include "fft/view_steps.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "pointer/msm.h"
#include "state/band_values.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {

namespace {

struct band_marker {
    int16_t x1, x2, y;
};

constexpr int trace_points = 8192;

constexpr int rate_x = 460, rate_y = 405;

double hzpix; // Hz per pixel
double hzbin; // Hz per bin
pointtype oldtrace[trace_points];
// This call's trace, and with bars the colour of each, before they are drawn.
pointtype trace[trace_points];
uint8_t trace_colours[trace_points];
band_marker oldbands[band_count];
// The held maxima's trace last drawn outside a pause, points 1 to oldheld_n, and this call's.
pointtype oldheld[trace_points];
int32_t oldheld_n;
pointtype held_trace[trace_points];
int32_t cursx;
uint32_t cursfreq;
// 16 bits: a live input at 44100 Hz in blocks of 128 finishes 344 passes a second.
uint16_t nframes;
uint8_t lastsec;
uint16_t lastrate;
uint8_t mlow; // the pointer is below the spectrum zone
// The level readout under the cursor's and the views' label in the corner, as last drawn.
char oldlevel[16];
pointtype oldlevel_at;
char oldlabel[32];

// This call's bins: binstart up to binend - 1.
double binstart, binend;

// The view's geometry as signed pixels, taken at each call.
int view_left, view_right, view_top, view_zero;

// This call's points: one per bin on the linear axis, one per column on the log axis.
int32_t trace_count() {
    if (logaxis) return log_axis_spans() ? view_right - view_left : 0;
    return static_cast<int32_t>(binend - binstart);
}

// A freqend above half the rate (kept when the rate was lowered) reaches past the
// spectrum: no bin beyond element dLen nor beyond the remembered trace is drawn.
void set_up() {
    view_left = static_cast<int>(wdstart);
    view_right = static_cast<int>(wdend);
    view_top = static_cast<int>(ytop);
    view_zero = static_cast<int>(zeroline);
    hzpix =
        (static_cast<double>(freqend) - static_cast<double>(freqstart)) / (view_right - view_left);
    hzbin = hz_per_bin();
    binstart = freq_bin(freqstart);
    binend = std::min(
        {freq_bin(freqend), static_cast<double>(dLen) + 1.0, binstart + (trace_points - 1)});
    binstart = std::min(binstart, binend);
    if (logaxis) log_axis_set_up(freqstart, freqend, hzbin, view_left, view_right, dLen);
}

// Height of an amplitude, rising from the zero line and held at the view's top. A NaN
// (from a ydiv driven to 0 or infinity) is held there too.
int16_t amplitude_y(double a) {
    const double y = (zeroline * ydiv - a) / ydiv;
    return static_cast<int16_t>(y >= view_top ? y : view_top);
}

// On the dB scale the arrays hold amplitudes at full scale.
int16_t level_y(double a) {
    return dbscale ? db_y(a, view_top, view_zero) : amplitude_y(a);
}

// The held maxima: over bars a cap three pixels wide on each column's, kept off the view's
// frame; in line mode a line through them. Points 1 to n.
void draw_held_points(const pointtype* points, int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
        const pointtype& p = points[i];
        if (bars) {
            const int left = std::max(p.x - 1, view_left), right = std::min(p.x + 1, view_right);
            line(left, p.y, right, p.y);
            bars_overdrawn(left, p.y, right, p.y);
        } else {
            const pointtype& from = points[i > 1 ? i - 1 : 1];
            line(from.x, from.y, p.x, p.y);
        }
    }
}

// Uses this call's bars, zeroline and bin count, not those of the call that drew them.
// After an action the bars are written whole again: it may have drawn anything.
void erase_previous() {
    setcolor(black);
    if (refresh) forget_bars();
    if (refresh && !pause) return;
    for (const band_marker& m : oldbands) {
        line(m.x1, m.y, m.x2, m.y);
        bars_overdrawn(m.x1, m.y, m.x2, m.y);
    }
    draw_held_points(oldheld, oldheld_n);
    const int32_t n = trace_count();
    if (bars) return erase_bars(oldtrace + 1, n);
    for (int32_t d = 0; d < n; ++d)
        line(oldtrace[d].x, oldtrace[d].y, oldtrace[d + 1].x, oldtrace[d + 1].y);
}

// Inside the spectrum zone the pointer stays hidden, held 10 pixels below the zero line,
// and only its x moves the cursor.
void follow_pointer() {
    msm_getpos();
    mlow = msm_ypos > view_zero + 17 ? 1 : 0;
    if (mlow && mshow == 0) msm_show();
    if (!mlow && mshow > 0) msm_hide();
    if (!mlow) msm_setpos(msm_xpos, static_cast<int16_t>(view_zero + 10));
}

// The constant component is never shown.
double amplitude(uint32_t k) {
    return k == 0 ? 0.0 : spectrum_amplitude(k);
}

// The largest amplitude among a span's bins; 0 for an empty span.
double span_max(bin_span s, double (*amplitude_of)(uint32_t)) {
    double most = 0.0;
    for (uint32_t k = s.first; k <= s.last; ++k) most = std::max(most, amplitude_of(k));
    return most;
}

// The bins under column x of the linear axis: those whose bars stand in it, else the one
// nearest its middle.
bin_span linear_bins(int x) {
    const double lo_hz = (x - view_left) * hzpix + freqstart;
    return bins_between(lo_hz, lo_hz + hzpix, lo_hz + hzpix / 2, hzbin, std::max(binstart, 1.0),
                        binend - 1.0);
}

bin_span bins_under(int x) {
    if (logaxis) return log_axis_spans() ? log_axis_bins(x) : bin_span{1, 0};
    return linear_bins(x);
}

// In dB on the dB scale; otherwise the amplitude, in thousands from a million on.
void format_level(char (&text)[16], double a) {
    if (dbscale)
        std::snprintf(text, sizeof text, "%6.1f", level_db(a));
    else if (a < 999999.5)
        std::snprintf(text, sizeof text, "%6.0f", a);
    else
        std::snprintf(text, sizeof text, "%5.0fk", a / 1000.0);
}

int readout_x() {
    return cursx <= view_right - 50 ? cursx + 5 : cursx - 50;
}

// A text drawn over the view, which the bars learn of.
void view_text(int x, int y, const char* text) {
    if (text[0] == '\0') return;
    outtextxy(x, y, text);
    bars_overdrawn(x, y, x + 8 * static_cast<int>(std::strlen(text)) - 1, y + 7);
}

void draw_cursor(int colour_text, int colour_line) {
    char text[16];
    std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(cursfreq));
    setcolor(colour_text);
    view_text(readout_x(), view_top + 10, text);
    setcolor(colour_line);
    line(cursx, view_top, cursx, view_zero);
    bars_overdrawn(cursx, view_top, cursx, view_zero);
}

// With a view chosen the level under the cursor stands below its frequency, over the trace;
// it changes with every block, so it is erased on every pass.
void erase_level() {
    setcolor(black);
    view_text(oldlevel_at.x, oldlevel_at.y, oldlevel);
    oldlevel[0] = '\0';
}

void show_level() {
    format_level(oldlevel, span_max(bins_under(cursx), amplitude));
    oldlevel_at = {static_cast<int16_t>(readout_x()), static_cast<int16_t>(view_top + 20)};
    setcolor(light_grey);
    outtextxy(oldlevel_at.x, oldlevel_at.y, oldlevel);
}

double cursor_hz() {
    if (logaxis && log_axis_spans()) return log_axis_hz(cursx);
    return (cursx - view_left) * hzpix + freqstart;
}

// Whether the cursor is drawn on this pass.
bool update_cursor() {
    if (msm_xpos != cursx) draw_cursor(black, black);
    erase_level();
    if (mlow || msm_xpos <= view_left || msm_xpos >= view_right) return false;
    if (msm_xpos != cursx || refresh) {
        cursx = msm_xpos;
        const double f = cursor_hz();
        const double whole = std::trunc(f);
        cursfreq = static_cast<uint32_t>(whole) + (f - whole > 0.5 ? 1 : 0);
    }
    draw_cursor(dark_grey, light_blue);
    return true;
}

void draw_label(int x, int y, int16_t hz) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", hz);
    outtextxy(x, y, text);
}

// Labelled lines at freqstart, freqstart + freqstep, ...; shorter unlabelled ones between.
void draw_grid() {
    setcolor(dark_grey);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    const double px_per_hz =
        (view_right - view_left) / (static_cast<double>(freqend) - static_cast<double>(freqstart));
    for (uint32_t i = 0;; ++i) {
        const double xd = (i * static_cast<double>(freqstep) / 2.0) * px_per_hz + wdstart;
        if (xd >= view_right) break;
        const int x = static_cast<int>(xd);
        bars_overdrawn(x, view_top, x, view_zero);
        if (i % 2) {
            line(x, view_top, x, view_zero);
            continue;
        }
        line(x, view_top, x, view_zero + 15);
        if (x < view_right - 30)
            draw_label(x + 2, view_zero + 5, static_cast<int16_t>(freqstart + i / 2 * freqstep));
    }
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

bool is_peak(double k) {
    return std::find(std::begin(peak), std::end(peak), k) != std::end(peak);
}

// A band's peak stands out: its bar, or in line mode the segments either side of it.
int bin_colour(double k) {
    if (is_peak(k)) return light_green;
    if (bars) return dark_grey;
    return is_peak(k - 1) ? light_green : dark_grey;
}

bool span_has_peak(bin_span s) {
    return std::any_of(std::begin(peak), std::end(peak),
                       [s](double k) { return k >= s.first && k <= s.last; });
}

// The points of bins binstart to binend - 1 on the linear axis, each at its bin's place; on
// the log axis one per column, the largest of the column's bins. With colours, each point's
// colour as the statistics give it. Points 1 to n; n is returned.
int32_t trace_points_of(pointtype* points, uint8_t* colours, double (*amplitude_of)(uint32_t)) {
    int32_t n = 0;
    if (!logaxis) {
        for (double k = binstart; k < binend; k += 1.0) {
            const double x = (k * hzbin - freqstart) / hzpix + wdstart;
            const double a = k == 0 ? 0.0 : amplitude_of(static_cast<uint32_t>(k));
            points[++n] = {static_cast<int16_t>(x), level_y(a)};
            if (colours) colours[n] = static_cast<uint8_t>(stats ? bin_colour(k) : light_green);
        }
        return n;
    }
    bool peak_before = false;
    for (int c = view_left; c < view_left + trace_count(); ++c) {
        const bin_span s = log_axis_bins(c);
        points[++n] = {static_cast<int16_t>(c), level_y(span_max(s, amplitude_of))};
        const bool peak_here = stats && span_has_peak(s);
        const bool stands_out = peak_here || (!bars && peak_before);
        if (colours)
            colours[n] = static_cast<uint8_t>(!stats || stands_out ? light_green : dark_grey);
        peak_before = peak_here;
    }
    return n;
}

// This call's trace: points from (wdstart, zeroline) on, trace_n of them after the first,
// worked out before the last call's trace is erased.
int32_t trace_n;

void build_trace() {
    trace[0] = {static_cast<int16_t>(view_left), static_cast<int16_t>(view_zero)};
    trace_n = trace_points_of(trace, trace_colours, amplitude);
    plan_bars(trace + 1, bars ? trace_n : 0, view_zero);
}

// The bars or the line through the trace's points.
void draw_trace() {
    const int32_t n = trace_n;
    if (bars) {
        draw_bars(trace + 1, trace_colours + 1, n);
    } else {
        forget_bars();
        for (int32_t i = 1; i <= n; ++i) {
            setcolor(trace_colours[i]);
            line(trace[i - 1].x, trace[i - 1].y, trace[i].x, trace[i].y);
        }
    }
    oldtrace[0] = trace[0];
    if (!pause) std::copy(trace + 1, trace + n + 1, oldtrace + 1);
}

// Bins that share a column give it one point, the highest.
int32_t one_point_a_column(pointtype* points, int32_t n) {
    int32_t kept = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (kept > 0 && points[kept].x == points[i].x)
            points[kept].y = std::min(points[kept].y, points[i].y);
        else
            points[++kept] = points[i];
    }
    return kept;
}

void draw_held() {
    const int32_t n =
        holding()
            ? one_point_a_column(held_trace, trace_points_of(held_trace, nullptr, held_amplitude))
            : 0;
    setcolor(yellow);
    draw_held_points(held_trace, n);
    if (pause) return;
    std::copy(held_trace + 1, held_trace + n + 1, oldheld + 1);
    oldheld_n = n;
}

// An edge below the log axis's start stands at its left end.
int16_t marker_x(uint16_t hz) {
    double x = (static_cast<double>(hz) - freqstart) / hzpix + wdstart;
    if (logaxis) x = hz > 0 && log_axis_spans() ? log_axis_x(hz) : view_left;
    return static_cast<int16_t>(std::clamp<double>(x, view_left, view_right));
}

void draw_markers() {
    setcolor(green);
    for (int b = 0; b < band_count; ++b) {
        const band_marker m = {marker_x(r[b][0]), marker_x(r[b][1]), level_y(mean[b])};
        line(m.x1, m.y, m.x2, m.y);
        if (!pause) oldbands[b] = m;
    }
}

// The views' names in the view's top left corner, over whatever the pass drew there.
void draw_view_label() {
    char text[sizeof oldlabel];
    view_name(text, sizeof text);
    const int x = view_left + 4, y = view_top + 2;
    if (std::strcmp(text, oldlabel) != 0) {
        setcolor(black);
        view_text(x, y, oldlabel);
        std::memcpy(oldlabel, text, sizeof oldlabel);
    }
    setcolor(light_grey);
    outtextxy(x, y, text);
}

void draw_pass() {
    follow_pointer();
    const bool cursor = update_cursor();
    setcolor(blue);
    line(view_left, view_zero, view_right, view_zero);
    bars_overdrawn_row(view_zero);
    if (logaxis)
        draw_log_grid(view_top, view_zero);
    else
        draw_grid();
    if (dbscale) draw_db_grid(view_left, view_right, view_top, view_zero);
    draw_trace();
    draw_held();
    if (stats) draw_markers();
    if (dbscale) draw_db_labels(view_right, view_top, view_zero);
    draw_view_label();
    if (cursor && views_chosen()) show_level();
    refresh = 0;
}

// A key only ends the pause: it never reaches the key dispatch. A dropped file ends it too,
// and is left for the main loop to load.
bool pause_ended() {
    msm_getpos();
    bool key = false;
    if (bioskey(1)) {
        bioskey(0);
        key = true;
    }
    return key || msm_butpress != 0 || machine_file_dropped();
}

void show_rate(int colour, uint16_t rate) {
    char text[32];
    std::snprintf(text, sizeof text, "Update rate: %4d/sec", rate);
    setcolor(colour);
    outtextxy(rate_x, rate_y, text);
}

// The pass that sees a new second is itself not counted.
void count_rate() {
    dos_time now;
    gettime(&now);
    if (now.ti_sec == lastsec) {
        ++nframes;
        return;
    }
    msm_hide();
    show_rate(dark_grey, lastrate);
    show_rate(black, nframes);
    lastrate = nframes;
    nframes = 0;
    lastsec = now.ti_sec;
    msm_show();
}

} // namespace

void reset_plot() {
    hzpix = hzbin = binstart = binend = 0.0;
    std::fill(std::begin(oldtrace), std::end(oldtrace), pointtype{});
    std::fill(std::begin(oldbands), std::end(oldbands), band_marker{});
    std::fill(std::begin(oldheld), std::end(oldheld), pointtype{});
    oldheld_n = 0;
    oldlevel[0] = oldlabel[0] = '\0';
    oldlevel_at = {};
    cursx = 320;
    cursfreq = 0;
    nframes = lastrate = 0;
    lastsec = mlow = 0;
    view_left = view_right = view_top = view_zero = 0;
    trace_n = 0;
    forget_bars();
}

namespace {
// The process begins with the plot at its start values, set by the one routine.
[[maybe_unused]] const bool started = (reset_plot(), true);
} // namespace

namespace {

// While paused the passes repeat over the same spectrum, with a live cursor, until a key or
// a mouse button ends the pause.
void hold_while_paused(void (*pass)()) {
    for (;;) {
        pass();
        if (!pause) break;
        if (pause_ended()) pause = 0;
    }
}

} // namespace

// The pass after a pause remembers the trace again.
void drawFFT() {
    if (waterfall) {
        waterfall_add_block();
        hold_while_paused(draw_waterfall);
    } else {
        set_up();
        build_trace();
        erase_previous();
        hold_while_paused(draw_pass);
    }
    count_rate();
}

} // namespace fftscope
