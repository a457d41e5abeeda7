#include "platform/mouse_driver.h"

#include <cstring>
#include <utility>

#include "platform/arena.h"
#include "platform/int86.h"
#include "platform/machine.h"
#include "platform/mouse_functions.h"

namespace {

constexpr uint16_t driver_present = 0xFFFF;
constexpr uint16_t button_count = 3;
constexpr uint16_t button_bits = (1u << button_count) - 1;
constexpr int16_t screen_right = 639, screen_bottom = 479;
constexpr int16_t centre_x = 320, centre_y = 240;

// Presses (or releases) of one button since the program last asked, and where the last one
// happened.
struct button_events {
    uint16_t count;
    int16_t x, y;
};

// What function 16h saves and 17h restores. The buttons held and the host's pointer stay out:
// they follow the user's hand, not the program.
struct driver_state {
    int16_t show_level; // the pointer is shown while this is >= 0
    int16_t x, y;
    int16_t xmin, xmax, ymin, ymax;
    button_events presses[button_count];
    button_events releases[button_count];
};

driver_state state;
uint16_t held = 0; // the host's buttons now
bool host_reported = false;
int host_x = 0, host_y = 0;
bool motion_waiting = false; // the host moved while button changes still waited

// The host's button changes reach the program's reads one after another, each with the
// position where it happened. A change that presses a button shows for at least one read
// and 50 ms, the shortest click a hand makes, so that a tap, whose press and release come
// together, acts as a click does, whatever the program is doing when it comes; any other
// change shows for at least one read.
struct button_change {
    uint16_t buttons;
    int16_t x, y;
};
constexpr int max_waiting_changes = 16;
constexpr uint64_t shortest_click_us = 50000;
button_change waiting[max_waiting_changes];
int first_waiting = 0, waiting_count = 0;

uint16_t shown_buttons = 0;
bool shown_presses = false;
bool read_since_shown = false;
uint64_t shown_since_us = 0;

// Written out so that limits restored from a scribbled buffer (min above max) stay defined.
int16_t clamp_to(int v, int16_t lo, int16_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<int16_t>(v);
}

bool shown() {
    return state.show_level >= 0;
}

void set_show_level(int16_t level) {
    const bool was_shown = shown();
    state.show_level = level;
    if (shown() != was_shown) machine_show_pointer(shown());
}

void move_to(int x, int y) {
    state.x = clamp_to(x, state.xmin, state.xmax);
    state.y = clamp_to(y, state.ymin, state.ymax);
}

button_change& last_waiting() {
    return waiting[(first_waiting + waiting_count - 1) % max_waiting_changes];
}

// Where the pointer stands as the host's events have left it: the driver's position (which
// the program may have set) until the host moves it.
button_change pointer_now(uint16_t buttons) {
    if (motion_waiting)
        return {buttons, clamp_to(host_x, state.xmin, state.xmax),
                clamp_to(host_y, state.ymin, state.ymax)};
    if (waiting_count > 0) {
        button_change last = last_waiting();
        last.buttons = buttons;
        return last;
    }
    return {buttons, state.x, state.y};
}

// A full queue folds the newest change into the last one, so the buttons end as held.
void queue_change(const button_change& change) {
    if (waiting_count == max_waiting_changes) {
        last_waiting() = change;
        return;
    }
    waiting[(first_waiting + waiting_count++) % max_waiting_changes] = change;
}

bool shown_long_enough() {
    if (!read_since_shown) return false;
    return !shown_presses || machine_now_us() - shown_since_us >= shortest_click_us;
}

void show_next_change() {
    const button_change c = waiting[first_waiting];
    first_waiting = (first_waiting + 1) % max_waiting_changes;
    --waiting_count;
    shown_presses = (c.buttons & ~shown_buttons) != 0;
    shown_buttons = c.buttons;
    read_since_shown = false;
    shown_since_us = machine_now_us();
    move_to(c.x, c.y);
}

// What a read of the position and buttons sees: the next change once the one shown has
// had its time, and the host's latest position once no change waits.
void advance_shown() {
    if (waiting_count > 0 && shown_long_enough()) {
        show_next_change();
    } else if (waiting_count == 0 && motion_waiting) {
        move_to(host_x, host_y);
        motion_waiting = false;
    }
    read_since_shown = true;
}

void reset() {
    set_show_level(-1);
    state.xmin = 0;
    state.xmax = screen_right;
    state.ymin = 0;
    state.ymax = screen_bottom;
    state.x = host_reported ? clamp_to(host_x, 0, screen_right) : centre_x;
    state.y = host_reported ? clamp_to(host_y, 0, screen_bottom) : centre_y;
    std::memset(state.presses, 0, sizeof state.presses);
    std::memset(state.releases, 0, sizeof state.releases);
    // A fresh start: the buttons read as the host holds them now.
    first_waiting = waiting_count = 0;
    motion_waiting = shown_presses = false;
    shown_buttons = held;
    read_since_shown = true;
}

void report_events(button_events* events, REGS* regs) {
    const uint16_t button = regs->x.bx;
    regs->x.ax = held;
    // BX is unsigned here, so a negative button is out of range as well.
    if (button >= button_count) {
        regs->x.bx = 0;
        regs->x.cx = static_cast<uint16_t>(state.x);
        regs->x.dx = static_cast<uint16_t>(state.y);
        return;
    }
    button_events& e = events[button];
    regs->x.bx = e.count;
    regs->x.cx = static_cast<uint16_t>(e.x);
    regs->x.dx = static_cast<uint16_t>(e.y);
    e.count = 0;
}

void set_limits(const REGS* regs, int16_t& lo, int16_t& hi) {
    lo = static_cast<int16_t>(regs->x.cx);
    hi = static_cast<int16_t>(regs->x.dx);
    if (lo > hi) std::swap(lo, hi);
    move_to(state.x, state.y);
}

// The program's buffer at ES:DX, or nullptr when the state would run past the end of memory.
uint8_t* state_buffer(const REGS* regs, const SREGS* sregs) {
    if (!sregs) return nullptr;
    void* p = MK_FP(sregs->es, regs->x.dx);
    if (phys_addr(p) + sizeof(driver_state) > arena_bytes) return nullptr;
    return static_cast<uint8_t*>(p);
}

void restore_state(const uint8_t* buffer) {
    driver_state saved;
    std::memcpy(&saved, buffer, sizeof saved);
    const int16_t level = saved.show_level;
    saved.show_level = state.show_level;
    state = saved;
    set_show_level(level);
}

void mouse_interrupt_handler(REGS* regs, SREGS* sregs) {
    switch (regs->x.ax) {
    case fn_reset:
        reset();
        regs->x.ax = driver_present;
        regs->x.bx = button_count;
        break;
    case fn_show:
        if (state.show_level < 0) set_show_level(static_cast<int16_t>(state.show_level + 1));
        break;
    case fn_hide: set_show_level(static_cast<int16_t>(state.show_level - 1)); break;
    case fn_get_position:
        machine_poll(poll_source::mouse); // the host's events come first
        advance_shown();
        regs->x.bx = shown_buttons;
        regs->x.cx = static_cast<uint16_t>(state.x);
        regs->x.dx = static_cast<uint16_t>(state.y);
        break;
    case fn_set_position:
        move_to(static_cast<int16_t>(regs->x.cx), static_cast<int16_t>(regs->x.dx));
        break;
    case fn_press_data: report_events(state.presses, regs); break;
    case fn_release_data: report_events(state.releases, regs); break;
    case fn_horizontal_limits: set_limits(regs, state.xmin, state.xmax); break;
    case fn_vertical_limits: set_limits(regs, state.ymin, state.ymax); break;
    case fn_text_cursor: break; // graphics mode has no text cursor
    case fn_state_size: regs->x.bx = sizeof(driver_state); break;
    case fn_save_state:
        if (uint8_t* buffer = state_buffer(regs, sregs)) std::memcpy(buffer, &state, sizeof state);
        break;
    case fn_restore_state:
        if (const uint8_t* buffer = state_buffer(regs, sregs)) restore_state(buffer);
        break;
    default: break;
    }
}

} // namespace

// A fresh driver: the host's cursor is told it is hidden whatever it showed before.
void mouse_driver_install() {
    held = 0;
    host_reported = false;
    state.show_level = -1;
    machine_show_pointer(false);
    reset();
    int86_install(mouse_interrupt, mouse_interrupt_handler);
}

void mouse_driver_remove() {
    int86_install(mouse_interrupt, nullptr);
    set_show_level(-1);
}

void mouse_host_motion(int x, int y) {
    host_reported = true;
    host_x = x;
    host_y = y;
    if (waiting_count > 0)
        motion_waiting = true;
    else
        move_to(x, y);
}

void mouse_host_buttons(uint16_t mask) {
    mask &= button_bits;
    const uint16_t changed = held ^ mask;
    const button_change here = pointer_now(mask);
    for (uint16_t b = 0; b < button_count; ++b) {
        const uint16_t bit = static_cast<uint16_t>(1u << b);
        if (!(changed & bit)) continue;
        button_events& e = (mask & bit) ? state.presses[b] : state.releases[b];
        ++e.count;
        e.x = here.x;
        e.y = here.y;
    }
    if (changed) queue_change(here);
    held = mask;
}
