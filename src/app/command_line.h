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
    // The spectrogram's picture and the table of every bin, over the blocks from from_s to
    // to_s (negative: the file's end), each block starting a hop after the one before it
    // that overlaps it by overlap_percent.
    std::string spectrogram, spectrum;
    double from_s = 0.0, to_s = -1.0;
    uint32_t overlap_percent = 0;
    int width = 1000, height = 600; // of the picture's plot
    bool any_size = false;          // the table may be larger than its limit
};

// The table of every bin holds at most this many values (rows times columns, some 400 MB
// of text) unless --any-size.
constexpr uint64_t spectrum_values_at_most = 20'000'000;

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
