#include "pointer/msm.h"

#include "platform/arena.h"
#include "platform/clock.h"
#include "platform/int86.h"
#include "platform/mouse_functions.h"
#include "state/state.h"

namespace fftscope {

int16_t mshow;
int16_t msm_stat, msm_nbuts;
int16_t msm_xpos, msm_ypos, msm_butpress;
int16_t msm_butstat, msm_pcount, msm_lxpos, msm_lypos;
void* msm_buf;
int16_t msmdelay;

// The saved state's block lives in the arena, which the machine's own reset empties.
void reset_msm() {
    mshow = msm_stat = msm_nbuts = 0;
    msm_xpos = msm_ypos = msm_butpress = 0;
    msm_butstat = msm_pcount = msm_lxpos = msm_lypos = 0;
    msm_buf = nullptr;
    msmdelay = 50;
}

namespace {
[[maybe_unused]] const bool started = (reset_msm(), true);
} // namespace

namespace {

constexpr uint8_t save_done = 0, save_no_memory = 1, save_no_mouse = 0xFF;
constexpr unsigned release_wait_ms = 40;

REGS msm_call(uint16_t fn, int16_t bx = 0, int16_t cx = 0, int16_t dx = 0) {
    REGS in{}, out{};
    in.x.ax = fn;
    in.x.bx = static_cast<uint16_t>(bx);
    in.x.cx = static_cast<uint16_t>(cx);
    in.x.dx = static_cast<uint16_t>(dx);
    int86(mouse_interrupt, &in, &out);
    return out;
}

// Functions 16h and 17h take the buffer at ES:DX.
void msm_call_buffer(uint16_t fn, void* buffer) {
    REGS in{}, out{};
    SREGS sregs{};
    in.x.ax = fn;
    in.x.dx = FP_OFF(buffer);
    sregs.es = FP_SEG(buffer);
    int86x(mouse_interrupt, &in, &out, &sregs);
}

int16_t msm_events(uint16_t fn, int16_t button) {
    if (!mouse) return -1;
    const REGS regs = msm_call(fn, button);
    msm_butstat = static_cast<int16_t>(regs.x.ax);
    msm_pcount = static_cast<int16_t>(regs.x.bx);
    msm_lxpos = static_cast<int16_t>(regs.x.cx);
    msm_lypos = static_cast<int16_t>(regs.x.dx);
    return msm_butstat;
}

} // namespace

int16_t msm_init() {
    const REGS regs = msm_call(fn_reset);
    msm_stat = static_cast<int16_t>(regs.x.ax);
    msm_nbuts = static_cast<int16_t>(regs.x.bx);
    mshow = 0;
    return msm_stat;
}

void msm_show() {
    if (!mouse) return;
    msm_call(fn_show);
    ++mshow;
}

void msm_hide() {
    if (!mouse) return;
    msm_call(fn_hide);
    --mshow;
}

int16_t msm_getpos() {
    if (!mouse) return -1;
    const REGS regs = msm_call(fn_get_position);
    msm_butpress = static_cast<int16_t>(regs.x.bx);
    msm_xpos = static_cast<int16_t>(regs.x.cx);
    msm_ypos = static_cast<int16_t>(regs.x.dx);
    return msm_butpress;
}

void msm_setpos(int16_t x, int16_t y) {
    if (mouse) msm_call(fn_set_position, 0, x, y);
}

int16_t msm_getbut(int16_t button) {
    return msm_events(fn_press_data, button);
}

int16_t msm_getrel(int16_t button) {
    return msm_events(fn_release_data, button);
}

void msm_hlim(int16_t min, int16_t max) {
    if (mouse) msm_call(fn_horizontal_limits, 0, min, max);
}

void msm_vlim(int16_t min, int16_t max) {
    if (mouse) msm_call(fn_vertical_limits, 0, min, max);
}

void msm_txtcur(int16_t type, int16_t screen_mask, int16_t cursor_mask) {
    if (mouse) msm_call(fn_text_cursor, type, screen_mask, cursor_mask);
}

// A second save before a restore replaces the first buffer rather than losing it.
uint8_t msm_save() {
    if (!mouse) return save_no_mouse;
    const REGS regs = msm_call(fn_state_size);
    farfree(msm_buf);
    // A size above 7FFFh sign-extends to a request the heap cannot meet.
    const int32_t size = static_cast<int16_t>(regs.x.bx);
    msm_buf = farmalloc(static_cast<uint32_t>(size));
    if (!msm_buf) return save_no_memory;
    msm_call_buffer(fn_save_state, msm_buf);
    return save_done;
}

// Without a saved state there is nothing to restore; the buffer is freed only once.
void msm_restore() {
    if (!mouse || !msm_buf) return;
    msm_call_buffer(fn_restore_state, msm_buf);
    farfree(msm_buf);
    msm_buf = nullptr;
}

// A double click: the press seen first is released within 40 ms and followed, within
// msmdelay ms more, by a press at the same place.
uint8_t msm_chkdbl(int16_t button) {
    const int16_t b = static_cast<int16_t>(button - 1);
    msm_getbut(b);
    const int16_t x = msm_lxpos, y = msm_lypos;
    delay(release_wait_ms);
    msm_getrel(b);
    if (msm_pcount == 0) return 0;
    delay(static_cast<unsigned>(msmdelay));
    msm_getbut(b);
    return msm_pcount > 0 && msm_lxpos == x && msm_lypos == y;
}

} // namespace fftscope
