// The engine's exact bits as a smoke test: a hash of its outputs over many lengths and
// layouts, the hash of the plain reference (support/fft_reference) as well. Where one moves,
// fft_reference_test names the first value that differs. The hashes pin the results to the
// platform's arithmetic and maths library: they hold for IEEE doubles rounded at every
// operation (the build turns fused multiply-adds off) with glibc's sin and cos, on x86-64
// and on arm64 alike; elsewhere a different value says only that the platform rounds
// differently, and the accuracy tests (fft_anal_test) are what hold everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "fft/fft_anal.h"
#include "fft/fft_anal_internal.h"
#include "fft/real_transform.h"
#include "state/state.h"
#include "support/fft_lengths.h"
#include "support/program_arrays.h"

namespace {

// FNV-1a over the bit patterns of the values.
class BitHash {
  public:
    void add(const std::vector<double>& values) {
        for (const double v : values) {
            uint64_t bits = std::bit_cast<uint64_t>(v);
            for (int byte = 0; byte < 8; ++byte) {
                h_ = (h_ ^ (bits & 0xFF)) * 0x100000001B3ull;
                bits >>= 8;
            }
        }
    }
    uint64_t value() const { return h_; }

  private:
    uint64_t h_ = 0xCBF29CE484222325ull;
};

// Exact doubles in [-1, 1) from the generator's raw words, the same on every library.
std::vector<double> exact_values(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<double> v(count);
    for (double& x : v) x = static_cast<int32_t>(gen()) * 0x1p-31;
    return v;
}

void hash_transform(BitHash& h, int32_t ntot, int32_t n, int32_t nspan, int16_t isn) {
    const auto count = static_cast<size_t>(ntot);
    const auto seed = static_cast<uint32_t>(ntot + n + nspan);
    if (isn == 2 || isn == -2) {
        std::vector<double> mixed = exact_values(2 * count, seed);
        fftscope::sing(mixed.data(), mixed.data() + 1, ntot, n, nspan, isn);
        h.add(mixed);
        return;
    }
    std::vector<double> a = exact_values(count, seed), b = exact_values(count, seed + 1);
    fftscope::sing(a.data(), b.data(), ntot, n, nspan, isn);
    h.add(a);
    h.add(b);
}

TEST(FftBits, VectorsOfEveryAcceptedLengthUpTo3000) {
    const bool wide = fftscope::wide_vectors;
    // Both widths of vector where the processor has both.
    for (const bool use_wide : {wide, false}) {
        SCOPED_TRACE(use_wide ? "four-wide" : "two-wide");
        fftscope::wide_vectors = use_wide;
        BitHash h;
        for (int32_t n = 2; n <= 3000; ++n) {
            if (!transform_accepts(n)) continue;
            for (const int16_t isn : {int16_t{-1}, int16_t{1}}) hash_transform(h, n, n, n, isn);
        }
        for (const int32_t n : {4096, 8192, 10080}) hash_transform(h, n, n, n, -1);
        EXPECT_EQ(h.value(), 0x7ECA861DC6C169DDull) << std::hex << "hash 0x" << h.value();
    }
    fftscope::wide_vectors = wide;
}

// Interleaved storage and both dimensions of rows x cols arrays.
TEST(FftBits, StridesAndArrays) {
    struct Grid {
        int32_t rows, cols;
        int16_t isn;
    };
    const Grid grids[] = {{1, 8192, -2}, {1, 210, 2},  {1, 1000, -2}, {6, 10, -1},
                          {16, 9, 1},    {8, 210, -1}, {30, 12, -2},  {64, 64, -1}};
    BitHash h;
    for (const Grid& g : grids) {
        const int32_t ntot = g.rows * g.cols;
        hash_transform(h, ntot, g.cols, g.cols, g.isn);
        if (g.rows > 1) hash_transform(h, ntot, g.rows, ntot, g.isn);
    }
    EXPECT_EQ(h.value(), 0xD3E66B9DA2047F7Dull) << std::hex << "hash 0x" << h.value();
}

// Radix-2 passes long enough to take their rotation factors in several runs (210, 420,
// 1000), along a slower dimension whose lines start at neighbouring elements (jc > 1), split
// and interleaved; and along the fastest dimension of an array of several lines.
TEST(FftBits, LongHalvingPassesAlongLines) {
    struct Lines {
        int32_t ntot, n, nspan;
        int16_t isn;
    };
    const Lines cases[] = {{3 * 2048, 2048, 3 * 2048, -1}, {4 * 210, 210, 4 * 210, 1},
                           {2 * 1000, 1000, 2 * 1000, -2}, {3 * 420, 420, 3 * 420, 2},
                           {2 * 8192, 8192, 8192, -1},     {3 * 1000, 1000, 1000, 1}};
    BitHash h;
    for (const Lines& c : cases) hash_transform(h, c.ntot, c.n, c.nspan, c.isn);
    EXPECT_EQ(h.value(), 0x67467DC003EB8713ull) << std::hex << "hash 0x" << h.value();
}

TEST(FftBits, RealSeparationBothWays) {
    const bool wide = fftscope::wide_vectors;
    for (const bool use_wide : {wide, false}) {
        SCOPED_TRACE(use_wide ? "four-wide" : "two-wide");
        fftscope::wide_vectors = use_wide;
        BitHash h;
        for (const int32_t n : {2, 3, 7, 128, 1000, 1024, 8192}) {
            for (const int16_t isn : {int16_t{-1}, int16_t{1}}) {
                std::vector<double> a = exact_values(n + 1, static_cast<uint32_t>(n));
                std::vector<double> b = exact_values(n + 1, static_cast<uint32_t>(n + 1));
                fftscope::realtr(a.data(), b.data(), n, isn);
                h.add(a);
                h.add(b);
            }
        }
        EXPECT_EQ(h.value(), 0x9AE6926378BB9552ull) << std::hex << "hash 0x" << h.value();
    }
    fftscope::wide_vectors = wide;
}

// The block spectrum at every block length, twice each (the second with the kept factors),
// on both vector widths.
TEST(FftBits, BlockSpectrumAtTheProgramLengths) {
    const bool wide = fftscope::wide_vectors;
    program_arrays arrays;
    std::vector<double>&re = arrays.re, &im = arrays.im;
    std::vector<uint8_t>& block = arrays.samples;
    for (const bool use_wide : {wide, false}) {
        SCOPED_TRACE(use_wide ? "four-wide" : "two-wide");
        fftscope::wide_vectors = use_wide;
        BitHash h;
        for (uint32_t n = 128; n <= 8192; n *= 2) {
            std::mt19937 gen(n);
            for (uint8_t& s : block) s = static_cast<uint8_t>(gen() >> 24);
            fftscope::dLen = n;
            fftscope::makeFFT();
            fftscope::makeFFT();
            h.add({re.begin(), re.begin() + n + 1});
            h.add({im.begin(), im.begin() + n + 1});
        }
        EXPECT_EQ(h.value(), 0xA3777FB882E9B441ull) << std::hex << "hash 0x" << h.value();
    }
    fftscope::wide_vectors = wide;
}

} // namespace
