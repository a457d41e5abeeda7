// The rotation factors that the store keeps against those worked out on the fly: the same
// bits whichever way a transform gets them, after other lengths have come and gone.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "fft/factor_store.h"
#include "fft/fft_anal.h"
#include "fft/fft_anal_internal.h"
#include "fft/real_transform.h"
#include "support/random_values.h"

namespace {

struct Layout {
    int32_t ntot, n, nspan;
    int16_t isn;
};

// Program lengths, odd factors, a stride of 2 and a slower dimension (jc > 1).
const Layout layouts[] = {
    {128, 128, 128, -1},       {8192, 8192, 8192, -1}, {1000, 1000, 1000, 1},
    {2520, 2520, 2520, -1},    {4410, 4410, 4410, 1},  {6000, 6000, 6000, -1},
    {7 * 11 * 7, 539, 539, 1}, {1536, 1536, 1536, -2}, {3 * 210, 210, 630, -1}};

std::vector<uint64_t> bits(const std::vector<double>& v) {
    std::vector<uint64_t> out(v.size());
    for (size_t k = 0; k < v.size(); ++k) out[k] = std::bit_cast<uint64_t>(v[k]);
    return out;
}

// sing's output on fixed input, real parts then imaginary (interleaved storage as it lies).
std::vector<uint64_t> sing_bits(const Layout& l) {
    const auto count = static_cast<size_t>(l.ntot);
    const bool mixed = l.isn == 2 || l.isn == -2;
    std::vector<double> a = random_values(mixed ? 2 * count : count, 1);
    std::vector<double> b = random_values(mixed ? 0 : count, 2);
    fftscope::sing(a.data(), mixed ? a.data() + 1 : b.data(), l.ntot, l.n, l.nspan, l.isn);
    a.insert(a.end(), b.begin(), b.end());
    return bits(a);
}

std::vector<uint64_t> realtr_bits(int32_t n, int16_t isn) {
    std::vector<double> a = random_values(static_cast<size_t>(n) + 1, 3);
    std::vector<double> b = random_values(static_cast<size_t>(n) + 1, 4);
    fftscope::realtr(a.data(), b.data(), n, isn);
    a.insert(a.end(), b.begin(), b.end());
    return bits(a);
}

const int32_t real_lengths[] = {128, 1000, 8192};

TEST(FftStore, KeptFactorsGiveTheBitsOfFreshOnes) {
    const bool wide = fftscope::wide_vectors;
    for (const bool use_wide : {wide, false}) {
        SCOPED_TRACE(use_wide ? "four-wide" : "two-wide");
        fftscope::wide_vectors = use_wide;
        fftscope::keep_factors = false;
        std::vector<std::vector<uint64_t>> fresh;
        for (const Layout& l : layouts) fresh.push_back(sing_bits(l));
        for (const int32_t n : real_lengths)
            for (const int16_t isn : {int16_t{-1}, int16_t{1}})
                fresh.push_back(realtr_bits(n, isn));

        fftscope::keep_factors = true;
        fftscope::factors_forget();
        // The first round fills the store, the later ones read it, in turn with the others.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round == 0 ? "filling" : "kept");
            size_t k = 0;
            for (const Layout& l : layouts)
                EXPECT_EQ(sing_bits(l), fresh[k++]) << "n = " << l.n << ", isn = " << l.isn;
            for (const int32_t n : real_lengths)
                for (const int16_t isn : {int16_t{-1}, int16_t{1}})
                    EXPECT_EQ(realtr_bits(n, isn), fresh[k++]) << "realtr n = " << n;
        }
    }
    fftscope::wide_vectors = wide;
}

} // namespace
