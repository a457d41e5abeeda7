#include "platform/dsp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/audio_device.h"
#include "platform/dma8237.h"
#include "platform/little_endian.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace {

// Ports, from the base.
constexpr uint16_t dsp_reset = 0x6;
constexpr uint16_t dsp_read_data = 0xA;
constexpr uint16_t dsp_write = 0xC; // write: command or data; read: write status
constexpr uint16_t dsp_read_status = 0xE;
constexpr uint16_t dsp_port_count = 0x10;

constexpr uint8_t reset_answer = 0xAA;
constexpr uint8_t status_ready = 0xFF; // bit 7 set: a byte waits at 22Ah
constexpr uint8_t status_empty = 0x7F;
constexpr uint8_t write_ready = 0x7F; // bit 7 clear: the DSP takes a byte
constexpr uint8_t silence = 128;

constexpr int dma_channel = 1;
constexpr uint8_t dma_terminal_count_bit = 1u << dma_channel;

// A live device that is this far behind a transfer's due time has stopped answering.
constexpr uint64_t device_timeout_us = 2000000;
// The shortest sleep while a live device catches up.
constexpr uint64_t min_wait_us = 1000;

constexpr uint32_t standard_rates_hz[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

// The time constant a driver derives from a rate: 256 - 1,000,000 / rate, in 1/256 steps.
constexpr uint8_t time_constant_for(uint32_t rate_hz) {
    return uint8_t((65536 - 256000000 / int32_t(rate_hz)) >> 8);
}

const AudioDevice* device = nullptr;

bool reset_high = false;
bool byte_ready = false;
uint8_t data_latch = 0xFF;
bool irq_pending = false; // the 8-bit transfer interrupt, acknowledged by reading 22Eh

uint8_t time_constant = 0;
uint16_t block_count = 0; // set by 48h for the high-speed commands

struct Command {
    uint8_t code;
    uint8_t arg_bytes;
    void (*run)();
};
const Command* pending = nullptr;
uint8_t args[2];
int args_taken = 0;

struct Transfer {
    bool active;
    bool recording;
    bool live;
    uint32_t len, moved, rate_hz;
    uint64_t start_us, deadline_us;
};
Transfer xfer{};
bool stall_reported = false;

uint64_t duration_us(uint32_t samples, uint32_t rate_hz) {
    return (uint64_t(samples) * 1000000 + rate_hz - 1) / rate_hz;
}

uint32_t samples_in_us(uint64_t us, uint32_t rate_hz) {
    return uint32_t(us * rate_hz / 1000000);
}

void end_block() {
    if (xfer.live) stall_reported = false;
    xfer.active = false;
    irq_pending = true;
    machine_audio_block_moved();
}

// Moves up to n samples through the channel in the transfer's direction.
void move_samples(uint32_t n) {
    const DmaDirection dir = xfer.recording ? DmaDirection::to_memory : DmaDirection::from_memory;
    while (n > 0 && xfer.active) {
        uint32_t run = 0;
        uint8_t* mem = dma8237_span(dma_channel, dir, &run);
        if (!mem) return;
        if (run > n) run = n;
        uint32_t moved = run;
        if (!xfer.recording) {
            device->play(mem, run, xfer.rate_hz);
        } else {
            moved = device->capture(mem, run);
            // A paced input gives silence where the device has nothing.
            if (!xfer.live) {
                std::memset(mem + moved, silence, run - moved);
                moved = run;
            }
        }
        xfer.moved += moved;
        n -= moved;
        dma8237_advance(dma_channel, moved);
        if (moved < run) return;
    }
}

// A live output is kept about one block ahead of what it has sounded, and never less than
// a busy desktop may keep the program from running.
constexpr uint64_t least_lead_us = 50000;

uint64_t playback_lead_us() {
    return std::max(duration_us(xfer.len, xfer.rate_hz), least_lead_us);
}

uint32_t playback_room() {
    const uint64_t lead_us = playback_lead_us();
    const uint64_t queued_us = device->play_queued_us();
    if (queued_us >= lead_us) return 0;
    return samples_in_us(lead_us - queued_us, xfer.rate_hz) + 1;
}

uint32_t samples_wanted(uint64_t now) {
    const uint32_t remaining = xfer.len - xfer.moved;
    uint32_t want = remaining;
    if (!xfer.live)
        want = samples_in_us(now - xfer.start_us, xfer.rate_hz) - xfer.moved;
    else if (!xfer.recording)
        want = playback_room();
    return want < remaining ? want : remaining;
}

// The device stopped answering: what has not come is silence, what was not taken is lost.
void time_out() {
    if (!stall_reported)
        std::fprintf(stderr, "fftscope: the audio %s stopped answering; the transfer ended\n",
                     xfer.recording ? "input" : "output");
    stall_reported = true;
    xfer.live = false; // so that the end below does not count as an answer
    const DmaDirection dir = xfer.recording ? DmaDirection::to_memory : DmaDirection::from_memory;
    while (xfer.active) {
        uint32_t run = 0;
        uint8_t* mem = dma8237_span(dma_channel, dir, &run);
        if (!mem) break;
        if (xfer.recording) std::memset(mem, silence, run);
        dma8237_advance(dma_channel, run);
    }
    if (xfer.active) end_block();
}

// A live device that stops in the middle of a transfer hands the rest of it to the clock,
// which keeps the transfer's own time: it ends when it was due.
void follow_device() {
    if (!xfer.live) return;
    xfer.live = xfer.recording ? device->capture_live() : device->playback_live();
}

void catch_up() {
    if (!xfer.active) return;
    follow_device();
    const uint64_t now = machine_now_us();
    move_samples(samples_wanted(now));
    if (xfer.active && xfer.moved == xfer.len) end_block();
    if (xfer.active && xfer.live && now >= xfer.deadline_us) time_out();
}

uint64_t next_wake_us() {
    const uint64_t now = machine_now_us();
    if (!xfer.live) return xfer.start_us + duration_us(xfer.len, xfer.rate_hz);
    uint64_t wait_us = duration_us(xfer.len - xfer.moved, xfer.rate_hz);
    // Nothing comes before the device's next buffer: waking earlier would find nothing.
    if (xfer.recording && device->capture_due_us)
        wait_us = std::max(wait_us, device->capture_due_us());
    if (!xfer.recording) {
        // Top the output up once a quarter of its lead has sounded.
        const uint64_t lead_us = playback_lead_us();
        const uint64_t top_up_at_us = lead_us - lead_us / 4;
        const uint64_t queued_us = device->play_queued_us();
        wait_us = queued_us > top_up_at_us ? queued_us - top_up_at_us : 0;
    }
    if (wait_us < min_wait_us) wait_us = min_wait_us;
    const uint64_t wake = now + wait_us;
    return wake < xfer.deadline_us ? wake : xfer.deadline_us;
}

void start(bool recording, uint32_t len) {
    const uint32_t rate_hz = dsp_rate_hz(time_constant);
    const bool live = recording ? device->capture_live() : device->playback_live();
    const uint64_t now = machine_now_us();
    xfer = Transfer{true, recording, live, len,
                    0,    rate_hz,   now,  now + duration_us(len, rate_hz) + device_timeout_us};
    if (recording) device->capture_start(rate_hz, len);
}

uint32_t arg_length() {
    return uint32_t(le16(args)) + 1;
}

void set_time_constant() {
    time_constant = args[0];
}
void record_single() {
    start(true, arg_length());
}
void set_block_size() {
    block_count = uint16_t(arg_length() - 1);
}
void play_high_speed() {
    start(false, uint32_t(block_count) + 1);
}
void record_high_speed() {
    start(true, uint32_t(block_count) + 1);
}

// The commands the program sends; the DSP ignores any other byte.
constexpr Command commands[] = {
    {0x40, 1, set_time_constant}, {0x24, 2, record_single},     {0x48, 2, set_block_size},
    {0x91, 0, play_high_speed},   {0x99, 0, record_high_speed},
};

void take_byte(uint8_t value) {
    if (pending) {
        args[args_taken++] = value;
    } else {
        for (const Command& c : commands)
            if (c.code == value) pending = &c;
        args_taken = 0;
        if (!pending) return;
    }
    if (args_taken < pending->arg_bytes) return;
    const Command* c = pending;
    pending = nullptr;
    c->run();
}

// A reset is a pulse on 226h: after the falling edge the DSP abandons what it was doing
// and answers AAh.
void set_reset_line(bool high) {
    const bool falling = reset_high && !high;
    reset_high = high;
    if (!falling) return;
    xfer.active = false;
    pending = nullptr;
    irq_pending = false;
    data_latch = reset_answer;
    byte_ready = true;
}

uint8_t read_status() {
    const uint8_t value = byte_ready ? status_ready : status_empty;
    if (irq_pending)
        irq_pending = false;
    else if (!byte_ready)
        machine_poll(); // a program waiting for a byte: let the host run
    return value;
}

uint8_t dsp_in(uint16_t port) {
    switch (port - dsp_base) {
    case dsp_read_data: byte_ready = false; return data_latch;
    case dsp_write: return write_ready;
    case dsp_read_status: return read_status();
    default: return 0xFF;
    }
}

void dsp_out(uint16_t port, uint8_t value) {
    switch (port - dsp_base) {
    case dsp_reset: set_reset_line(value & 1); break;
    case dsp_write: take_byte(value); break;
    default: break;
    }
}

// The controller's status is read: while a transfer is under way the read takes until
// the next bytes are due, so that a program polling for the end sleeps.
void on_status_read(uint8_t value) {
    if (xfer.active) {
        catch_up();
        if (!xfer.active) return;
        machine_sleep_until_us(next_wake_us());
        catch_up();
    } else if (!(value & dma_terminal_count_bit)) {
        machine_poll();
    }
}

void on_terminal_count() {
    if (xfer.active) end_block();
}

constexpr DmaDevice dsp_on_dma = {on_terminal_count, catch_up, on_status_read};

} // namespace

uint32_t dsp_rate_hz(uint8_t tc) {
    for (uint32_t rate : standard_rates_hz)
        if (time_constant_for(rate) == tc) return rate;
    return 1000000 / (256 - uint32_t(tc));
}

void dsp_install(const AudioDevice* audio) {
    device = audio;
    reset_high = byte_ready = irq_pending = false;
    data_latch = 0xFF;
    time_constant = 0;
    block_count = 0;
    pending = nullptr;
    xfer = Transfer{};
    stall_reported = false;
    ports_claim(dsp_base, dsp_port_count, dsp_in, dsp_out);
    dma8237_attach(dma_channel, &dsp_on_dma);
}
