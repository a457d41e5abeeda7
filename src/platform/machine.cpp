#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/framebuffer.h"
#include "platform/host.h"

namespace {

const Host* host = nullptr;
uint64_t virtual_now_us = 0;
uint64_t last_present_us = 0;
bool presented = false;
void (*close_handler)() = nullptr;
bool failed = false;
std::deque<std::string> dropped_files;

// A loop that polls without ever waiting is held to one pass per display frame. A pass of
// the program's loops polls the keyboard once, or (holding a button, dragging) only the
// mouse; a loop that waits for a timer or moves a block of audio is paced by that already,
// even when the block had arrived before it was asked for.
uint32_t waits = 0;
uint32_t keyboard_polls = 0;
uint32_t waits_at_keyboard_poll = 0;
uint32_t waits_at_mouse_poll = 0, keyboard_polls_at_mouse_poll = 0;
int idle_mouse_intervals = 0;
uint64_t last_hold_us = 0;

void pump() {
    if (host && host->pump) host->pump();
}

void present_if_due() {
    if (!framebuffer_changed || !host || !host->present) return;
    const uint64_t now = machine_now_us();
    if (presented && now - last_present_us < display_frame_us) return;
    framebuffer_changed = false;
    presented = true;
    last_present_us = now;
    host->present();
}

void reset_clock() {
    virtual_now_us = 0;
    last_present_us = 0;
    presented = false;
    waits = keyboard_polls = waits_at_keyboard_poll = 0;
    waits_at_mouse_poll = keyboard_polls_at_mouse_poll = 0;
    idle_mouse_intervals = 0;
    last_hold_us = 0;
}

// Long waits go by in display frames so that the window stays live and a scripted run
// delivers its events on time.
void sleep_in_frames(uint64_t t) {
    for (uint64_t now = machine_now_us(); now < t; now = machine_now_us()) {
        const uint64_t step_end = std::min(t, now + display_frame_us);
        if (host && host->sleep_until_us)
            host->sleep_until_us(step_end);
        else
            virtual_now_us = step_end;
        pump();
        present_if_due();
    }
}

void hold_idle_loop() {
    sleep_in_frames(last_hold_us + display_frame_us);
    last_hold_us = machine_now_us();
}

// The mouse alone paces a loop only when two intervals between its polls in a row saw no
// wait and no keyboard poll: the main loop reads the mouse twice a pass.
struct mouse_interval {
    bool mouse_only; // no keyboard poll since the mouse's last poll: a loop on the mouse alone
    bool idle;       // and no wait either, twice in a row
};

mouse_interval since_last_mouse_poll() {
    const bool mouse_only = keyboard_polls == keyboard_polls_at_mouse_poll;
    idle_mouse_intervals =
        mouse_only && waits == waits_at_mouse_poll ? idle_mouse_intervals + 1 : 0;
    waits_at_mouse_poll = waits;
    keyboard_polls_at_mouse_poll = keyboard_polls;
    return {mouse_only, idle_mouse_intervals >= 2};
}

bool keyboard_loop_idle() {
    const bool idle = waits == waits_at_keyboard_poll;
    waits_at_keyboard_poll = waits;
    ++keyboard_polls;
    return idle;
}

} // namespace

void machine_run_on(const Host* opened) {
    host = opened;
    reset_clock();
    dropped_files.clear();
}

void machine_start_bare() {
    machine_run_on(nullptr);
    close_handler = nullptr;
}

const Host* machine_host() {
    return host;
}

uint64_t machine_now_us() {
    if (host && host->now_us) return host->now_us();
    return virtual_now_us;
}

void machine_sleep_until_us(uint64_t t) {
    sleep_in_frames(t);
    ++waits;
}

void machine_audio_block_moved() {
    ++waits;
}

void machine_sleep_us(uint64_t us) {
    machine_sleep_until_us(machine_now_us() + us);
}

// The screen is shown at the polls where the program has finished a drawing: not at the
// mouse read a plot makes between erasing its old trace and drawing the new one, which
// would show the erased trace for a frame.
void machine_poll(poll_source source) {
    pump();
    bool idle = false;
    if (source == poll_source::mouse) {
        const mouse_interval interval = since_last_mouse_poll();
        if (interval.mouse_only) present_if_due();
        idle = interval.idle;
    } else {
        present_if_due();
        idle = source == poll_source::keyboard && keyboard_loop_idle();
    }
    if (idle) hold_idle_loop();
}

void machine_request_close() {
    if (close_handler) close_handler();
    std::exit(0);
}

void machine_set_close_handler(void (*handler)()) {
    close_handler = handler;
}

void machine_note_failure() {
    failed = true;
}

bool machine_failed() {
    return failed;
}

void machine_set_title(const char* title) {
    if (host && host->set_title) host->set_title(title);
}

void machine_drop_file(const char* path) {
    dropped_files.emplace_back(path);
}

bool machine_take_dropped_file(std::string& path) {
    if (dropped_files.empty()) return false;
    path = std::move(dropped_files.front());
    dropped_files.pop_front();
    return true;
}

bool machine_file_dropped() {
    return !dropped_files.empty();
}

void machine_show_pointer(bool shown) {
    if (host && host->show_pointer) host->show_pointer(shown);
}

bool machine_keys_can_come() {
    if (!host) return false;
    return !host->keys_can_come || host->keys_can_come();
}
