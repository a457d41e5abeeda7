// Reads text back from a screen image with the built-in 8 x 8 font.
#pragma once
#include <string>

#include "host/png/png_shot.h"

// The character whose cell has its top left at (x, y); '?' when no glyph matches.
char screen_read_cell(const screen_image& pixels, int x, int y);
// count cells from (x, y), advancing x by 8.
std::string screen_read_text(const screen_image& pixels, int x, int y, int count);
