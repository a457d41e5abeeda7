// The views of the analysis: the amplitude in decibels, the logarithmic frequency axis, the
// window, the average and the peak hold. At their start values the screen is the plain
// linear spectrum of a rectangular block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fftscope {

// Mode flags, 0 or 1.
extern uint8_t dbscale; // the plot and the table in dB relative to full scale
extern uint8_t logaxis; // the frequency axis logarithmic

// The window applied to the block before the transform.
enum window_kinds : uint8_t {
    rectangular_window,
    hann_window,
    hamming_window,
    blackman_harris_window,
    flat_top_window,
    window_kinds_count
};
extern uint8_t window_kind;
// The names the command line takes ("hann"), and the shorter ones the view's label shows.
extern const char* const window_names[window_kinds_count];

// The average of the blocks' power: none, exponential over about avgblocks blocks, or the
// linear mean of the last avgblocks.
enum average_kinds : uint8_t {
    no_average,
    exponential_average,
    linear_average,
    average_kinds_count
};
extern uint8_t average;
extern uint16_t avgblocks;
constexpr uint16_t fewest_average_blocks = 2, most_average_blocks = 64;

extern uint8_t hold; // each bin's maximum is kept and drawn over the spectrum

// The spectrum area shows the waterfall: a column a block, time across, frequency up and
// the level in dB as colour.
extern uint8_t waterfall;

// dB from the top of the plot to its zero line (and across the waterfall's colours),
// stepped by the amplitude keys in dB mode through db_ranges; the command line may set any
// from narrowest_db_range to widest_db_range.
extern uint16_t dbrange;
constexpr uint16_t db_ranges[] = {30, 60, 90, 120};
constexpr uint16_t narrowest_db_range = 20, widest_db_range = 200;

// Whether any view differs from the plain spectrum.
bool views_chosen();
// The active views in a few characters ("dB log hann avg16 hold waterfall"); empty for the
// plain spectrum. Cut to fit the size given.
void view_name(char* out, size_t size);

// Every view at its start value: linear, rectangular, no average, no hold, no waterfall,
// 90 dB.
void reset_views();

} // namespace fftscope
