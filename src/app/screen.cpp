#include "app/screen.h"

#include <cstdio>
#include <initializer_list>

#include "app/params.h"
#include "audio/read_wav.h"
#include "audio/transport.h"
#include "display/buttons.h"
#include "display/colours.h"
#include "display/layout.h"
#include "platform/graphics.h"
#include "state/state.h"
#include "stats/stats_table.h"

namespace fftscope {
namespace {

// The heading passes through the formatter, which makes each "%%" one per cent sign.
void draw_table_heading() {
    char heading[100];
    std::snprintf(heading, sizeof heading,
                  "   Range  (hz)     Mean Amplitude   %%    Max Amplitude    %%   Frequency (hz)");
    setcolor(black);
    if (stats == 0) return;
    outtextxy(20, 282, heading);
    for (uint8_t band = 0; band < band_count; ++band) draw_stats(band, 1);
}

void draw_table_rules() {
    setcolor(light_grey);
    line(0, 391, 639, 391);
    setcolor(black);
    line(10, 295, 629, 295);
    for (int x : {160, 290, 340, 460, 510}) line(x, 280, x, 385);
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

} // namespace fftscope
