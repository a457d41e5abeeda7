// One block recorded from or played through the card.
#pragma once
#include <cstdint>

namespace fftscope {

extern uint8_t ca;   // time constant last sent to the card
extern uint32_t Len; // samples in the current block

// No time constant sent and no block yet.
void reset_card_io();
void rec_sample();
void play_sample();
// The block in the sample buffer turned into the spectrum, under the chosen window, then
// averaged, held and scaled as the views ask.
void makeFFT();

} // namespace fftscope
