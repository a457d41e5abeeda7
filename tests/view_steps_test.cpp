// The views' steps on a block's spectrum, through makeFFT: the dB view's full scale under
// every window, the two averages of the blocks' power, and the hold of each bin's maximum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "fft/real_transform.h"
#include "fft/view_steps.h"
#include "fft/window.h"
#include "state/state.h"
#include "state/views.h"
#include "support/machine_fixture.h"
#include "support/program_arrays.h"

namespace {

class SpectrumViews : public ::testing::Test {
  protected:
    void SetUp() override { reset_machine(); }
    void TearDown() override { fftscope::reset_program(); }

    // The amplitudes of the block's spectrum under the window, before the views' steps,
    // elements 0 to dLen.
    std::vector<double> plain_amplitudes() {
        fftscope::spectrum_of_block(
            fftscope::aligned, fftscope::dLen,
            fftscope::window_weights(fftscope::window_kind, fftscope::dLen));
        std::vector<double> a(fftscope::dLen + 1);
        for (uint32_t k = 0; k <= fftscope::dLen; ++k) a[k] = fftscope::spectrum_amplitude(k);
        return a;
    }

    void random_block(std::mt19937& gen) {
        for (uint32_t j = 0; j < fftscope::dLen; ++j)
            samples_[j] = static_cast<uint8_t>(gen() >> 24);
    }

    program_arrays arrays_;
    std::vector<uint8_t>& samples_ = arrays_.samples;
};

// A sine of amplitude 127 (of the 128 of full scale) reads 127/128 on the dB view at a low,
// a middle and a high bin, at every block length, under every window. The bins keep 16 from
// the tone's images, beyond the widest window's (the flat top's) main lobe.
TEST_F(SpectrumViews, FullScaleSineReadsItsLevelAtEveryBinLengthAndWindow) {
    fftscope::dbscale = 1;
    for (uint32_t n = 128; n <= 8192; n *= 4) {
        for (uint32_t k : {n / 16, n / 5, n / 2 - n / 16}) {
            for (uint8_t w = 0; w < fftscope::window_kinds_count; ++w) {
                fftscope::dLen = n;
                fftscope::window_kind = w;
                for (uint32_t j = 0; j < n; ++j)
                    samples_[j] = static_cast<uint8_t>(
                        std::lround(128 + 127 * std::cos(2 * std::numbers::pi * k * j / n + 1)));
                fftscope::makeFFT();
                EXPECT_NEAR(fftscope::spectrum_amplitude(k), 127.0 / 128, 2e-3)
                    << fftscope::window_names[w] << ", block " << n << ", bin " << k;
            }
        }
    }
}

// Against the plain spectra of the same blocks: the linear average is the root of the mean
// power of the last avgblocks blocks (also once its ring has come round twice), the
// exponential one moves 1/avgblocks of the way each block from the first block on.
TEST_F(SpectrumViews, AveragesFollowThePowerOfTheBlocks) {
    fftscope::dLen = 128;
    fftscope::avgblocks = 3;
    for (uint8_t kind : {fftscope::linear_average, fftscope::exponential_average}) {
        SCOPED_TRACE(kind == fftscope::linear_average ? "linear" : "exponential");
        fftscope::reset_view_steps();
        fftscope::average = kind;
        std::mt19937 gen(kind);
        std::vector<std::vector<double>> powers;
        std::vector<double> exponential;
        for (int b = 0; b < 8; ++b) {
            random_block(gen);
            std::vector<double> p = plain_amplitudes();
            for (double& a : p) a *= a;
            powers.push_back(p);
            if (exponential.empty())
                exponential = p;
            else
                for (size_t k = 0; k < p.size(); ++k) exponential[k] += (p[k] - exponential[k]) / 3;
            fftscope::makeFFT();
            for (uint32_t k = 1; k <= 128; ++k) {
                double want = exponential[k];
                if (kind == fftscope::linear_average) {
                    want = 0;
                    const size_t from = powers.size() > 3 ? powers.size() - 3 : 0;
                    for (size_t i = from; i < powers.size(); ++i) want += powers[i][k];
                    want /= static_cast<double>(powers.size() - from);
                }
                ASSERT_NEAR(fftscope::real[k] * fftscope::real[k], want, want * 1e-12 + 1e-9)
                    << "block " << b << ", bin " << k;
                ASSERT_EQ(fftscope::imag[k], 0.0);
            }
        }
    }
}

// The hold keeps each bin's largest amplitude, in the units of the scale in force; it
// starts again when the block length, the rate or the window changes, and when it is
// turned on afresh.
TEST_F(SpectrumViews, HoldKeepsEachBinsMaximumUntilAChange) {
    fftscope::dLen = 256;
    fftscope::hold = 1;
    std::mt19937 gen(5);
    std::vector<double> most(257, 0.0);
    for (int b = 0; b < 4; ++b) {
        random_block(gen);
        const std::vector<double> a = plain_amplitudes();
        for (size_t k = 0; k < a.size(); ++k) most[k] = std::max(most[k], a[k]);
        fftscope::makeFFT();
    }
    for (uint32_t k = 0; k <= 256; ++k) ASSERT_EQ(fftscope::held_amplitude(k), most[k]) << k;
    fftscope::dbscale = 1;
    for (uint32_t k : {1u, 100u, 200u})
        EXPECT_NEAR(fftscope::held_amplitude(k),
                    most[k] / (256.0 * 256 * std::cos(std::numbers::pi * k / 512)), most[k] * 1e-15)
            << "bin " << k << " at full scale";
    fftscope::dbscale = 0;

    const struct {
        const char* change;
        void (*make)();
    } changes[] = {
        {"block length", [] { fftscope::dLen = 512; }},
        {"rate", [] { fftscope::nSamplesPerSec = 11025; }},
        {"window", [] { fftscope::window_kind = fftscope::hann_window; }},
        {"hold afresh", [] { fftscope::restart_hold(); }},
    };
    for (const auto& c : changes) {
        c.make();
        random_block(gen);
        const std::vector<double> a = plain_amplitudes();
        fftscope::makeFFT();
        for (uint32_t k = 0; k <= fftscope::dLen; ++k)
            ASSERT_EQ(fftscope::held_amplitude(k), a[k]) << c.change << ", bin " << k;
    }
}

} // namespace
