#include "audio/sb_lib.h"

#include <cstdlib>

#include "platform/arena.h"
#include "platform/console.h"
#include "platform/ports.h"

namespace fftscope {

void* data = nullptr;
uint8_t* aligned = nullptr;
uint8_t aligned_physical = 0;

namespace {

constexpr uint16_t dsp_reset = 0x226;
constexpr uint16_t dsp_read_data = 0x22A;
constexpr uint16_t dsp_write_status = 0x22C; // bit 7 set while the DSP cannot take a byte
constexpr uint16_t dsp_write_data = 0x22C;
constexpr uint16_t dsp_read_status = 0x22E; // bit 7 set when a byte waits; acknowledges the IRQ
constexpr uint8_t dsp_ready_bit = 0x80;
constexpr uint8_t dsp_reset_answer = 0xAA;
constexpr int detect_tries = 100;
constexpr int reset_delay_reads = 4;

constexpr uint16_t dma_address1 = 0x02;
constexpr uint16_t dma_count1 = 0x03;
constexpr uint16_t dma_status = 0x08;
constexpr uint16_t dma_single_mask = 0x0A;
constexpr uint16_t dma_mode = 0x0B;
constexpr uint16_t dma_clear_flip_flop = 0x0C;
constexpr uint16_t dma_page1 = 0x83;
constexpr uint8_t dma_mask_channel1 = 0x05;
constexpr uint8_t dma_unmask_channel1 = 0x01;
constexpr uint8_t dma_terminal_count1 = 0x02;
// Single transfer, address increment, no auto-initialise, channel 1.
constexpr uint8_t mode_record = 0x45; // write to memory
constexpr uint8_t mode_play = 0x49;   // read from memory

constexpr uint8_t cmd_time_constant = 0x40;
constexpr uint8_t cmd_record = 0x24;
constexpr uint8_t cmd_block_size = 0x48;
constexpr uint8_t cmd_play_high_speed = 0x91;
constexpr uint8_t cmd_record_high_speed = 0x99;

constexpr uint32_t buffer_bytes = 131000;

// Channel 1 moves count + 1 bytes between the card and the start of the buffer's page.
void program_dma(uint8_t mode, uint16_t count) {
    outportb(dma_single_mask, dma_mask_channel1);
    outportb(dma_clear_flip_flop, 0);
    outportb(dma_mode, mode);
    outportb(dma_address1, 0);
    outportb(dma_address1, 0);
    outportb(dma_page1, aligned_physical);
    outportb(dma_count1, uint8_t(count));
    outportb(dma_count1, uint8_t(count >> 8));
    outportb(dma_single_mask, dma_unmask_channel1);
}

void send_count(uint8_t command, uint16_t count) {
    dspwrite(command);
    dspwrite(uint8_t(count));
    dspwrite(uint8_t(count >> 8));
}

} // namespace

void sbinit() {
    inportb(dsp_read_status);
    outportb(dsp_reset, 1);
    for (int i = 0; i < reset_delay_reads; ++i) inportb(dsp_reset);
    outportb(dsp_reset, 0);
    for (int i = 0; i < detect_tries; ++i)
        if ((inportb(dsp_read_status) & dsp_ready_bit) &&
            inportb(dsp_read_data) == dsp_reset_answer)
            return;
    cprintf("Sound Blaster not found at 0220h\n");
    getch();
    std::exit(1);
}

// The buffer starts at the first 64 KB boundary inside the block, so that one transfer
// never crosses a DMA page: at least 131,000 - 65,535 bytes lie behind it.
void sbmalloc() {
    data = farmalloc(buffer_bytes);
    if (!data) {
        cprintf("Memory Allocation Error\n");
        std::exit(1);
    }
    const uint32_t physical = uint32_t(FP_SEG(data)) * 16 + FP_OFF(data);
    const uint32_t page = ((physical + 65535) / 65536) % 16;
    aligned_physical = uint8_t(page);
    aligned = static_cast<uint8_t*>(MK_FP(uint16_t(page * 0x1000), 0));
}

void dspwrite(uint8_t value) {
    while (inportb(dsp_write_status) & dsp_ready_bit) {
    }
    outportb(dsp_write_data, value);
}

uint8_t dspread() {
    while (!(inportb(dsp_read_status) & dsp_ready_bit)) {
    }
    return inportb(dsp_read_data);
}

void sbsettc(uint8_t tc) {
    inportb(dsp_read_status);
    dspwrite(cmd_time_constant);
    dspwrite(tc);
}

// A length of 0 would program the count FFFFh, 65,536 bytes, past the end of the buffer:
// such a call starts nothing.
void sbrec(uint16_t length) {
    if (length == 0) return;
    const uint16_t count = uint16_t(length - 1);
    program_dma(mode_record, count);
    send_count(cmd_record, count);
}

void sbrec2(uint16_t length) {
    if (length == 0) return;
    const uint16_t count = uint16_t(length - 1);
    program_dma(mode_record, count);
    send_count(cmd_block_size, count);
    dspwrite(cmd_record_high_speed);
}

void sbplay(uint16_t length) {
    if (length == 0) return;
    const uint16_t count = uint16_t(length - 1);
    program_dma(mode_play, count);
    send_count(cmd_block_size, count);
    dspwrite(cmd_play_high_speed);
}

// Read without clearing the flip-flop first, as the driver always has.
uint16_t dmacount() {
    const uint8_t low = inportb(dma_count1);
    const uint8_t high = inportb(dma_count1);
    const uint16_t count = uint16_t(low | high << 8);
    if (count == 0xFFFF) inportb(dsp_read_status);
    return count;
}

uint8_t dmastatus() {
    return inportb(dma_status) & dma_terminal_count1;
}

} // namespace fftscope
