// Keys and button clicks, turned into actions.
#pragma once
#include <cstdint>

namespace fftscope {

void chk_keys();
void chk_butns();
void range(uint8_t band, uint8_t end, uint8_t up);
void wait(uint32_t ms);
// The whole screen drawn afresh for the current layout: panel, buttons, settings, the
// statistics table's frame and the file's waveform and details.
void redraw_screen();

} // namespace fftscope
