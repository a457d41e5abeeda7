/*
 * Holds the settings the program shares and gives them their start values as the process starts,
 * through the initializer at the end. The view corners and ydiv derive from the window edges, so
 * reset_state assigns the edges first.
 */
#include "state/state.h"

#include <cmath>
#include <cstring>

#include "state/views.h"

namespace fftscope {

uint8_t wave, play, pause, refresh, fft, bars, rangedef, stats;
uint32_t blockno;
double blocktime;

uint16_t nSamplesPerSec;
uint32_t dLen, freqstart, freqend, freqstep;
double ydiv;

uint32_t wdstart, wdend, ytop, zeroline;
pointtype screen[4];
pointtype view[4];

double* Freal = nullptr;
double* Fimag = nullptr;
double* real = nullptr;
double* imag = nullptr;

char fname[PATH_MAX] = "";

uint16_t r[band_count][2];

int16_t mouse;

// Goes stale when an edge changes until called again. The start values give corners (10,10) to
// (630,386).
void build_view() {
    const auto left = static_cast<int16_t>(wdstart);
    const auto right = static_cast<int16_t>(wdend);
    const auto top = static_cast<int16_t>(ytop);
    const auto bottom = static_cast<int16_t>(zeroline + 16);
    view[0] = {left, top};
    view[1] = {right, top};
    view[2] = {right, bottom};
    view[3] = {left, bottom};
}

double hz_per_bin() {
    return static_cast<double>(nSamplesPerSec) / static_cast<double>(dLen);
}

// Rounds up to a whole bin, unless the excess is at most bin_slack: at 22050 Hz and 1024 points,
// 500 Hz is 23.22 and gives 24.
double freq_bin(double hz) {
    constexpr double bin_slack = 0.001;
    const double x = hz * static_cast<double>(dLen) / static_cast<double>(nSamplesPerSec);
    const double whole = std::trunc(x);
    return x - whole > bin_slack ? whole + 1.0 : whole;
}

// A name that leaves no room for the terminating null is refused and fname stays unchanged.
bool set_fname(const char* name) {
    if (std::strlen(name) >= sizeof fname) return false;
    std::strcpy(fname, name);
    return true;
}

// Leaves fname and the four array pointers as they are.
void reset_state() {
    wave = play = pause = 0;
    refresh = fft = bars = 1;
    rangedef = stats = 0;
    blockno = 0;
    blocktime = 0.0;

    nSamplesPerSec = 22050;
    dLen = 1024;
    freqstart = 0;
    freqend = 3199;
    freqstep = 400;

    wdstart = 10;
    wdend = 630;
    ytop = 10;
    zeroline = 370;
    // The division is in integers: 65536 / 360 gives 182.
    ydiv = static_cast<double>(65536u / (zeroline - ytop));

    r[0][0] = 0, r[0][1] = 500;
    r[1][0] = 500, r[1][1] = 1000;
    r[2][0] = 1000, r[2][1] = 2000;
    r[3][0] = 2000, r[3][1] = 5000;

    screen[0] = {0, 0};
    screen[1] = {639, 0};
    screen[2] = {639, 479};
    screen[3] = {0, 479};
    build_view();

    mouse = 0;
    reset_views();
}

namespace {

// The process begins with the state at its start values, set by the one routine.
[[maybe_unused]] const bool started = (reset_state(), true);

} // namespace

} // namespace fftscope
