// The whole screen, drawn afresh.
#pragma once

namespace fftscope {

// The screen for the current layout: panel, buttons, settings, the statistics table's
// frame, and the file's waveform and details.
void redraw_screen();

} // namespace fftscope
