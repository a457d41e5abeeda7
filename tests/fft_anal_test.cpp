// The mixed-radix transform against a direct sum in long double and against FFTW.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "fft/factor_store.h"
#include "fft/fft_anal.h"
#include "fft/fft_anal_internal.h"
#include "support/fft_lengths.h"

namespace {

using fftscope::sing;
using cplx = std::complex<long double>;

struct Signal {
    std::vector<double> re, im;
    explicit Signal(size_t n) : re(n), im(n) {}
    size_t size() const { return re.size(); }
    cplx at(size_t k) const { return {re[k], im[k]}; }
};

Signal random_signal(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Signal s(n);
    for (size_t k = 0; k < n; ++k) {
        s.re[k] = dist(gen);
        s.im[k] = dist(gen);
    }
    return s;
}

void transform(Signal& s, int16_t isn) {
    const auto n = static_cast<int32_t>(s.size());
    sing(s.re.data(), s.im.data(), n, n, n, isn);
}

// The scale that errors are measured against: the rms size of an output value.
long double rms_output(const Signal& x) {
    long double energy = 0;
    for (size_t k = 0; k < x.size(); ++k) energy += std::norm(x.at(k));
    return std::sqrt(energy);
}

// Direct sums for the outputs in bins, with a table of exp(sign 2 pi i k / n) built without
// recurrences.
class DirectDft {
  public:
    DirectDft(size_t n, int sign) : w_(n) {
        for (size_t k = 0; k < n; ++k) {
            const long double t = 2 * std::numbers::pi_v<long double> * k / n;
            w_[k] = {std::cos(t), sign * std::sin(t)};
        }
    }
    cplx bin(const Signal& x, size_t j) const {
        const size_t n = w_.size();
        cplx sum = 0;
        size_t index = 0;
        for (size_t k = 0; k < n; ++k) {
            sum += x.at(k) * w_[index];
            index += j;
            if (index >= n) index -= n;
        }
        return sum;
    }

