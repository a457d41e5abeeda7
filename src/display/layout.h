// The screen's background: panel, spectrum view frame, cleared view.
#pragma once

namespace fftscope {

void draw_screen();
void draw_view();
void clear_view();

} // namespace fftscope
