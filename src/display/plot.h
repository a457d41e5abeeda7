// The spectrum plot.
#pragma once

namespace fftscope {

void drawFFT();
// The remembered trace, cursor and update count at their start values.
void reset_plot();

} // namespace fftscope
