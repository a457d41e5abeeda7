/*
 * Holds the program-wide state with its start values, shared directly by the other modules, and
 * derives the view's corners from its edges.
 */
#include "app/state.h"

namespace fftscope {

uint8_t wave = 0;
uint8_t play = 0;
uint8_t pause = 0;
uint8_t refresh = 1;
uint8_t fft = 1;
uint8_t bars = 1;
uint8_t rangedef = 0;
uint8_t stats = 0;

uint16_t nSamplesPerSec = 22050;
uint32_t dLen = 1024;
uint32_t freqstart = 0;
// With freqstep 400 the range 0 to 3199 spans eight whole steps.
uint32_t freqend = 3199;
uint32_t freqstep = 400;
double ydiv = 182.0;

uint32_t wdstart = 10, wdend = 630, ytop = 10, zeroline = 370;
pointtype screen[4] = {{0, 0}, {639, 0}, {639, 479}, {0, 479}};
pointtype view[4];

double* Freal = nullptr;
double* Fimag = nullptr;
double* real = nullptr;
double* imag = nullptr;

char fname[PATH_MAX] = "";

uint16_t r[4][2] = {{0, 500}, {500, 1000}, {1000, 2000}, {2000, 5000}};

int16_t mouse = 0;

// view does not follow its edges by itself: call this after changing them. The start values put
// the bottom at 370 + 16 = 386.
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

} // namespace fftscope
