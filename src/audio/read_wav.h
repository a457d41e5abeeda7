// The WAV file loader and the file's description line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fftscope {

extern uint32_t numdata; // bytes of sample data
extern int32_t Foffset;  // file position of the first sample byte
extern int16_t Stereo;
extern uint8_t bit16;
extern float pixlen; // bytes of sample data per column of the waveform view
extern uint16_t wmax[300];
// 1: a load makes the strip's peaks. A run that never shows the strip (a batch that writes
// no picture) sets 0 before it loads, and a file whose length is known then loads without
// being read through. Not reset: it is the caller's.
extern uint8_t envelope_wanted;

// True when the file loaded; refused, or stopped by Esc, it changes nothing but the screen
// under its message, which the caller draws again.
bool read_wav();
void show_det();
// No file's format, position or envelope.
void reset_wav();
// The loaded file itself, to read from the start; nullptr when it cannot be opened. An
// imported file is read through the machine's decoder instead.
std::FILE* open_sound();
// One column of the waveform strip: its background, and over it, when the height is not 0,
// the envelope reaching height / 2 either side of the middle row.
void draw_strip_column(int col, int background, uint16_t height);
// The part of a path behind its last slash or backslash.
const char* base_name(const char* path);
// A time under the strip, in its field of 8 characters at every length: "12.34sec",
// "123.4sec", "16:40", "1:23:45".
void format_time(char* text, size_t size, double seconds);

} // namespace fftscope
