// The Intel 8237 DMA controller of the PC: four 8-bit channels, each with its address and
// count registers, a page register for address bits 16 to 23, a mask bit and a mode, and
// a status register that latches each channel's terminal count until it is read.
//
// A device on a channel moves bytes through dma8237_span and dma8237_advance; the
// controller tells it when the channel reaches its terminal count. Single transfers with
// address increment are modelled: the program uses no auto-initialise and no decrement.
#pragma once
#include <cstdint>

constexpr int dma_channel_count = 4;

// The device side of one channel.
struct DmaDevice {
    void (*terminal_count)();           // the channel's count has run out
    void (*count_read)();               // the count is about to be read: catch up first
    void (*status_read)(uint8_t value); // the status was read and gave value
};

// Claims ports 00h-0Fh and the page registers, with every channel masked and idle.
void dma8237_install();
void dma8237_attach(int channel, const DmaDevice* device);

enum class DmaDirection : uint8_t { to_memory, from_memory };

// The memory the channel's next bytes go to or come from: one run up to the end of the
// 64 KB page (the address wraps inside it) or the terminal count, its length in *len.
// nullptr while the channel is masked, is programmed for the other direction, or points
// outside the machine's memory.
uint8_t* dma8237_span(int channel, DmaDirection dir, uint32_t* len);
// n bytes of that run have moved; the last byte of the count brings the terminal count,
// which masks the channel.
void dma8237_advance(int channel, uint32_t n);
