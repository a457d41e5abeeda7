// The command line: the one file the program plays, the usual --help, --version and
// --list-devices, and the analysis of a whole file in one go (--batch).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/views.h"
#include "state/state.h"

namespace fftscope {

struct batch_request {
    std::string csv;           // a row per block; "-" is standard output, empty for none
    std::string png;           // the screen at the end; empty for none
    uint32_t block = 0;        // samples a block; 0 keeps the start-up length
    bool file_columns = false; // the file, its rate and the block length lead every row
    bool bands_given = false;
    uint16_t bands[band_count][2] = {};
};

struct command_line {
    enum class action { run, help, version, list_devices, batch, refused };
    action what = action::run;
    std::vector<std::string> files; // the first is played (or analysed); the rest are ignored
    batch_request batch;
    view_request views;  // for the window and --batch alike
    std::string refusal; // why the command line cannot be taken
};

command_line read_command_line(int argc, char** argv);
void print_usage(std::FILE* to);
// A batch's band edges against the limits the band buttons keep at the file's rate: "" when
// they hold, else why not.
std::string bands_refusal(const batch_request& batch, uint16_t rate_hz);

} // namespace fftscope
