// The engine against the plain transform of support/fft_reference, value by value: it does
// the same operations on the same values in every pass, so it must give the same bits, on
// both vector widths and whether the factor store is off, filling or read.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "fft/factor_store.h"
#include "fft/fft_anal.h"
#include "fft/fft_anal_internal.h"
#include "fft/plan.h"
#include "fft/real_transform.h"
#include "state/state.h"
#include "support/fft_lengths.h"
#include "support/fft_reference.h"
#include "support/program_arrays.h"
#include "support/random_values.h"

namespace {

// Calls run(way, routes) for each way of running the engine: each vector width (four-wide
// only where the processor has it) with the factor store off, then on from an emptied store,
// once filling it and once reading what it kept; where routed, each of these with every fast
// path and with none. Puts the engine's switches back.
void each_way(const std::function<void(const std::string& way, uint32_t routes)>& run,
              bool routed = false) {
    const bool wide = fftscope::wide_vectors;
    for (const bool use_wide : {true, false}) {
        if (use_wide && !wide) continue;
        fftscope::wide_vectors = use_wide;
        for (const uint32_t routes : {fftscope::all_routes, 0u}) {
            if (!routed && routes == 0) continue;
            const std::string way = std::string(use_wide ? "four-wide" : "two-wide") +
                                    (routes == 0 ? ", no fast paths" : "");
            fftscope::keep_factors = false;
            run(way + ", store off", routes);
            fftscope::keep_factors = true;
            fftscope::factors_forget();
            run(way + ", store filling", routes);
            run(way + ", store kept", routes);
        }
    }
    fftscope::wide_vectors = wide;
}

std::string bits(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%016llx)", v,
                  static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    return text;
}

// The arrays as they lie, real parts then imaginary (interleaved: both in one).
struct Values {
    std::vector<double> a, b;
    bool interleaved;
};

// The first element where got differs from want in its bits, named.
testing::AssertionResult same_bits(const Values& got, const Values& want) {
    const std::vector<double>* const arrays[2][2] = {{&got.a, &want.a}, {&got.b, &want.b}};
    for (int part = 0; part < 2; ++part) {
        const std::vector<double>& g = *arrays[part][0];
        const std::vector<double>& w = *arrays[part][1];
        for (size_t k = 0; k < w.size(); ++k) {
            if (std::bit_cast<uint64_t>(g[k]) == std::bit_cast<uint64_t>(w[k])) continue;
            std::string where;
            if (got.interleaved)
                where = (k % 2 ? "imaginary part of value " : "real part of value ") +
                        std::to_string(k / 2);
            else
                where =
                    (part ? "imaginary part of value " : "real part of value ") + std::to_string(k);
            return testing::AssertionFailure() << "first difference at the " << where << ": engine "
                                               << bits(g[k]) << ", reference " << bits(w[k]);
        }
    }
    return testing::AssertionSuccess();
}

struct Layout {
    int32_t ntot, n, nspan;
    int16_t isn;
    bool interleaved() const { return isn == 2 || isn == -2; }
    std::string name() const {
        return "n = " + std::to_string(n) + ", ntot = " + std::to_string(ntot) +
               ", nspan = " + std::to_string(nspan) + ", isn = " + std::to_string(isn) +
               (interleaved() ? " (interleaved)" : " (split)");
    }
};

Values input(const Layout& l) {
    const auto count = static_cast<size_t>(l.ntot);
    const auto seed = static_cast<uint32_t>(l.ntot + l.n + l.nspan);
    if (l.interleaved()) return {random_values(2 * count, seed), {}, true};
    return {random_values(count, seed), random_values(count, seed + 1), false};
}

double* imaginary_parts(Values& v) {
    return v.interleaved ? v.a.data() + 1 : v.b.data();
}

