// Start-up in its fixed order, the load of the named file, and the way out.
#pragma once

namespace fftscope {

void initalise();
// Loads the file named by fname; when it loads, shows its waveform and buttons, stopped.
void load_file();
// Back to live input: the waveform and the file's details go.
void put_file_away();
[[noreturn]] void quit();

} // namespace fftscope
