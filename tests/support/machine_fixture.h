// The machine as the unit tests start it: virtual time and no host, an empty far heap, no
// devices on the ports, an empty keyboard buffer, a black graphics screen, and every
// module of the program at its start values.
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