// Each layout every way against the reference.
void expect_reference_bits(const std::vector<Layout>& layouts) {
    for (const Layout& l : layouts) {
        const Values in = input(l);
        Values want = in;
        fft_reference::sing(want.a.data(), imaginary_parts(want), l.ntot, l.n, l.nspan, l.isn);
        each_way(
            [&](const std::string& way, uint32_t routes) {
                Values got = in;
                fftscope::sing_routed(got.a.data(), imaginary_parts(got), l.ntot, l.n, l.nspan,
                                      l.isn, routes);
                ASSERT_TRUE(same_bits(got, want)) << l.name() << ", " << way;
            },
            true);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(FftReference, EveryAcceptedLengthUpTo3000BothSignsAndStorages) {
    std::vector<Layout> layouts;
    for (int32_t n = 2; n <= 3000; ++n) {
        if (!transform_accepts(n)) continue;
        for (const int16_t isn : {-1, 1, -2, 2}) layouts.push_back({n, n, n, isn});
    }
    expect_reference_bits(layouts);
}

// The program's lengths, the longest ones the other tests take and a few between.
TEST(FftReference, LongerLengths) {
    std::vector<Layout> layouts;
    for (const int32_t n : {4096, 8192, 8464, 10080, 12600, 24576, 44100, 99225, 100000, 190969,
                            196608, 215040, 531441, 1048576})
        for (const int16_t isn : {-1, 2}) layouts.push_back({n, n, n, isn});
    expect_reference_bits(layouts);
}

// Along either dimension of rows x cols arrays, and along lines of longer halving passes
// (jc > 1), split and interleaved.
TEST(FftReference, DimensionsOfArrays) {
    struct Grid {
        int32_t rows, cols;
        int16_t isn;
    };
    const Grid grids[] = {{6, 10, -1},   {10, 6, 1},  {12, 30, -1},  {16, 9, 1},   {5, 7, -1},
                          {8, 210, -1},  {210, 4, 1}, {9, 16, 2},    {30, 12, -2}, {64, 64, -1},
                          {3, 2048, -1}, {4, 210, 1}, {2, 1000, -2}, {3, 420, 2},  {2, 8192, -1}};
    std::vector<Layout> layouts;
    for (const Grid& g : grids) {
        const int32_t ntot = g.rows * g.cols;
        layouts.push_back({ntot, g.cols, g.cols, g.isn});
        layouts.push_back({ntot, g.rows, ntot, g.isn});
    }
    expect_reference_bits(layouts);
}

TEST(FftReference, RealSeparationBothWays) {
    std::vector<int32_t> lengths;
    for (int32_t n = 2; n <= 300; ++n) lengths.push_back(n);
    for (const int32_t n : {1000, 1024, 2048, 4096, 8192, 10080}) lengths.push_back(n);
    for (const int32_t n : lengths) {
        for (const int16_t isn : {-1, 1}) {
            const auto seed = static_cast<uint32_t>(n);
            const Values in{random_values(n + 1, seed), random_values(n + 1, seed + 1), false};
            Values want = in;
            fft_reference::realtr(want.a.data(), want.b.data(), n, isn);
            each_way([&](const std::string& way, uint32_t) {
                Values got = in;
                fftscope::realtr(got.a.data(), got.b.data(), n, isn);
                ASSERT_TRUE(same_bits(got, want))
                    << "realtr n = " << n << ", isn = " << isn << ", " << way;
            });
            if (HasFatalFailure()) return;
        }
    }
}

// makeFFT at every block length on random bytes.
TEST(FftReference, BlockSpectrumAtTheProgramLengths) {
    program_arrays arrays;
    std::vector<double>&re = arrays.re, &im = arrays.im;
    std::vector<uint8_t>& block = arrays.samples;
    for (int32_t n = 128; n <= 8192; n *= 2) {
        std::mt19937 gen(static_cast<uint32_t>(n));
        for (uint8_t& v : block) v = static_cast<uint8_t>(gen() >> 24);
        Values want{std::vector<double>(n + 1), std::vector<double>(n + 1), false};
        fft_reference::spectrum_of_block(block.data(), n, want.a.data(), want.b.data());
        fftscope::dLen = static_cast<uint32_t>(n);
        each_way([&](const std::string& way, uint32_t) {
            fftscope::makeFFT();
            const Values got{
                {re.begin(), re.begin() + n + 1}, {im.begin(), im.begin() + n + 1}, false};
            EXPECT_TRUE(same_bits(got, want)) << "makeFFT dLen = " << n << ", " << way;
        });
    }
}

} // namespace
