// The waveform view and the transport through the loaded file.
#pragma once
#include <cstdint>

namespace fftscope {

extern uint32_t offset;  // bytes from the first sample byte
extern uint32_t oldoff;  // the position whose time is on screen
extern uint32_t strtoff; // selected range, strtoff <= endoff
extern uint32_t endoff;

void draw_vpbox();
void draw_wav();
void read_sample();
void rwd();
void ff();
void move_curs();
void still();
// No position and no range.
void reset_transport();

} // namespace fftscope
