// The spectrum's bars: each the line from the row above the zero line up to its top (down to
// the zero line itself for a bar of no height), drawn straight into the framebuffer once
// every one of them is seen to lie on the screen, with the pixels of those lines.
#pragma once
#include <cstdint>

#include "platform/graphics.h"

namespace fftscope {

// This call's bars, standing on the zero line at row zero, before the last call's are
// erased: what they will cover needs no black first.
void plan_bars(const pointtype* points, int32_t n, int zero);
// The last call's bars, in black, but for what this call's cover; each column that several
// bins share erased as one union.
void erase_bars(const pointtype* points, int32_t n);
// This call's bars, in the colours given (in a column that several bins share, each pixel in
// the colour of the last bar over it). Where a column's bar is of one colour, as it was
// last drawn, only the pixels it did not cover then are written, and those drawn over since.
void draw_bars(const pointtype* points, const uint8_t* colours, int32_t n);

// What else is drawn over the view between two drawings of the bars: a box (a line through
// it, a text), or a row across the whole view.
void bars_overdrawn(int x1, int y1, int x2, int y2);
void bars_overdrawn_row(int y);
// The view was cleared, or held something else: the next bars are written whole.
void forget_bars();

} // namespace fftscope
