// The waveform view and the transport through the loaded file.
#pragma once
#include <cstdint>
#include <cstdio>

namespace fftscope {

extern uint32_t offset;  // bytes from the first sample byte
extern uint32_t oldoff;  // the position whose time is on screen
extern uint32_t strtoff; // selected range, strtoff <= endoff
extern uint32_t endoff;
// A read found the loaded file shorter than its data chunk, or could not read it: the end
// of the file came early. The batch ends on it.
extern bool sound_cut;

void draw_vpbox();
void draw_wav();
void read_sample();
// read_sample without the strip drawn: false when no block was read.
bool read_samples();
// Blocks are read from f, the loaded file's sound kept open by the caller, rather than from
// the file opened again for each block; nullptr opens it again.
void hold_sound(std::FILE* f);
void rwd();
void ff();
void move_curs();
void still();
// Bytes of one frame of the loaded file's data: a sample of each channel.
uint32_t frame_bytes();
// Frames left in the data chunk from the current position.
uint32_t frames_left();
// No position and no range.
void reset_transport();

} // namespace fftscope
