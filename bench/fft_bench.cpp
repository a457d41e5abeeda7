// The transform beside FFTW and KissFFT at the program's block lengths and a few mixed ones.
// The in-place transforms start each iteration from a fresh copy of the input, so the
// values stay bounded; fft_copy times that copy alone.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <kissfft.hh>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "fft/factor_store.h"
#include "fft/fft_anal.h"
#include "fft/plan.h"
#include "fft/real_transform.h"
#include "platform/arena.h"
#include "state/state.h"
#include "support/random_values.h"

namespace {

void program_and_mixed_lengths(benchmark::internal::Benchmark* b) {
    for (int64_t n = 128; n <= 8192; n *= 2) b->Arg(n);
    for (const int64_t n : {1000, 1536, 2520, 4410, 6000}) b->Arg(n);
}

void program_lengths(benchmark::internal::Benchmark* b) {
    for (int64_t n = 128; n <= 8192; n *= 2) b->Arg(n);
}

// Split storage: a source to copy from and the arrays transformed in place.
struct SplitData {
    std::vector<double> re0, im0, re, im;
    explicit SplitData(size_t n)
        : re0(random_values(n, 1)), im0(random_values(n, 2)), re(n), im(n) {}
    void refill() {
        std::memcpy(re.data(), re0.data(), re.size() * sizeof(double));
        std::memcpy(im.data(), im0.data(), im.size() * sizeof(double));
    }
};

void fft_copy(benchmark::State& state) {
    SplitData d(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        d.refill();
        benchmark::DoNotOptimize(d.re.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fft_copy)->Apply(program_and_mixed_lengths);

void fft_sing(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    SplitData d(static_cast<size_t>(n));
    for (auto _ : state) {
        d.refill();
        fftscope::sing(d.re.data(), d.im.data(), n, n, n, -1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fft_sing)->Apply(program_and_mixed_lengths);

// Each fast path of the plan against the plain sweeps it stands in for, at the lengths where
// it runs; also_off leaves routes out of both plans, where a route is measured apart from
// one built on it.
struct RouteCase {
    const char* name;
    uint32_t route, also_off;
    std::vector<int64_t> lengths;
};

const RouteCase route_cases[] = {
    {"three_halvings", fftscope::route_three_halvings, 0, {72, 128, 1152, 2048}},
    {"short_halvings", fftscope::route_short_halvings, 0, {480, 512, 1000, 1536, 2520, 8192}},
    {"last_two_quarters",
     fftscope::route_last_two_quarters,
     0,
     {256, 512, 1024, 1536, 2048, 4096, 8192}},
    {"neighbour_quarters", fftscope::route_neighbour_quarters, 0, {96, 128, 3024, 6000}},
    {"odd_neighbour_groups",
     fftscope::route_odd_neighbour_groups,
     0,
     {1000, 1372, 2520, 4410, 6000}},
    // Where the roots make no tile of four, and, as on processors without four-wide vectors,
    // at the block lengths.
    {"tiles", fftscope::route_tiles, 0, {1000, 2520, 4410}},
    {"tiles_without_vectors",
     fftscope::route_tiles,
     fftscope::route_vector_tiles,
     {128, 256, 512, 1024, 2048, 4096, 8192}},
    {"vector_tiles", fftscope::route_vector_tiles, 0, {128, 256, 512, 1024, 2048, 4096, 8192}},
};

// sing planned with every route and with all but one (less also_off) alternate call by call, each
// call timed alone from a fresh copy of the input, so that both meet the same machine; the medians
// of each are the counters on_ns and off_ns, and gain_pct what the route saves: 100 (off - on) /
// off. The arrays are the program's own, where start-up puts them: where they lie decides how their
// lines share the cache, and so what a route gains.
void fft_route(benchmark::State& state, const RouteCase& c) {
    const auto n = static_cast<int32_t>(state.range(0));
    const SplitData d(static_cast<size_t>(n));
    double* const saved_real = fftscope::real;
    double* const saved_imag = fftscope::imag;
    arena_reset();
    fftscope::allocate_spectrum();
    double* const a = fftscope::real;
    double* const b = fftscope::imag;
    const uint32_t with = fftscope::all_routes & ~c.also_off, without = with & ~c.route;
    // The plans without a route would fill the store in the end: each run keeps its own alone.
    fftscope::factors_forget();
    std::vector<double> times[2];
    const auto timed = [&](uint32_t routes) {
        std::memcpy(a, d.re0.data(), static_cast<size_t>(n) * sizeof(double));
        std::memcpy(b, d.im0.data(), static_cast<size_t>(n) * sizeof(double));
        const auto start = std::chrono::steady_clock::now();
        fftscope::sing_routed(a, b, n, n, n, -1, routes);
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
            .count();
    };
    timed(with);
    timed(without);
    bool first = true;
    for (auto _ : state) {
        // Which goes first changes every time.
        first = !first;
        times[first ? 0 : 1].push_back(timed(first ? with : without));
        times[first ? 1 : 0].push_back(timed(first ? without : with));
    }
    farfree(fftscope::Fimag);
    farfree(fftscope::Freal);
    fftscope::Freal = fftscope::Fimag = nullptr;
    fftscope::real = saved_real;
    fftscope::imag = saved_imag;
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double on = median(times[0]), off = median(times[1]);
    state.counters["on_ns"] = on;
    state.counters["off_ns"] = off;
    state.counters["gain_pct"] = 100.0 * (off - on) / off;
}

// fft_route/NAME/N.
const bool routes_registered = [] {
    for (const RouteCase& c : route_cases) {
        auto* b = benchmark::RegisterBenchmark((std::string("fft_route/") + c.name).c_str(),
                                               fft_route, c);
        for (const int64_t n : c.lengths) b->Arg(n);
    }
    return true;
}();

// The arrays the program transforms: two far blocks of spectrum_elements doubles, one
// after the other, as start-up allocates them; and the same with a block of gap_bytes
// between them. Their distance decides which cache sets the two arrays share and whether
// a load meets a store at the same offset in a 4 KiB page, so it is the caller's layout,
// not the transform, that these two compare.
void sing_on_far_blocks(benchmark::State& state, uint32_t gap_bytes) {
    const auto n = static_cast<int32_t>(state.range(0));
    SplitData d(static_cast<size_t>(n));
    arena_reset();
    auto* re = static_cast<double*>(farcalloc(fftscope::spectrum_elements, sizeof(double)));
    void* gap = gap_bytes ? farmalloc(gap_bytes) : nullptr;
    auto* im = static_cast<double*>(farcalloc(fftscope::spectrum_elements, sizeof(double)));
    for (auto _ : state) {
        std::memcpy(re, d.re0.data(), static_cast<size_t>(n) * sizeof(double));
        std::memcpy(im, d.im0.data(), static_cast<size_t>(n) * sizeof(double));
        fftscope::sing(re, im, n, n, n, -1);
        benchmark::ClobberMemory();
    }
    farfree(im);
    farfree(gap);
    farfree(re);
}
void fft_sing_program(benchmark::State& state) {
    sing_on_far_blocks(state, 0);
}
BENCHMARK(fft_sing_program)->Apply(program_lengths);
// 2 KiB and a line: the blocks then sit half a page apart.
void fft_sing_program_apart(benchmark::State& state) {
    sing_on_far_blocks(state, 2048 + 64 - 16);
}
BENCHMARK(fft_sing_program_apart)->Apply(program_lengths);

void fftw_split(benchmark::State& state, unsigned flags) {
    const auto n = static_cast<int>(state.range(0));
    SplitData d(static_cast<size_t>(n));
    fftw_iodim dim{n, 1, 1};
    // Planning with FFTW_MEASURE overwrites the arrays; the input is copied in afterwards.
    fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, d.re.data(), d.im.data(),
                                              d.re.data(), d.im.data(), flags);
    for (auto _ : state) {
        d.refill();
        fftw_execute_split_dft(plan, d.re.data(), d.im.data(), d.re.data(), d.im.data());
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
}
BENCHMARK_CAPTURE(fftw_split, estimate, FFTW_ESTIMATE)->Apply(program_and_mixed_lengths);
BENCHMARK_CAPTURE(fftw_split, measure, FFTW_MEASURE)->Apply(program_and_mixed_lengths);

void kissfft_double(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<double> re = random_values(n, 1), im = random_values(n, 2);
    std::vector<std::complex<double>> in(n), out(n);
    for (size_t k = 0; k < n; ++k) in[k] = {re[k], im[k]};
    const kissfft<double> fft(n, false);
    for (auto _ : state) {
        fft.transform(in.data(), out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(kissfft_double)->Apply(program_and_mixed_lengths);

// The block spectrum: makeFFT on a block of bytes into the arrays as start-up allocates
// them, beside FFTW's real-input transform of the 2N values that makeFFT's result stands
// for; and the same bins up to N/2 from the transform of the N samples themselves, as the
// batch's spectrogram takes them.
template <void (*spectrum)()> void block_spectrum(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> block(n);
    std::mt19937 gen(3);
    for (uint8_t& s : block) s = static_cast<uint8_t>(gen());
    double* const saved_real = fftscope::real;
    double* const saved_imag = fftscope::imag;
    uint8_t* const saved_aligned = fftscope::aligned;
    const uint32_t saved_len = fftscope::dLen;
    arena_reset();
    fftscope::allocate_spectrum(); // where start-up puts them
    fftscope::aligned = block.data();
    fftscope::dLen = n;
    for (auto _ : state) {
        spectrum();
        benchmark::ClobberMemory();
    }
    farfree(fftscope::Fimag);
    farfree(fftscope::Freal);
    fftscope::Freal = fftscope::Fimag = nullptr;
    fftscope::real = saved_real;
    fftscope::imag = saved_imag;
    fftscope::aligned = saved_aligned;
    fftscope::dLen = saved_len;
}
BENCHMARK(block_spectrum<fftscope::makeFFT>)->Name("fft_makeFFT")->Apply(program_lengths);

void half_the_bins() {
    fftscope::spectrum_of_samples(fftscope::aligned, fftscope::dLen);
}
BENCHMARK(block_spectrum<half_the_bins>)->Name("fft_spectrum_of_samples")->Apply(program_lengths);

void fftw_r2c_2n(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::vector<double> in(2 * static_cast<size_t>(n));
    std::vector<fftw_complex> out(static_cast<size_t>(n) + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(2 * n, in.data(), out.data(), FFTW_MEASURE);
    const std::vector<double> x = random_values(in.size(), 4);
    std::memcpy(in.data(), x.data(), in.size() * sizeof(double));
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
}
BENCHMARK(fftw_r2c_2n)->Apply(program_lengths);

} // namespace
