// The colours of the 16-colour palette as the program passes them. Only the low four bits
// reach the screen: dark grey 56 shows as colour 8, light blue 57 as 9, light green 58 as
// 10, yellow 62 as 14 and white 63 as 15. Dark grey is the panels' background, so text on a panel
// is erased by drawing it again in dark grey; black is the spectrum view's.
#pragma once

namespace fftscope {

constexpr int black = 0, blue = 1, green = 2, magenta = 5, light_grey = 7, dark_grey = 56,
              light_blue = 57, light_green = 58, yellow = 62, white = 63;

} // namespace fftscope
