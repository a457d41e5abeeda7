// The five analysis parameters and the settings panel that shows them.
#pragma once
#include <cstdint>

namespace fftscope {

void fstrt(uint8_t up);
void fend(uint8_t up);
void nsamp(uint8_t up);
void len(uint8_t up);
// 1 doubles ydiv (half as tall), 0 halves it; on the dB scale 1 takes the next wider dB
// range, 0 the next narrower.
void amp(uint8_t up);
void show_stats(uint8_t all);
// The panel as never drawn, so that the next show_stats draws every field.
void reset_panel();

} // namespace fftscope
