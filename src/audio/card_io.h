// One block recorded from or played through the card.
#pragma once
#include <cstdint>

namespace fftscope {

extern uint8_t ca;   // time constant last sent to the card
extern uint32_t Len; // samples in the current block

void rec_sample();
void play_sample();

} // namespace fftscope
