// The waterfall: the spectrum view as a spectrogram that scrolls to the left, a column for
// each block fetched, time across, frequency up (the plot's start and end frequency, on its
// linear or log axis) and the level in dB of full scale as colour, over the dB range, on the
// palette's ramp; a small colour key; a cursor that reads frequency, time and level.
#pragma once

namespace fftscope {

// The view's column of a block that is new since the last call, from the spectrum makeFFT
// left; none for a block seen before (a stopped file analysed again).
void waterfall_add_block();
// One pass over the view: the columns, the axis's labels, the key and the cursor.
void draw_waterfall();
// No columns, the cursor at its start.
void reset_waterfall();

} // namespace fftscope
