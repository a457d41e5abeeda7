#include "platform/dma8237.h"

#include "platform/arena.h"
#include "platform/ports.h"

namespace {

// Port numbers of the first controller (the 8-bit channels 0 to 3).
constexpr uint16_t first_port = 0x00;
constexpr uint16_t port_count = 0x10;
constexpr uint16_t reg_status = 0x08; // read: terminal counts in bits 0-3, cleared by the read
constexpr uint16_t reg_single_mask = 0x0A;
constexpr uint16_t reg_mode = 0x0B;
constexpr uint16_t reg_clear_flip_flop = 0x0C;
// The page registers are scattered: channel 0 at 87h, 1 at 83h, 2 at 81h, 3 at 82h.
constexpr uint16_t page_ports[dma_channel_count] = {0x87, 0x83, 0x81, 0x82};

// Mode byte: bits 0-1 channel, bits 2-3 transfer type (01 write to memory, 10 read).
constexpr uint8_t mode_type_mask = 0x0C;
constexpr uint8_t mode_write_memory = 0x04;
constexpr uint8_t mode_read_memory = 0x08;
// Single mask byte: bits 0-1 channel, bit 2 set masks it.
constexpr uint8_t mask_set_bit = 0x04;

struct Channel {
    uint16_t base_address, address;
    uint16_t base_count, count; // count + 1 bytes remain; FFFFh after the terminal count
    uint8_t page;
    uint8_t mode;
    bool masked;
    const DmaDevice* device;
};

Channel channels[dma_channel_count];
bool flip_flop_high = false; // the next 16-bit register access takes the high byte
uint8_t status = 0;

// One byte of a 16-bit register through the byte-pointer flip-flop.
uint8_t read_half(uint16_t value) {
    const bool high = flip_flop_high;
    flip_flop_high = !flip_flop_high;
    return uint8_t(high ? value >> 8 : value);
}

void write_half(uint16_t* reg, uint8_t value) {
    if (flip_flop_high)
        *reg = uint16_t((*reg & 0x00FF) | (value << 8));
    else
        *reg = uint16_t((*reg & 0xFF00) | value);
    flip_flop_high = !flip_flop_high;
}

uint8_t read_status() {
    const uint8_t value = status;
    status &= 0xF0;
    for (const Channel& c : channels)
        if (c.device) c.device->status_read(value);
    return value;
}

uint8_t read_count(Channel& c) {
    if (!flip_flop_high && c.device) c.device->count_read();
    return read_half(c.count);
}

uint8_t dma_in(uint16_t port) {
    if (port < reg_status) {
        Channel& c = channels[port / 2];
        return port % 2 ? read_count(c) : read_half(c.address);
    }
    if (port == reg_status) return read_status();
    return 0xFF;
}

void dma_out(uint16_t port, uint8_t value) {
    if (port < reg_status) {
        Channel& c = channels[port / 2];
        // Writing a register sets both its base and its current value.
        if (port % 2) {
            write_half(&c.base_count, value);
            c.count = c.base_count;
        } else {
            write_half(&c.base_address, value);
            c.address = c.base_address;
        }
        return;
    }
    switch (port) {
    case reg_single_mask: channels[value & 3].masked = value & mask_set_bit; break;
    case reg_mode: channels[value & 3].mode = value; break;
    case reg_clear_flip_flop: flip_flop_high = false; break;
    default: break;
    }
}

Channel& page_channel(uint16_t port) {
    int i = 0;
    while (page_ports[i] != port) ++i; // only the four page ports are claimed
    return channels[i];
}

uint8_t page_in(uint16_t port) {
    return page_channel(port).page;
}
void page_out(uint16_t port, uint8_t value) {
    page_channel(port).page = value;
}

uint8_t mode_type(DmaDirection dir) {
    return dir == DmaDirection::to_memory ? mode_write_memory : mode_read_memory;
}

} // namespace

void dma8237_install() {
    for (Channel& c : channels) c = Channel{0, 0, 0, 0, 0, 0, true, nullptr};
    flip_flop_high = false;
    status = 0;
    ports_claim(first_port, port_count, dma_in, dma_out);
    for (uint16_t port : page_ports) ports_claim(port, 1, page_in, page_out);
}

void dma8237_attach(int channel, const DmaDevice* device) {
    channels[channel].device = device;
}

uint8_t* dma8237_span(int channel, DmaDirection dir, uint32_t* len) {
    const Channel& c = channels[channel];
    *len = 0;
    if (c.masked || (c.mode & mode_type_mask) != mode_type(dir)) return nullptr;
    const uint32_t physical = uint32_t(c.page) << 16 | c.address;
    if (physical >= arena_bytes) return nullptr;
    const uint32_t to_page_end = 0x10000u - c.address;
    const uint32_t remaining = uint32_t(c.count) + 1;
    *len = remaining < to_page_end ? remaining : to_page_end;
    return arena + physical;
}

void dma8237_advance(int channel, uint32_t n) {
    if (n == 0) return;
    Channel& c = channels[channel];
    const bool reaches_end = n >= uint32_t(c.count) + 1;
    c.address = uint16_t(c.address + n); // wraps inside the page, as the 8237's does
    c.count = uint16_t(c.count - n);     // FFFFh once the last byte has moved
    if (!reaches_end) return;
    c.masked = true;
    status |= uint8_t(1u << channel);
    if (c.device) c.device->terminal_count();
}
