// The WAV file loader and the file's description line.
#pragma once
#include <cstdint>
#include <cstdio>

namespace fftscope {

extern uint32_t numdata; // bytes of sample data
extern int32_t Foffset;  // file position of the first sample byte
extern int16_t Stereo;
extern uint8_t bit16;
extern float pixlen; // bytes of sample data per column of the waveform view
extern uint16_t wmax[300];

void read_wav();
void show_det();
// No file's format, position or envelope.
void reset_wav();
// The loaded file's sound, to read from the start: the file itself, or the image the machine
// converted it into. nullptr when it cannot be opened.
std::FILE* open_sound();
// One column of the waveform strip: its background, and over it, when the height is not 0,
// the envelope reaching height / 2 either side of the middle row.
void draw_strip_column(int col, int background, uint16_t height);
// The part of a path behind its last slash or backslash.
const char* base_name(const char* path);

} // namespace fftscope
