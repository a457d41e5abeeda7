// The band statistics over a whole file in one go: the file played from its start to its
// end as the play button plays it, on virtual time, a row of the four bands per block.
#pragma once
#include <cstdint>
#include <cstdio>

#include "app/command_line.h"

namespace fftscope {

// Writes the screen into an open stream, named name in its message when it cannot.
using picture_writer = bool (*)(std::FILE* to, const char* name);
// Writes a picture of 24-bit colour (rows of red, green and blue bytes from the top) the same
// way.
using rgb_picture_writer = bool (*)(std::FILE* to, const char* name, const uint8_t* pixels,
                                    int width, int height);

// Runs on a machine started headless, without sound, after the outputs were claimed. Ends
// the process: 0 at the file's end, 1 for a file that cannot be read or played (or that
// changed while it was read) or an output that cannot be written, 2 for band edges the
// file's rate does not reach, a range past its end or a spectrum table past its limit,
// 128 + the signal after SIGHUP, SIGINT or SIGTERM. Outputs appear only when whole.
[[noreturn]] void run_batch(const command_line& line, picture_writer write_picture,
                            rgb_picture_writer write_rgb);

} // namespace fftscope
