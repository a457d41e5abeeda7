#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/params.h"
#include "app/screen.h"
#include "app/sonogram.h"
#include "app/title.h"
#include "app/views.h"
#include "audio/card_io.h"
#include "audio/read_wav.h"
#include "audio/sb_lib.h"
#include "audio/transport.h"
#include "display/buttons.h"
#include "display/layout.h"
#include "display/plot.h"
#include "display/sonogram_picture.h"
#include "display/waterfall.h"
#include "fft/view_steps.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/open_file.h"
#include "platform/sound_import.h"
#include "pointer/msm.h"
#include "state/band_values.h"
#include "state/state.h"
#include "state/views.h"
#include "stats/stats_table.h"

namespace fftscope {
namespace {

// The transform reads and writes both arrays at the same index: 2 KiB and a cache line of
// slack behind the first puts the second half a page away, out of the first's cache sets.
constexpr uint32_t spectrum_slack_bytes = 2048 + 64;

double* allocate_spectrum_array(uint32_t slack_bytes) {
    const uint32_t bytes = spectrum_elements * sizeof(double) + slack_bytes;
    auto* array = static_cast<double*>(farcalloc(bytes, 1));
    if (!array) {
        cprintf("Cannot allocate memory for array\n\r");
        std::exit(0);
    }
    return array;
}

// A file that loads brings its rate, which the panel shows at once.
void show_loaded() {
    show_title();
    draw_wav();
    draw_buttons();
    show_stats(0);
    play = 0;
    pause = 0;
}

// A refusal's message stands over the screen until its key is taken; then the screen is
// drawn again as it was.
void show_refused() {
    if (fname[0] != '\0') redraw_screen();
    show_title();
}

} // namespace

void reset_program() {
    reset_state();
    reset_band_values();
    reset_plot();
    reset_waterfall();
    reset_picture();
    reset_walk();
    reset_view_steps();
    reset_transport();
    reset_wav();
    reset_card_io();
    reset_panel();
    reset_stats_table();
    reset_msm();
}

void initalise() {
    reset_program();
    apply_views(start_views);
    sbmalloc();
    allocate_spectrum();

    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    mouse = msm_init();
    msm_setpos(320, 440);

    fill_butn();
    draw_screen();
    draw_buttons();
    show_stats(0);
    draw_vpbox();
    sbinit();
    if (fname[0] != '\0')
        load_file();
    else
        show_title();
}

void allocate_spectrum() {
    Freal = allocate_spectrum_array(spectrum_slack_bytes);
    Fimag = allocate_spectrum_array(0);
    real = Freal;
    imag = Fimag;
}

void load_file() {
    if (read_wav())
        show_loaded();
    else
        show_refused();
}

// The name changes only with the file it names.
void load_named(const char* name) {
    char kept[sizeof fname];
    std::strcpy(kept, fname);
    if (!set_fname(name)) {
        std::fprintf(stderr, "fftscope: the file's name is too long: %s\n",
                     printable(name).c_str());
        return;
    }
    if (!read_wav()) {
        set_fname(kept);
        show_refused();
        return;
    }
    offset = 0;
    rangedef = 0;
    show_loaded();
}

void put_file_away() {
    wave = 0;
    rangedef = 0;
    draw_wav();
    show_det();
    sound_release();
    draw_buttons();
    show_title();
}

void quit() {
    if (Freal) farfree(Freal);
    if (Fimag) farfree(Fimag);
    farfree(data);
    closegraph();
    std::exit(0);
}

} // namespace fftscope
