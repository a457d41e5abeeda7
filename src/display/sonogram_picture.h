// A file's spectrogram as a full-colour picture: time across (seconds, or minutes and
// seconds), frequency up from 0 (or the log axis's start) to half the rate, the level in dB
// of full scale over the dB range in the cubehelix map, a colour bar with its labels, the
// axes' labels and a header line, all in the built-in 8 x 8 font.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fftscope {

struct picture_plan {
    int width = 1000, height = 600; // of the plot, pixels
    double from_s = 0, to_s = 1;    // the times at the plot's left and right edges
    std::string header;
};

constexpr int fewest_plot_pixels = 64, most_plot_width = 8192, most_plot_height = 4096;

// Starts a picture for blocks of the rate, length, axis and range in force.
void picture_begin(const picture_plan& plan);
// The spectrum makeFFT left for the block centred at centre_s. Blocks come in time order;
// each column of the plot shows the largest level of each frequency among the blocks
// centred in it, or, where none is, the block centred nearest.
void picture_add_block(double centre_s);
// The last columns; the picture is whole.
void picture_end();

// The picture: rows of width x 3 bytes (red, green, blue) from the top.
struct rgb_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
const rgb_picture& picture();
// Where the plot stands in the picture: its top left pixel.
int picture_plot_x();
int picture_plot_y();

// No picture.
void reset_picture();

} // namespace fftscope
