// The program-wide state: every module reads and writes these under these names.
#pragma once
#include <climits>
#include <cstdint>

#include "platform/graphics.h"

namespace fftscope {

// Mode flags, 0 or 1, toggled as 1 - value.
extern uint8_t wave;     // a WAV file is loaded; 0: live input from the card
extern uint8_t play;     // the file plays, a block per pass
extern uint8_t pause;    // the display is frozen
extern uint8_t refresh;  // the spectrum view draws afresh on its next pass
extern uint8_t fft;      // spectrum display on
extern uint8_t bars;     // bars; 0: a line
extern uint8_t rangedef; // a play range strtoff..endoff is selected
extern uint8_t stats;    // the statistics panel is shown

// Counts the blocks fetched, recorded or read from the file: a new block changes it (only a
// change is looked for, so its wrap-around is harmless).
extern uint32_t blockno;
// Where the block fetched last starts, in seconds: in the file, or in the live input since
// start-up.
extern double blocktime;

// Analysis parameters.
extern uint16_t nSamplesPerSec; // Hz
extern uint32_t dLen;           // samples per block, a power of two from 128 to 8192
extern uint32_t freqstart;      // Hz at the view's left edge
extern uint32_t freqend;        // Hz at the view's right edge
extern uint32_t freqstep;       // Hz between labelled grid lines
extern double ydiv;             // amplitude units per pixel

// The bin of a frequency: f x dLen / nSamplesPerSec, rounded up once it passes a whole
// number by more than 0.001. Not limited to the spectrum.
double freq_bin(double hz);
// The frequency step from one bin to the next.
double hz_per_bin();

// Spectrum view geometry, pixels.
extern uint32_t wdstart, wdend, ytop, zeroline;
extern pointtype screen[4];
extern pointtype view[4];
// Interior of the waveform box.
constexpr int16_t vpstart = 330, vpend = 630, vptop = 445, vpbot = 475;

// The spectrum arrays: 8193 doubles each, owned through Freal and Fimag.
constexpr uint32_t spectrum_elements = 8193;
extern double* Freal;
extern double* Fimag;
extern double* real;
extern double* imag;

// The WAV file's name; empty for live input.
extern char fname[PATH_MAX];
// Sets fname; false, leaving it as it was, for a name too long to hold whole (a truncated
// name might open another file).
bool set_fname(const char* name);

// Band edges in Hz: r[band][0] low, r[band][1] high.
constexpr int band_count = 4;
extern uint16_t r[band_count][2];

extern int16_t mouse; // nonzero when a mouse driver answered

// Rebuilds view from wdstart, ytop, wdend and zeroline.
void build_view();

// Every item above at its start value: the mode flags, the parameters, the geometry, the
// band edges and no mouse; and the views (state/views.h) at theirs. The file name, which main
// copies in, and the spectrum arrays, which start-up allocates, are left as they are.
void reset_state();

} // namespace fftscope
