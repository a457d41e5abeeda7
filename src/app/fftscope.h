// The program's entry: the file name, start-up, then the main loop for ever.
#pragma once

namespace fftscope {

[[noreturn]] int main(int argc, char** argv);

} // namespace fftscope
