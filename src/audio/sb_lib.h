// The sound card driver: DSP at 220h, 8-bit mono transfers on DMA channel 1.
#pragma once
#include <cstdint>

namespace fftscope {

extern void* data;               // the 131,000 bytes reserved from the far heap
extern uint8_t* aligned;         // the sample buffer: the first 64 KB boundary inside data
extern uint8_t aligned_physical; // its page, for the DMA page register

void sbinit();
void sbmalloc();
void dspwrite(uint8_t value);
uint8_t dspread();
void sbsettc(uint8_t tc);
void sbrec(uint16_t length);
void sbrec2(uint16_t length);
void sbplay(uint16_t length);
uint16_t dmacount();
uint8_t dmastatus();

} // namespace fftscope
