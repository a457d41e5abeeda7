// The batch's walk for the spectrogram and the table of every bin: the file's blocks from
// --from to --to, each a hop after the one before (the block less the overlap asked for),
// read forward through the transport as the play button reads them, with silence past
// the file's end, and turned into the spectrum as makeFFT turns them under the views chosen.
#pragma once
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace fftscope {

// Why the walk cannot be made on the file loaded, with the status to end on: 2 for a range
// that starts past the file's end or holds no sample, or a table past its limit, 1 for a
// file without samples; status 0 when it can.
struct walk_refusal {
    int status = 0;
    std::string why;
};
walk_refusal refuse_walk(const batch_request& batch);

// From the range's first block, with the picture begun when it is wanted.
void walk_begin(const batch_request& batch, bool picture);
// The next block read, transformed and, with the picture, drawn into it: false when the
// range has no block left.
bool walk_next();
// The picture's last columns.
void walk_end();
// The table's header line (the time, then each bin's frequency in Hz), and the row of the
// block walk_next made (its start in seconds, then each bin's magnitude, or its level in dB
// of full scale on the dB scale), each with its newline.
std::string_view spectrum_header();
std::string_view spectrum_row();

// No walk.
void reset_walk();

} // namespace fftscope
