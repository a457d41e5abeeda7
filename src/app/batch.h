// The band statistics over a whole file in one go: the file played from its start to its
// end as the play button plays it, on virtual time, a row of the four bands per block.
#pragma once

#include "app/command_line.h"

namespace fftscope {

// Runs on a machine started headless, without sound. Ends the process: 0 at the file's end,
// 1 for a file that cannot be played or an output that cannot be written, 2 for band edges
// the file's rate does not reach.
[[noreturn]] void run_batch(const command_line& line);

} // namespace fftscope
