// The spectrum plot.
#pragma once

namespace fftscope {

void drawFFT();

} // namespace fftscope
