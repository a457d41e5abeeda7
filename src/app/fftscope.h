// Start-up, the main loop and the way out.
#pragma once

namespace fftscope {

[[noreturn]] int main(int argc, char** argv);
void initalise();
[[noreturn]] void quit();

} // namespace fftscope
