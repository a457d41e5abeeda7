/*
 * Starts the program, then repeats one pass for ever: input is handled first, so the block fetched
 * and analysed after it already follows any changed setting.
 */
#include "app/fftscope.h"

#include <cstdlib>
#include <cstring>

#include "app/dispatch.h"
#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/transport.h"
#include "display/plot.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "state/state.h"
#include "stats/band_stats.h"

namespace fftscope {

void copy_file_name(const char* name) {
    if (set_fname(name)) return;
    cprintf("File name too long\n");
    std::exit(1);
}

// With a file loaded and play at 0 nothing is fetched, yet analyse_block still runs in that pass
// while fft is 1.
void fetch_block() {
    if (wave == 0) {
        rec_sample();
    } else if (play == 1) {
        read_sample();
        play_sample();
    }
}

void analyse_block() {
    if (fft != 1) return;
    makeFFT();
    if (stats == 1) calc_stats();
    drawFFT();
}

int main(int argc, char** argv) {
    clrscr();
    copy_file_name(argc > 1 ? argv[1] : "");
    machine_set_close_handler(quit);
    initalise();
    for (;;) {
        chk_butns();
        chk_keys();
        chk_drop();
        fetch_block();
        analyse_block();
    }
}

} // namespace fftscope