  private:
    std::vector<cplx> w_;
};

Signal fftw_reference(const Signal& x, int sign) {
    const auto n = static_cast<int>(x.size());
    Signal in = x, out(x.size());
    fftw_iodim dim{n, 1, 1};
    // FFTW's split arrays take the sign through the order of the arrays: swapping real and
    // imaginary parts conjugates, which gives the positive kernel.
    fftw_plan plan = sign < 0
                         ? fftw_plan_guru_split_dft(1, &dim, 0, nullptr, in.re.data(), in.im.data(),
                                                    out.re.data(), out.im.data(), FFTW_ESTIMATE)
                         : fftw_plan_guru_split_dft(1, &dim, 0, nullptr, in.im.data(), in.re.data(),
                                                    out.im.data(), out.re.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return out;
}

// Largest difference between two transforms, relative to the rms output size.
double relative_error(const Signal& got, const Signal& want, long double scale) {
    long double worst = 0;
    for (size_t j = 0; j < got.size(); ++j)
        worst = std::max(worst, std::abs(got.at(j) - want.at(j)));
    return static_cast<double>(worst / scale);
}

double error_in_eps_log2(double err, size_t n) {
    return err / (DBL_EPSILON * std::log2(n));
}

// What the passes may lose, in units of DBL_EPSILON log2 n: a few roundings per pass, and
// for long lengths the rotation recurrences, whose roundings add up over the as many as
// n / 4 steps of one pass (about n / 200 DBL_EPSILON at a million points).
double allowed_eps_log2(size_t n) {
    return 6.0 + n / 64.0 / std::log2(n);
}

std::vector<int32_t> factors_of(int32_t n) {
    const fftscope::Factors f = fftscope::fac_des(n);
    return {f.nfac, f.nfac + f.m};
}

struct FactorRow {
    int32_t n;
    std::vector<int32_t> factors;
    int32_t kt;
};

TEST(FftFactors, TableOfPassOrders) {
    const FactorRow rows[] = {
        {2, {2}, 0},
        {3, {3}, 0},
        {4, {4}, 0},
        {5, {5}, 0},
        {7, {7}, 0},
        {6, {2, 3}, 0},
        {8, {2, 2, 2}, 1},
        {12, {2, 3, 2}, 1},
        {16, {4, 4}, 1},
        {48, {4, 3, 4}, 1},
        {60, {2, 3, 5, 2}, 1},
        {196, {7, 4, 7}, 1},
        {210, {2, 3, 5, 7}, 0},
        {1000, {5, 2, 2, 5, 2, 5}, 2},
        {128, {4, 2, 2, 2, 4}, 2},
        {256, {4, 4, 4, 4}, 2},
        {512, {4, 4, 2, 4, 4}, 2},
        {1024, {4, 4, 4, 4, 4}, 2},
        {2048, {4, 4, 2, 2, 2, 4, 4}, 3},
        {4096, {4, 4, 4, 4, 4, 4}, 3},
        {8192, {4, 4, 4, 2, 4, 4, 4}, 3},
    };
    for (const FactorRow& row : rows) {
        const fftscope::Factors f = fftscope::fac_des(row.n);
        EXPECT_EQ(factors_of(row.n), row.factors) << "fac_des(" << row.n << ")";
        EXPECT_EQ(f.kt, row.kt) << "kt for " << row.n;
    }
}

// Every list multiplies out to n and mirrors its square roots around the middle.
TEST(FftFactors, ProductAndSymmetryUpTo20000) {
    for (int32_t n = 2; n <= 20000; ++n) {
        const std::vector<int32_t> f = factors_of(n);
        const int32_t kt = fftscope::fac_des(n).kt;
        const int64_t product = std::accumulate(f.begin(), f.end(), int64_t{1},
                                                [](int64_t p, int32_t x) { return p * x; });
        ASSERT_EQ(product, n) << "factors of " << n;
        for (int32_t j = 0; j < kt; ++j)
            ASSERT_EQ(f[j], f[f.size() - 1 - j]) << "mirror " << j << " of " << n;
        ASSERT_LE(2 * kt, static_cast<int32_t>(f.size())) << n;
    }
}

struct ExitCase {
    int32_t n;
    int status;
    const char* message;
};

// The message goes to stdout, which the death test does not see: send it to stderr.
void sing_with_stdout_on_stderr(int32_t n) {
    std::vector<double> a(static_cast<size_t>(std::max(n, 1))), b(a.size());
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    sing(a.data(), b.data(), n, n, n, -1);
}

TEST(FftExitsDeathTest, RefusedLengths) {
    // Each case in a fresh run of the test binary: a child forked from this process would
    // inherit the exit handlers and the machine's noted failures of the tests before it,
    // which turn any exit status into 1. A binary under an emulator cannot start itself
    // again; there ctest runs every test in a process of its own.
    const bool emulated = sizeof(TEST_EMULATOR) > 1;
    if (!emulated) GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ExitCase cases[] = {
        {1, 1, "^n too small\n\r$"},
        {0, 1, "^n too small\n\r$"},
        {-4, 1, "^n too small\n\r$"},
        {7 * 11 * 13, 2, "^product of square free factors exceeds allowed limit\n$"},
        {2 * 3 * 5 * 7 * 11, 2, "^product of square free factors exceeds allowed limit\n$"},
        {16 * 2 * 3 * 5 * 11, 2, "^product of square free factors exceeds allowed limit\n$"},
        {29, 2, "^prime factor exceeds allowed limit of 23\n$"},
        {2 * 29, 2, "^prime factor exceeds allowed limit of 23\n$"},
        {31 * 31 * 4, 2, "^prime factor exceeds allowed limit of 23\n$"},
        {1021 * 2 * 3, 2, "^prime factor exceeds allowed limit of 23\n$"},
    };
    for (const ExitCase& c : cases)
        EXPECT_EXIT(sing_with_stdout_on_stderr(c.n), testing::ExitedWithCode(c.status), c.message)
            << "n = " << c.n;
}

// Outputs checked against the direct sum: all of them for short lengths, otherwise the
// ends, the middle and a random choice. FFTW checks every output.
std::vector<size_t> bins_to_check(size_t n, std::mt19937& gen) {
    std::vector<size_t> bins;
    if (n <= 96) {
        bins.resize(n);
        std::iota(bins.begin(), bins.end(), 0);
        return bins;
    }
    bins = {0, 1, 2, n / 2, n - 2, n - 1};
    std::uniform_int_distribution<size_t> pick(0, n - 1);
    for (int t = 0; t < 48; ++t) bins.push_back(pick(gen));
    return bins;
}

TEST(FftDirect, EveryAcceptedLengthUpTo2000) {
    std::mt19937 gen(2000);
    double worst = 0, worst_fftw = 0;
    int32_t worst_n = 0, lengths = 0;
    for (int32_t n = 2; n <= 2000; ++n) {
        if (!transform_accepts(n)) continue;
        ++lengths;
        const Signal x = random_signal(n, static_cast<uint32_t>(n));
        const long double scale = rms_output(x);
        for (const int16_t isn : {int16_t{-1}, int16_t{1}}) {
            Signal y = x;
            transform(y, isn);
            const DirectDft dft(n, isn);
            long double err = 0;
            for (size_t j : bins_to_check(n, gen))
                err = std::max(err, std::abs(y.at(j) - dft.bin(x, j)));
            const double rel = error_in_eps_log2(static_cast<double>(err / scale), n);
            const double rel_fftw =
                error_in_eps_log2(relative_error(y, fftw_reference(x, isn), scale), n);
            ASSERT_LT(rel, allowed_eps_log2(n)) << "n = " << n << ", isn = " << isn;
            ASSERT_LT(rel_fftw, allowed_eps_log2(n))
                << "n = " << n << ", isn = " << isn << " against FFTW";
            if (rel > worst) {
                worst = rel;
                worst_n = n;
            }
            worst_fftw = std::max(worst_fftw, rel_fftw);
        }
    }
    std::printf("%d lengths; worst error %.3f x DBL_EPSILON x log2 n (n = %d) against the "
                "direct sum, %.3f against FFTW\n",
                lengths, worst, worst_n, worst_fftw);
    RecordProperty("worst_eps_log2n", std::to_string(worst));
}

// From an empty store: the program's lengths are kept, the largest (100000 on) have no room
// and work their factors out on the fly.
TEST(FftFftw, ProgramAndLargeMixedLengths) {
    fftscope::factors_forget();
    const int32_t lengths[] = {128,   256,    512,    1024,   2048,   4096,  8192,
                               10080, 100000, 215040, 190969, 531441, 99225, 8464,
                               12600, 44100,  24576,  196608, 1048576};
    for (const int32_t n : lengths) {
        ASSERT_TRUE(transform_accepts(n)) << n;
        const Signal x = random_signal(n, static_cast<uint32_t>(n));
        for (const int16_t isn : {int16_t{-1}, int16_t{1}}) {
            Signal y = x;
            transform(y, isn);
            const double rel =
                error_in_eps_log2(relative_error(y, fftw_reference(x, isn), rms_output(x)), n);
            EXPECT_LT(rel, allowed_eps_log2(n)) << "n = " << n << ", isn = " << isn;
        }
    }
}

struct ExactCase {
    std::vector<double> re, im;
    int16_t isn;
    std::vector<double> want_re, want_im;
};

// Lengths whose outputs need no rounding at all.
TEST(FftSmall, ExactOutputs) {
    const ExactCase cases[] = {
        {{3, 5}, {1, -2}, -1, {8, -2}, {-1, 3}},
        {{3, 5}, {1, -2}, 1, {8, -2}, {-1, 3}},
        {{0, 1, 0, 0}, {0, 0, 0, 0}, -1, {1, 0, -1, 0}, {0, -1, 0, 1}},
        {{0, 1, 0, 0}, {0, 0, 0, 0}, 1, {1, 0, -1, 0}, {0, 1, 0, -1}},
        {{1, 2, 3, 4}, {0, 0, 0, 0}, -1, {10, -2, -2, -2}, {0, 2, 0, -2}},
        {{0, 0, 1, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0},
         -1,
         {1, 0, -1, 0, 1, 0, -1, 0},
         {0, -1, 0, 1, 0, -1, 0, 1}},
    };
    for (const ExactCase& c : cases) {
        std::vector<double> a = c.re, b = c.im;
        const auto n = static_cast<int32_t>(a.size());
        sing(a.data(), b.data(), n, n, n, c.isn);
        EXPECT_EQ(a, c.want_re) << "n = " << n << ", isn = " << c.isn;
        EXPECT_EQ(b, c.want_im) << "n = " << n << ", isn = " << c.isn;
    }
}

// A constant v yields n v at element 0 and zero elsewhere; a 1 at element 1 yields the
// kernel itself.
TEST(FftSmall, ConstantAndImpulse) {
    const int32_t lengths[] = {2, 3, 5, 6, 7, 9, 15, 16, 23, 49, 60, 196, 210, 420, 1000, 8192};
    for (const int32_t n : lengths) {
        for (const int16_t isn : {int16_t{-1}, int16_t{1}}) {
            Signal c(n), c_want(n);
            std::fill(c.re.begin(), c.re.end(), 0.75);
            std::fill(c.im.begin(), c.im.end(), -1.5);
            c_want.re[0] = 0.75 * n;
            c_want.im[0] = -1.5 * n;
            const long double c_scale = rms_output(c);
            transform(c, isn);
            EXPECT_LT(error_in_eps_log2(relative_error(c, c_want, c_scale), n), 2.0)
                << "constant, n = " << n << ", isn = " << isn;

            Signal d(n), d_want(n);
            d.re[1] = 1.0;
            const long double d_scale = rms_output(d);
            for (int32_t j = 0; j < n; ++j) {
                const long double t = 2 * std::numbers::pi_v<long double> * j / n;
                d_want.re[j] = static_cast<double>(std::cos(t));
                d_want.im[j] = static_cast<double>(isn * std::sin(t));
            }
            transform(d, isn);
            EXPECT_LT(error_in_eps_log2(relative_error(d, d_want, d_scale), n), 2.0)
                << "impulse, n = " << n << ", isn = " << isn;
        }
    }
}

TEST(FftSmall, ToneAt1024LandsInItsBin) {
    constexpr int32_t n = 1024;
    Signal x(n);
    for (int32_t k = 0; k < n; ++k) {
        x.re[k] = std::cos(2 * std::numbers::pi * 100 * k / n);
        x.im[k] = std::sin(2 * std::numbers::pi * 100 * k / n);
    }
    transform(x, -1);
    for (int32_t j = 0; j < n; ++j) {
        const double want = j == 100 ? 1024.0 : 0.0;
        ASSERT_NEAR(x.re[j], want, 1e-11) << j;
        ASSERT_NEAR(x.im[j], 0.0, 1e-11) << j;
    }
}

TEST(FftSmall, ForwardThenInverseGivesNTimesInput) {
    const int32_t lengths[] = {2, 12, 30, 210, 539, 1024, 2310 / 11 * 4, 8192, 10080};
    for (const int32_t n : lengths) {
        const Signal x = random_signal(n, 7);
        Signal y = x;
        transform(y, -1);
        transform(y, 1);
        for (int32_t k = 0; k < n; ++k) {
            ASSERT_NEAR(y.re[k], n * x.re[k], 16 * n * DBL_EPSILON * std::log2(n)) << n;
            ASSERT_NEAR(y.im[k], n * x.im[k], 16 * n * DBL_EPSILON * std::log2(n)) << n;
        }
    }
}

// b points at the second element of a: the arithmetic is the same, so are the bits.
TEST(FftStorage, InterleavedEqualsSplit) {
    const int32_t lengths[] = {2, 3, 8, 12, 49, 60, 196, 210, 420, 539, 1000, 8192, 10080};
    for (const int32_t n : lengths) {
        for (const int16_t isn : {int16_t{-1}, int16_t{1}}) {
            Signal split = random_signal(n, 11);
            std::vector<double> mixed(2 * static_cast<size_t>(n));
            for (int32_t k = 0; k < n; ++k) {
                mixed[2 * k] = split.re[k];
                mixed[2 * k + 1] = split.im[k];
            }
            transform(split, isn);
            sing(mixed.data(), mixed.data() + 1, n, n, n, static_cast<int16_t>(2 * isn));
            for (int32_t k = 0; k < n; ++k) {
                ASSERT_EQ(mixed[2 * k], split.re[k]) << "n = " << n << ", element " << k;
                ASSERT_EQ(mixed[2 * k + 1], split.im[k]) << "n = " << n << ", element " << k;
            }
        }
    }
}

struct Grid {
    int32_t rows, cols; // cols vary fastest
    int16_t stride;
};

// Along either dimension of a rows x cols array, one call equals a transform of each line.
TEST(FftMultiDim, EachDimensionEqualsItsLines) {
    const Grid grids[] = {{6, 10, 1},  {10, 6, 1},  {12, 30, 1}, {16, 9, 1},  {5, 7, 1},
                          {8, 210, 1}, {210, 4, 1}, {9, 16, 2},  {30, 12, 2}, {4, 64, 1}};
    for (const Grid& g : grids) {
        const int32_t ntot = g.rows * g.cols;
        const Signal x = random_signal(ntot, 5);
        for (const bool along_rows : {true, false}) {
            const int32_t n = along_rows ? g.cols : g.rows;
            const int32_t nspan = along_rows ? g.cols : ntot;
            const int32_t lines = ntot / n;
            const int32_t gap = along_rows ? 1 : g.cols; // between values of one line
            Signal want = x;
            for (int32_t line = 0; line < lines; ++line) {
                const int32_t first = along_rows ? line * g.cols : line;
                Signal one(n);
                for (int32_t k = 0; k < n; ++k) {
                    one.re[k] = x.re[first + k * gap];
                    one.im[k] = x.im[first + k * gap];
                }
                transform(one, -1);
                for (int32_t k = 0; k < n; ++k) {
                    want.re[first + k * gap] = one.re[k];
                    want.im[first + k * gap] = one.im[k];
                }
            }
            Signal got = x;
            if (g.stride == 1) {
                sing(got.re.data(), got.im.data(), ntot, n, nspan, -1);
            } else {
                std::vector<double> mixed(2 * static_cast<size_t>(ntot));
                for (int32_t k = 0; k < ntot; ++k) {
                    mixed[2 * k] = x.re[k];
                    mixed[2 * k + 1] = x.im[k];
                }
                sing(mixed.data(), mixed.data() + 1, ntot, n, nspan, -2);
                for (int32_t k = 0; k < ntot; ++k) {
                    got.re[k] = mixed[2 * k];
                    got.im[k] = mixed[2 * k + 1];
                }
            }
            const double rel =
                error_in_eps_log2(relative_error(got, want, rms_output(x)), static_cast<size_t>(n));
            EXPECT_LT(rel, 2.0) << g.rows << " x " << g.cols << (along_rows ? " rows" : " cols")
                                << ", stride " << g.stride;
        }
    }
}

} // namespace
