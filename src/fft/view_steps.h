// The views' steps on a block's spectrum, after the transform: the average of the blocks'
// power, the hold of each bin's maximum, and the scale of full scale for the dB view.
#pragma once
#include <cstdint>

namespace fftscope {

// With an average chosen, real[k] becomes the square root of the average power at bin k
// and imag[k] 0; with the hold on, each bin's maximum is kept; with the dB scale, both
// arrays are brought to full scale (a full-scale sine's peak is 1 at any bin, block length
// and window). The average and the hold start again when the rate, the block length or the
// window changes. Does nothing with every view at its start value.
void view_spectrum();

// What brings element k of the spectrum view_spectrum leaves to full scale (a full-scale
// sine's peak 1): 1 on the dB scale, which has brought it there already.
double full_scale_factor(uint32_t k);

// Whether a maximum is held, and the one of bin k, in the arrays' units.
bool holding();
double held_amplitude(uint32_t k);

// Starts the average, or the hold, afresh with the next block.
void restart_average();
void restart_hold();

// No average and no maximum held.
void reset_view_steps();

} // namespace fftscope
