// The program's entry: the file name, start-up, then the main loop for ever.
#pragma once

namespace fftscope {

[[noreturn]] int main(int argc, char** argv);

// fname, or a message and exit status 1 when it is longer than any path can be.
void copy_file_name(const char* name);

// The main loop's steps after the mouse and the keyboard: a block recorded, or read from the
// playing file and played; then, with the spectrum on, transformed, counted and drawn.
void fetch_block();
void analyse_block();

} // namespace fftscope
