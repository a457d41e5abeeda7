// What each view adds to a pass of the main loop at 8192 samples: the block's transform
// (makeFFT, with the window and the views' steps on the spectrum) and the plot (drawFFT),
// against the same pass with every view at its start value. Two blocks take turns, so that
// the bars change from pass to pass as they do on live input.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "app/params.h"
#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "display/layout.h"
#include "display/plot.h"
#include "fft/real_transform.h"
#include "fft/window.h"
#include "platform/arena.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/state.h"
#include "state/views.h"

namespace {

constexpr uint32_t block = 8192;
uint8_t samples[2][block];
double spectrum_re[fftscope::spectrum_elements], spectrum_im[fftscope::spectrum_elements];

// The amplitude steps up (each twice as tall) of the linear scale.
struct view_case {
    const char* name;
    uint8_t db, log, window, average, hold;
    int taller = 0;
    uint8_t waterfall = 0;
};
const view_case cases[] = {
    {"none", 0, 0, fftscope::rectangular_window, fftscope::no_average, 0},
    {"none, bars 64 times as tall", 0, 0, fftscope::rectangular_window, fftscope::no_average, 0, 6},
    {"window hann", 0, 0, fftscope::hann_window, fftscope::no_average, 0},
    {"dB", 1, 0, fftscope::rectangular_window, fftscope::no_average, 0},
    {"log", 0, 1, fftscope::rectangular_window, fftscope::no_average, 0},
    {"dB and log", 1, 1, fftscope::rectangular_window, fftscope::no_average, 0},
    {"average linear 16", 0, 0, fftscope::rectangular_window, fftscope::linear_average, 0},
    {"average exponential 16", 0, 0, fftscope::rectangular_window, fftscope::exponential_average,
     0},
    {"hold", 0, 0, fftscope::rectangular_window, fftscope::no_average, 1},
    {"every view", 1, 1, fftscope::hann_window, fftscope::linear_average, 1},
    {"waterfall", 0, 0, fftscope::rectangular_window, fftscope::no_average, 0, 0, 1},
    {"waterfall, log, hann", 0, 1, fftscope::hann_window, fftscope::no_average, 0, 0, 1},
};

// A tone of 1 kHz plus a weaker one of 4 kHz over a little noise, another in each block.
void fill_blocks() {
    std::mt19937 gen(1);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t j = 0; j < block; ++j) {
            const double t = j / 22050.0;
            const double v = 80 * std::sin(2 * std::numbers::pi * 1000 * t) +
                             30 * std::sin(2 * std::numbers::pi * 4000 * t) + noise(gen);
            samples[b][j] = static_cast<uint8_t>(128 + std::lround(v));
        }
}

void set_up(const view_case& c, uint32_t end_hz) {
    machine_start_bare();
    arena_reset();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    fftscope::reset_program();
    fill_blocks();
    fftscope::real = spectrum_re;
    fftscope::imag = spectrum_im;
    fftscope::dLen = block;
    fftscope::freqend = end_hz;
    // The grid's spacing, as the keys' common tail works it out.
    for (fftscope::freqstep = 25; (end_hz - fftscope::freqstart) / fftscope::freqstep > 10;)
        fftscope::freqstep *= 2;
    fftscope::dbscale = c.db;
    fftscope::logaxis = c.log;
    fftscope::window_kind = c.window;
    fftscope::average = c.average;
    fftscope::hold = c.hold;
    fftscope::waterfall = c.waterfall;
    for (int step = 0; step < c.taller; ++step) fftscope::amp(0);
    fftscope::draw_screen();
}

// The pass under each view; the second argument is freqend: the start-up view, or the
// widest the rate allows. Each pass's block is a new one, as a fetch makes it: the waterfall
// adds its column.
void BM_PassWithView(benchmark::State& state) {
    const view_case& c = cases[state.range(0)];
    set_up(c, static_cast<uint32_t>(state.range(1)));
    state.SetLabel(c.name);
    for (uint32_t pass = 0; auto _ : state) {
        fftscope::aligned = samples[pass++ % 2];
        ++fftscope::blockno;
        fftscope::makeFFT();
        fftscope::drawFFT();
        benchmark::DoNotOptimize(spectrum_re[100]);
    }
}
BENCHMARK(BM_PassWithView)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(cases) - 1, 1), {3199, 11049}})
    ->Unit(benchmark::kMicrosecond);

// The window alone: the block centred and weighed before the transform, against the plain
// path (the weights worked out once, outside the loop).
void BM_CentreAndTransform(benchmark::State& state) {
    set_up(cases[0], 3199);
    const double* weights =
        state.range(0) ? fftscope::window_weights(fftscope::hann_window, block) : nullptr;
    state.SetLabel(weights ? "hann" : "rectangular");
    for (auto _ : state) {
        fftscope::spectrum_of_block(samples[0], block, weights);
        benchmark::DoNotOptimize(spectrum_re[100]);
    }
}
BENCHMARK(BM_CentreAndTransform)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
