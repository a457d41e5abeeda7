// The machine as the unit tests start it: virtual time and no host, an empty far heap, no
// devices on the ports, an empty keyboard buffer, and a black graphics screen.
#pragma once
#include <cstdint>
#include <string>

#include "audio/card_io.h"
#include "platform/console.h"
#include "state/state.h"

void reset_machine();

// The machine on the headless host, driven by the script at this path; the card on the null
// backend, since these tests are not about sound.
void start_headless_machine(const std::string& script_path);

// The console's cell (column, row), 1-based, as pixels.
inline int console_x(int column) {
    return (column - 1) * 8;
}
inline int console_y(int row) {
    return (row - 1) * console_cell_height + console_glyph_top;
}

// The program-wide values the sound card's tests change, put back for the tests that follow.
struct saved_program_state {
    uint8_t wave = fftscope::wave;
    uint16_t rate_hz = fftscope::nSamplesPerSec;
    uint32_t dLen = fftscope::dLen, Len = fftscope::Len;
    ~saved_program_state() {
        fftscope::wave = wave;
        fftscope::nSamplesPerSec = rate_hz;
        fftscope::dLen = dLen;
        fftscope::Len = Len;
    }
};
