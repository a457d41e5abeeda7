#include "app/dispatch.h"

#include <cstring>
#include <string>

#include "app/params.h"
#include "app/screen.h"
#include "app/startup.h"
#include "app/views.h"
#include "audio/read_wav.h"
#include "audio/transport.h"
#include "display/buttons.h"
#include "display/layout.h"
#include "platform/int86.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "pointer/msm.h"
#include "state/state.h"
#include "stats/stats_table.h"

namespace fftscope {
namespace {

void common_tail() {
    freqstep = 25;
    while ((freqend - freqstart) / freqstep > 10) freqstep *= 2;
    refresh = 1;
    show_stats(0);
    if (pause == 0) clear_view();
}

void toggle_stats() {
    stats = 1 - stats;
    zeroline = stats == 1 ? 260 : 370;
    build_view();
    redraw_screen();
}

// What a key or a button does: a parameter step in its direction (1 up, 0 down, as the step
// routines take it), or one of the program's own actions.
struct action {
    void (*step)(uint8_t up);
    uint8_t up;
    void (*run)();
    void operator()() const { step ? step(up) : run(); }
};
constexpr action step(void (*routine)(uint8_t), uint8_t up) {
    return {routine, up, nullptr};
}
constexpr action run(void (*routine)()) {
    return {nullptr, 0, routine};
}

void pause_display() {
    pause = 1;
}
void toggle_spectrum() {
    fft = 1 - fft;
}

struct key_action {
    uint8_t scan;
    action what;
};

// By scan code alone: a letter acts the same with Shift, Ctrl or Alt, and the keypad's
// digits with Num Lock act as the navigation keys that share their scan codes.
constexpr key_action key_table[] = {
    {0x01, run(quit)},
    {0x19, run(pause_display)},
    {0x1F, run(toggle_stats)},
    {0x21, run(toggle_spectrum)},
    {0x47, step(len, 1)},
    {0x48, step(amp, 0)},
    {0x49, step(nsamp, 1)},
    {0x4B, step(fend, 0)},
    {0x4D, step(fend, 1)},
    {0x4F, step(len, 0)},
    {0x50, step(amp, 1)},
    {0x51, step(nsamp, 0)},
    {0x73, step(fstrt, 0)},
    {0x74, step(fstrt, 1)},
    // The views: W window, A average, D dB scale, G waterfall, H hold, L log axis.
    {0x11, run(next_window)},
    {0x1E, run(next_average)},
    {0x20, run(toggle_db)},
    {0x22, run(toggle_waterfall)},
    {0x23, run(toggle_hold)},
    {0x26, run(toggle_log)},
};

void run_key(uint8_t scan) {
    for (const key_action& k : key_table)
        if (k.scan == scan) return k.what();
}

void toggle_file() {
    if (wave == 0)
        load_file();
    else
        put_file_away();
}

void stop_playing() {
    pause = 1;
    play = 0;
}
void rewind_a_column() {
    rwd();
    play = 0;
}
void forward_a_column() {
    ff();
    play = 0;
}
void start_playing() {
    play = 1;
}
void single_step() {
    still();
    play = 0;
}
void toggle_bars() {
    bars = 1 - bars;
}

// A button acts once, wherever it is let go, or again and again while it is held over:
// after each step that has a pause the settings panel is brought up to date and the step
// waits pause_ms.
struct button_action {
    action what;
    bool repeats;
    uint16_t pause_ms;
};

constexpr button_action button_table[first_band_button] = {
    {step(fstrt, 1), true, 50},       // 0: start frequency up
    {step(fstrt, 0), true, 50},       // 1: start frequency down
    {step(nsamp, 1), false, 0},       // 2: sample rate up
    {step(nsamp, 0), false, 0},       // 3: sample rate down
    {step(fend, 1), true, 50},        // 4: end frequency up
    {step(fend, 0), true, 50},        // 5: end frequency down
    {step(len, 1), false, 0},         // 6: block length up
    {step(len, 0), false, 0},         // 7: block length down
    {step(amp, 0), false, 0},         // 8: taller
    {step(amp, 1), false, 0},         // 9: lower
    {run(quit), false, 0},            // 10
    {run(toggle_file), false, 0},     // 11: the file, or live input
    {run(stop_playing), false, 0},    // 12
    {run(rewind_a_column), true, 0},  // 13
    {run(forward_a_column), true, 0}, // 14
    {run(start_playing), false, 0},   // 15
    {run(single_step), false, 0},     // 16
    {run(toggle_spectrum), false, 0}, // 17
    {run(toggle_bars), false, 0},     // 18: bars or a line
};

// Band buttons come in fours per band: low up, low down, high up, high down.
void band_button_repeat(int n) {
    const auto band = static_cast<uint8_t>((n - first_band_button) / buttons_per_band);
    const int which = (n - first_band_button) % buttons_per_band;
    range(band, static_cast<uint8_t>(which / 2), which % 2 == 0);
    draw_stats(band, 0);
    wait(5);
}

void repeat_action(int n) {
    if (n >= first_band_button) return band_button_repeat(n);
    const button_action& b = button_table[n];
    if (!b.repeats) return;
    b.what();
    if (b.pause_ms == 0) return;
    show_stats(0);
    wait(b.pause_ms);
}

void release_action(int n) {
    if (n < first_band_button && !button_table[n].repeats) button_table[n].what();
}

int button_under_pointer() {
    for (int n = 0; n < buttons_shown(); ++n)
        if (chk_but(static_cast<int16_t>(n))) return n;
    return -1;
}

void follow_button(int n) {
    but(static_cast<uint8_t>(n), 1);
    wait(150);
    do {
        msm_getpos();
        if (chk_but(static_cast<int16_t>(n))) repeat_action(n);
    } while (msm_butpress != 0);
    but(static_cast<uint8_t>(n), 0);
    release_action(n);
    common_tail();
}

bool inside_waveform(int16_t x, int16_t y) {
    return vpstart < x && x < vpend && vptop < y && y < vpbot;
}

void select_in_waveform() {
    move_curs();
    play = 0;
    wait(25);
    rangedef = 0;
    msm_getpos();
    if (msm_butpress == 0) return;
    const uint32_t fixed_end = offset;
    strtoff = fixed_end;
    rangedef = 1;
    while (msm_butpress != 0) {
        if (inside_waveform(msm_xpos, msm_ypos) && wave == 1) {
            move_curs();
            strtoff = offset < fixed_end ? offset : fixed_end;
            endoff = offset < fixed_end ? fixed_end : offset;
        }
        msm_getpos();
    }
    if (endoff == strtoff) rangedef = 0;
    offset = strtoff;
    draw_wav();
}

} // namespace

void chk_keys() {
    if (!bioskey(1)) return;
    const auto key = static_cast<uint16_t>(bioskey(0));
    if (key == 0) return;
    run_key(static_cast<uint8_t>(key >> 8));
    common_tail();
}

// A file dropped on the window loads as the one named at start-up would, from its start.
void chk_drop() {
    std::string path;
    if (!machine_take_dropped_file(path)) return;
    load_named(path.c_str());
    common_tail();
}

void chk_butns() {
    msm_getpos();
    const int16_t x = msm_xpos, y = msm_ypos;
    if (msm_butpress == 0) return;
    if (static_cast<int32_t>(wdstart) < x && x < static_cast<int32_t>(wdend) &&
        y < static_cast<int32_t>(zeroline + 15)) {
        pause = 1 - pause;
        return;
    }
    if (inside_waveform(x, y) && wave == 1) {
        select_in_waveform();
        return;
    }
    const int n = button_under_pointer();
    if (n >= 0) follow_button(n);
}

void range(uint8_t band, uint8_t end, uint8_t up) {
    uint16_t& edge = r[band][end];
    if (up) {
        // Edges stay multiples of 10 within 16 bits: 65530 is the last step.
        if (edge >= nSamplesPerSec || edge > UINT16_MAX - 10) return;
        edge += 10;
    } else {
        if (edge == 0) return;
        edge -= 10;
    }
    uint16_t& low = r[band][0];
    uint16_t& high = r[band][1];
    if (end == 0 && low > high) low = high;
    if (end == 1 && high < low) high = low;
}

void wait(uint32_t ms) {
    const uint32_t us = ms * 1000u;
    REGS regs{};
    regs.h.ah = 0x86;
    regs.x.cx = static_cast<uint16_t>(us >> 16);
    regs.x.dx = static_cast<uint16_t>(us & 0xFFFF);
    int86(0x15, &regs, &regs);
}

} // namespace fftscope
