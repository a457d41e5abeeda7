// The real-data separation and the block spectrum built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "fft/fft_anal.h"
#include "fft/real_transform.h"
#include "fft/window.h"
#include "state/state.h"
#include "state/views.h"
#include "support/program_arrays.h"
#include "support/random_values.h"

namespace {

using cplx = std::complex<long double>;
constexpr long double pi = std::numbers::pi_v<long double>;

// 2 sum x[m] exp(-pi i j m / n) over the 2n values of x, by direct sums in long double
// over a table of the kernel built without recurrences.
class TwiceDft2n {
  public:
    explicit TwiceDft2n(int32_t n) : w_(2 * static_cast<size_t>(n)) {
        for (size_t k = 0; k < w_.size(); ++k) w_[k] = std::polar(1.0L, -pi * k / n);
    }
    cplx bin(const std::vector<double>& x, int32_t j) const {
        const size_t len = w_.size();
        cplx sum = 0;
        size_t index = 0;
        for (size_t k = 0; k < len; ++k) {
            sum += static_cast<long double>(x[k]) * w_[index];
            index += static_cast<size_t>(j);
            if (index >= len) index -= len;
        }
        return 2.0L * sum;
    }

  private:
    std::vector<cplx> w_;
};

struct Packed {
    std::vector<double> a, b; // n + 1 values each
};

Packed pack(const std::vector<double>& x, int32_t n) {
    Packed p{std::vector<double>(n + 1), std::vector<double>(n + 1)};
    for (int32_t k = 0; k < n; ++k) {
        p.a[k] = x[2 * k];
        p.b[k] = x[2 * k + 1];
    }
    return p;
}

const int32_t realtr_lengths[] = {2, 3, 5, 7, 12, 15, 128, 210, 1000, 1024, 8192};

TEST(FftRealtr, ForwardGivesTwiceThe2nPointTransform) {
    for (const int32_t n : realtr_lengths) {
        const std::vector<double> x = random_values(2 * static_cast<size_t>(n), n);
        Packed p = pack(x, n);
        fftscope::sing(p.a.data(), p.b.data(), n, n, n, -1);
        fftscope::realtr(p.a.data(), p.b.data(), n, -1);
        // The rms size of an output value.
        long double energy = 0;
        for (double v : x) energy += static_cast<long double>(v) * v;
        const long double scale = 2 * std::sqrt(energy);
        // Every output, or a spread of them and the last for the longest.
        std::vector<int32_t> outputs;
        for (int32_t j = 0; j <= n; j += n > 1024 ? 61 : 1) outputs.push_back(j);
        outputs.push_back(n);
        const TwiceDft2n dft(n);
        long double worst = 0;
        for (const int32_t j : outputs) {
            const cplx want = dft.bin(x, j);
            worst = std::max(worst, std::abs(cplx(p.a[j], p.b[j]) - want));
        }
        const double rel = static_cast<double>(worst / scale) / (DBL_EPSILON * std::log2(2 * n));
        EXPECT_LT(rel, 4.0) << "n = " << n;
    }
}

TEST(FftRealtr, InverseRoundTripGives4nTimesTheSequence) {
    for (const int32_t n : realtr_lengths) {
        const std::vector<double> x = random_values(2 * static_cast<size_t>(n), n + 1);
        Packed p = pack(x, n);
        fftscope::sing(p.a.data(), p.b.data(), n, n, n, -1);
        fftscope::realtr(p.a.data(), p.b.data(), n, -1);
        fftscope::realtr(p.a.data(), p.b.data(), n, 1);
        fftscope::sing(p.a.data(), p.b.data(), n, n, n, 1);
        const double tol = 4.0 * n * 8 * DBL_EPSILON * std::log2(2 * n);
        for (int32_t k = 0; k < n; ++k) {
            ASSERT_NEAR(p.a[k], 4.0 * n * x[2 * k], tol) << "n = " << n << ", k = " << k;
            ASSERT_NEAR(p.b[k], 4.0 * n * x[2 * k + 1], tol) << "n = " << n << ", k = " << k;
        }
    }
}

// makeFFT on a block of the test's own arrays.
class FftMakeFFT : public testing::Test {
  protected:
    static constexpr double sentinel = 12345.0;
    program_arrays arrays_{sentinel, 65000};
    std::vector<double>&re_ = arrays_.re, &im_ = arrays_.im;
    std::vector<uint8_t>& samples_ = arrays_.samples;
};

struct Block {
    const char* name;
    uint8_t (*sample)(int32_t m, int32_t n);
    // The transform of the centred block at j (taken modulo n).
    cplx (*transform)(int32_t j, int32_t n);
};

const Block blocks[] = {
    {"silence", [](int32_t, int32_t) -> uint8_t { return 128; },
     [](int32_t, int32_t) { return cplx(0); }},
    {"constant 129", [](int32_t, int32_t) -> uint8_t { return 129; },
     [](int32_t j, int32_t n) { return cplx(j == 0 ? n : 0); }},
    {"impulse at the start", [](int32_t m, int32_t) -> uint8_t { return m == 0 ? 129 : 128; },
     [](int32_t, int32_t) { return cplx(1); }},
    {"alternating 129, 127", [](int32_t m, int32_t) -> uint8_t { return m % 2 ? 127 : 129; },
     [](int32_t j, int32_t n) { return cplx(j == n / 2 ? n : 0); }},
    // 100 cos(2 pi m (n/4) / n): the samples 228, 128, 28, 128 are exact.
    {"cosine at a quarter of the rate",
     [](int32_t m, int32_t) -> uint8_t {
         const uint8_t cycle[] = {228, 128, 28, 128};
         return cycle[m % 4];
     },
     [](int32_t j, int32_t n) { return cplx(j == n / 4 || j == 3 * n / 4 ? 50.0L * n : 0); }},
};

TEST_F(FftMakeFFT, BlocksAtEveryProgramLength) {
    for (uint32_t n = 128; n <= 8192; n *= 2) {
        const auto len = static_cast<int32_t>(n);
        for (const Block& block : blocks) {
            std::fill(re_.begin(), re_.end(), sentinel);
            std::fill(im_.begin(), im_.end(), sentinel);
            for (int32_t m = 0; m < len; ++m) samples_[m] = block.sample(m, len);
            // Samples past the block do not count.
            std::fill(samples_.begin() + len, samples_.end(), 255);
            fftscope::dLen = n;
            fftscope::makeFFT();
            const double tol = 1e-12 * n;
            for (int32_t j = 0; j <= len; ++j) {
                const cplx want =
                    2.0L * (1.0L + std::polar(1.0L, -pi * j / len)) * block.transform(j % len, len);
                ASSERT_NEAR(re_[j], static_cast<double>(want.real()), tol)
                    << block.name << ", dLen " << n << ", real[" << j << "]";
                ASSERT_NEAR(im_[j], static_cast<double>(want.imag()), tol)
                    << block.name << ", dLen " << n << ", imag[" << j << "]";
            }
            for (size_t j = n + 1; j < re_.size(); ++j) {
                ASSERT_EQ(re_[j], sentinel) << "real[" << j << "] written at dLen " << n;
                ASSERT_EQ(im_[j], sentinel) << "imag[" << j << "] written at dLen " << n;
            }
        }
    }
}

// The bins up to half the rate from the transform of the samples themselves, as the
// doubled sequence's transform gives them, at every length and under every window; the
// elements above are left alone.
TEST_F(FftMakeFFT, SpectrumOfSamplesGivesTheSameBinsToHalfTheRate) {
    std::mt19937 gen(5);
    for (uint32_t n = 128; n <= 8192; n *= 2) {
        for (uint32_t m = 0; m < n; ++m) samples_[m] = static_cast<uint8_t>(gen() >> 24);
        for (uint8_t kind = 0; kind < fftscope::window_kinds_count; ++kind) {
            const double* weights = fftscope::window_weights(kind, n);
            fftscope::spectrum_of_block(samples_.data(), n, weights);
            const std::vector<double> want_re(re_.begin(), re_.begin() + n / 2 + 1);
            const std::vector<double> want_im(im_.begin(), im_.begin() + n / 2 + 1);
            std::fill(re_.begin(), re_.end(), sentinel);
            std::fill(im_.begin(), im_.end(), sentinel);
            fftscope::spectrum_of_samples(samples_.data(), n, weights);
            // The random block's bins stand near 4 x 74 sqrt(n); the roundings of two
            // transforms of log2 n passes apart.
            const double tol = 1e-14 * 300 * std::sqrt(n) * std::log2(n);
            for (uint32_t k = 0; k <= n / 2; ++k) {
                ASSERT_NEAR(re_[k], want_re[k], tol)
                    << fftscope::window_names[kind] << ", n " << n << ", real[" << k << "]";
                ASSERT_NEAR(im_[k], want_im[k], tol)
                    << fftscope::window_names[kind] << ", n " << n << ", imag[" << k << "]";
            }
            for (size_t k = n / 2 + 1; k < re_.size(); ++k) {
                ASSERT_EQ(re_[k], sentinel) << "real[" << k << "] written at n " << n;
                ASSERT_EQ(im_[k], sentinel) << "imag[" << k << "] written at n " << n;
            }
        }
    }
}

// The closed forms the display relies on, for the blocks that have them.
TEST_F(FftMakeFFT, MagnitudesOfTheQuarterCosine) {
    constexpr int32_t n = 1024;
    for (int32_t m = 0; m < n; ++m) samples_[m] = blocks[4].sample(m, n);
    fftscope::dLen = n;
    fftscope::makeFFT();
    const double peak = std::hypot(re_[n / 4], im_[n / 4]);
    const double image = std::hypot(re_[3 * n / 4], im_[3 * n / 4]);
    EXPECT_NEAR(peak, 2 * 100.0 * n * std::cos(std::numbers::pi / 8), 1e-9);
    EXPECT_NEAR(image, 2 * 100.0 * n * std::sin(std::numbers::pi / 8), 1e-9);
    EXPECT_NEAR(re_[0], 0.0, 1e-9);
    EXPECT_NEAR(re_[n], 0.0, 1e-9);
    EXPECT_NEAR(im_[n], 0.0, 1e-9);
}

// A random block against twice the 2n-point transform of each sample repeated.
TEST_F(FftMakeFFT, RandomBlockIsTheTransformOfTheDoubledSequence) {
    constexpr int32_t n = 256;
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<double> doubled(2 * n);
    for (int32_t m = 0; m < n; ++m) {
        samples_[m] = static_cast<uint8_t>(byte(gen));
        doubled[2 * m] = doubled[2 * m + 1] = samples_[m] - 128.0;
    }
    fftscope::dLen = n;
    fftscope::makeFFT();
    const TwiceDft2n dft(n);
    for (int32_t j = 0; j <= n; ++j) {
        const cplx want = dft.bin(doubled, j);
        ASSERT_NEAR(re_[j], static_cast<double>(want.real()), 1e-9) << "real[" << j << "]";
        ASSERT_NEAR(im_[j], static_cast<double>(want.imag()), 1e-9) << "imag[" << j << "]";
    }
}

} // namespace
