#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "display/layout.h"
#include "display/plot.h"
#include "fft/real_transform.h"
#include "platform/arena.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/state.h"
#include "stats/band_stats.h"

namespace {

constexpr uint32_t block = 8192;
uint8_t samples[block];
double spectrum_re[fftscope::spectrum_elements], spectrum_im[fftscope::spectrum_elements];

// A tone of 1 kHz plus a weaker one of 4 kHz, so that every band has something to find.
void fill_block() {
    for (uint32_t j = 0; j < block; ++j) {
        const double t = j / 22050.0;
        const double v = 80 * std::sin(2 * std::numbers::pi * 1000 * t) +
                         30 * std::sin(2 * std::numbers::pi * 4000 * t);
        samples[j] = static_cast<uint8_t>(128 + std::lround(v));
    }
}

// One pass of the main loop with the display on and the statistics panel shown; the
// argument is freqend: the start-up view, or the widest the rate allows.
void BM_SpectrumPassWithStatistics(benchmark::State& state) {
    machine_start_bare();
    arena_reset();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    fftscope::reset_program();
    fill_block();
    fftscope::aligned = samples;
    fftscope::real = spectrum_re;
    fftscope::imag = spectrum_im;
    fftscope::dLen = block;
    fftscope::freqend = static_cast<uint32_t>(state.range(0));
    fftscope::stats = 1;
    fftscope::zeroline = 260;
    fftscope::build_view();
    fftscope::draw_screen();
    for (auto _ : state) {
        fftscope::makeFFT();
        fftscope::calc_stats();
        fftscope::drawFFT();
        benchmark::DoNotOptimize(fftscope::mean);
    }
}
BENCHMARK(BM_SpectrumPassWithStatistics)->Arg(3199)->Arg(11049)->Unit(benchmark::kMicrosecond);

} // namespace
