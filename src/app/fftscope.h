// Start-up, the main loop and the way out.
#pragma once

namespace fftscope {

[[noreturn]] int main(int argc, char** argv);
void initalise();
// Loads the file named by fname; when it loads, shows its waveform and buttons, stopped.
void load_file();
[[noreturn]] void quit();

} // namespace fftscope
