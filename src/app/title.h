// The window's title.
#pragma once

namespace fftscope {

// Names the file, or live input, and then the views chosen.
void show_title();

} // namespace fftscope
