// The spectrum plot.
#pragma once

namespace fftscope {

// The spectrum plot's pass, or the waterfall's when it is chosen.
void drawFFT();
// The remembered trace, cursor and update count at their start values.
void reset_plot();

} // namespace fftscope
