// Keys and button clicks, turned into actions.
#pragma once
#include <cstdint>

namespace fftscope {

void chk_keys();
void chk_butns();
// A file dropped on the window, taken once the current pass is done.
void chk_drop();
void range(uint8_t band, uint8_t end, uint8_t up);
void wait(uint32_t ms);

} // namespace fftscope
