#include "app/dispatch.h"

#include <cstdio>
#include <initializer_list>

#include "app/fftscope.h"
#include "app/params.h"
#include "audio/read_wav.h"
#include "audio/transport.h"
#include "display/buttons.h"
#include "display/graphics.h"
#include "display/layout.h"
#include "platform/int86.h"
#include "platform/keyboard.h"
#include "pointer/msm.h"
#include "state/state.h"
#include "stats/stats_table.h"

namespace fftscope {
namespace {

constexpr int black = 0, light_grey = 7;

void common_tail() {
    freqstep = 25;
    while ((freqend - freqstart) / freqstep > 10) freqstep *= 2;
    refresh = 1;
    show_stats(0);
    if (pause == 0) clear_view();
}

// The heading passes through the formatter, which makes each "%%" one per cent sign.
void draw_table_heading() {
    char heading[100];
    std::snprintf(heading, sizeof heading,
                  "   Range  (hz)     Mean Amplitude   %%    Max Amplitude    %%   Frequency (hz)");
    setcolor(black);
    if (stats == 0) return;
    outtextxy(20, 282, heading);
    for (uint8_t band = 0; band < 4; ++band) draw_stats(band, 1);
}

void draw_table_rules() {
    setcolor(light_grey);
    line(0, 391, 639, 391);
    setcolor(black);
    line(10, 295, 629, 295);
    for (int x : {160, 290, 340, 460, 510}) line(x, 280, x, 385);
}

void toggle_stats() {
    stats = 1 - stats;
    zeroline = stats == 1 ? 260 : 370;
    build_view();
    redraw_screen();
}

struct key_action {
    uint8_t scan;
    void (*action)();
};

// By scan code alone: a letter acts the same with Shift, Ctrl or Alt, and the keypad's
// digits with Num Lock act as the navigation keys that share their scan codes.
constexpr key_action key_table[] = {
    {0x01, quit},
    {0x19, [] { pause = 1; }},
    {0x1F, toggle_stats},
    {0x21, [] { fft = 1 - fft; }},
    {0x47, [] { len(1); }},
    {0x48, [] { amp(0); }},
    {0x49, [] { nsamp(1); }},
    {0x4B, [] { fend(0); }},
    {0x4D, [] { fend(1); }},
    {0x4F, [] { len(0); }},
    {0x50, [] { amp(1); }},
    {0x51, [] { nsamp(0); }},
    {0x73, [] { fstrt(0); }},
    {0x74, [] { fstrt(1); }},
};

void run_key(uint8_t scan) {
    for (const key_action& k : key_table)
        if (k.scan == scan) return k.action();
}

void toggle_file() {
    if (wave == 0) {
        load_file();
    } else {
        wave = 0;
        rangedef = 0;
        draw_wav();
        show_det();
        draw_buttons();
    }
}

struct button_actions {
    void (*repeat)();  // while held over the button
    void (*release)(); // wherever it is let go
};

constexpr button_actions actions[] = {
    {[] {
         fstrt(1);
         show_stats(0);
         wait(50);
     },
     nullptr},
    {[] {
         fstrt(0);
         show_stats(0);
         wait(50);
     },
     nullptr},
    {nullptr, [] { nsamp(1); }},
    {nullptr, [] { nsamp(0); }},
    {[] {
         fend(1);
         show_stats(0);
         wait(50);
     },
     nullptr},
    {[] {
         fend(0);
         show_stats(0);
         wait(50);
     },
     nullptr},
    {nullptr, [] { len(1); }},
    {nullptr, [] { len(0); }},
    {nullptr, [] { amp(0); }},
    {nullptr, [] { amp(1); }},
    {nullptr, [] { quit(); }},
    {nullptr, toggle_file},
    {nullptr,
     [] {
         pause = 1;
         play = 0;
     }},
    {[] {
         rwd();
         play = 0;
     },
     nullptr},
    {[] {
         ff();
         play = 0;
     },
     nullptr},
    {nullptr, [] { play = 1; }},
    {nullptr,
     [] {
         still();
         play = 0;
     }},
    {nullptr, [] { fft = 1 - fft; }},
    {nullptr, [] { bars = 1 - bars; }},
};
constexpr int first_band_button = 19;

// Band buttons come in fours per band: low up, low down, high up, high down.
void band_button_repeat(int n) {
    const auto band = static_cast<uint8_t>((n - first_band_button) / 4);
    const int which = (n - first_band_button) % 4;
    range(band, static_cast<uint8_t>(which / 2), which % 2 == 0);
    draw_stats(band, 0);
    wait(5);
}

void repeat_action(int n) {
    if (n >= first_band_button)
        band_button_repeat(n);
    else if (actions[n].repeat)
        actions[n].repeat();
}

void release_action(int n) {
    if (n < first_band_button && actions[n].release) actions[n].release();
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

// The file's description and duration are drawn again with its waveform: the wiped screen
// would otherwise lose them until the file is loaded again.
void redraw_screen() {
    draw_screen();
    draw_buttons();
    show_stats(1);
    draw_vpbox();
    draw_table_heading();
    if (wave == 1) {
        draw_wav();
        show_det();
    }
    if (stats == 1) draw_table_rules();
}

void chk_keys() {
    if (!bioskey(1)) return;
    const auto key = static_cast<uint16_t>(bioskey(0));
    if (key == 0) return;
    run_key(static_cast<uint8_t>(key >> 8));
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
