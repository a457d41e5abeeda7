// Start-up in its fixed order, the load of the named file, and the way out.
#pragma once

namespace fftscope {

void initalise();
// Loads the file named by fname; when it loads, shows its waveform and buttons, stopped.
void load_file();
[[noreturn]] void quit();

} // namespace fftscope
