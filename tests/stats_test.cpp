#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "display/layout.h"
#include "host/headless/screen_reader.h"
#include "platform/arena.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/state.h"
#include "stats/band_stats.h"
#include "stats/stats_table.h"
#include "support/machine_fixture.h"

namespace {

constexpr uint8_t black = 0, magenta = 5;
constexpr int mean_x = 160, mean_share_x = 295, max_x = 350, max_share_x = 470, freq_x = 500;

std::array<double, fftscope::spectrum_elements> spectrum, spectrum_im;

// The amplitude the statistics read: the magnitude of the complex element.
double amplitude(int k) {
    return std::sqrt(spectrum[k] * spectrum[k] + spectrum_im[k] * spectrum_im[k]);
}

int row_y(int band) {
    return 305 + 23 * band;
}

std::string text_at(int x, int y, int count) {
    return screen_read_text(framebuffer, x, y, count);
}

// The maximum share's text reaches into the first cells of the frequency's: read its last 7.
std::string freq_text(int band) {
    return text_at(freq_x + 24, row_y(band), 7);
}

struct band_bins {
    int lo, hi;
};

// The start-up bands at 22050 Hz / 1024: 500 Hz is bin 23.22, so band 0 ends at bin 23 and
// band 1 starts at 24, and so on.
constexpr band_bins startup_bins[4] = {{0, 23}, {24, 46}, {47, 92}, {93, 232}};

class StatsTest : public ::testing::Test {
  protected:
    StatsTest() : saved_real_(fftscope::real), saved_imag_(fftscope::imag) {}

    void SetUp() override {
        reset_machine();
        fftscope::stats = 1;
        fftscope::zeroline = 260;
        fftscope::build_view();
        spectrum.fill(0.0);
        spectrum_im.fill(0.0);
        fftscope::real = spectrum.data();
        fftscope::imag = spectrum_im.data();
        fftscope::draw_screen();
        show_fresh_table();
    }

    // Later suites find the program as it starts.
    void TearDown() override {
        fftscope::reset_program();
        fftscope::real = saved_real_;
        fftscope::imag = saved_imag_;
    }

    // All results 0, and the table's cells showing them, whatever earlier tests drew.
    static void show_fresh_table() {
        for (int b = 0; b < 4; ++b)
            fftscope::mean[b] = fftscope::max[b] = fftscope::peak[b] = fftscope::maxfreq[b] = 0;
        for (uint8_t b = 0; b < 4; ++b) fftscope::draw_stats(b, 1);
        fftscope::sum_meanamp = fftscope::sum_maxamp = 1;
        fftscope::draw_percents(1);
        fftscope::sum_meanamp = fftscope::sum_maxamp = 0;
    }

    // Mean and maximum of bins lo..hi straight from the spectrum, bin 0 left out.
    static double direct_mean(band_bins b) {
        double total = 0;
        for (int k = std::max(b.lo, 1); k <= b.hi; ++k) total += amplitude(k);
        return total / (b.hi - b.lo + 1);
    }

  private:
    double* saved_real_;
    double* saved_imag_;
};

TEST_F(StatsTest, EdgesRoundUpOnlyPastAThousandthOfABin) {
    struct {
        double hz;
        uint16_t rate;
        uint32_t len;
        double bin;
    } cases[] = {
        {0, 22050, 1024, 0},       {500, 22050, 1024, 24},   {1000, 22050, 1024, 47},
        {2000, 22050, 1024, 93},   {5000, 22050, 1024, 233}, {500, 64000, 128, 1}, // exactly 1
        {790, 11025, 8192, 587},                                                   // 587.00045
        {1580, 11025, 8192, 1174},                                                 // 1174.00091
        {2370, 11025, 8192, 1762},                                                 // 1761.00136
    };
    for (const auto& c : cases) {
        fftscope::nSamplesPerSec = c.rate;
        fftscope::dLen = c.len;
        EXPECT_EQ(fftscope::freq_bin(c.hz), c.bin)
            << c.hz << " Hz at " << c.rate << " Hz / " << c.len;
    }
}

TEST_F(StatsTest, StartUpBandsAgainstADirectComputation) {
    // Signs and phases vary, so neither part alone gives the amplitude.
    for (int k = 0; k <= 1024; ++k) {
        spectrum[k] = (k % 2 ? -1 : 1) * (k % 37 + 1.0);
        spectrum_im[k] = (k % 3 ? 1 : -1) * (k % 29);
    }
    fftscope::calc_stats();

    double means[4], maxima[4], peaks[4] = {0, 0, 0, 0};
    for (int b = 0; b < 4; ++b) {
        means[b] = direct_mean(startup_bins[b]);
        maxima[b] = 0;
        for (int k = std::max(startup_bins[b].lo, 1); k <= startup_bins[b].hi; ++k)
            if (amplitude(k) > maxima[b]) maxima[b] = amplitude(k), peaks[b] = k;
    }
    const double mean_total = means[0] + means[1] + means[2] + means[3];
    const double max_total = maxima[0] + maxima[1] + maxima[2] + maxima[3];
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE("band " + std::to_string(b));
        EXPECT_DOUBLE_EQ(fftscope::mean[b], means[b]);
        EXPECT_DOUBLE_EQ(fftscope::max[b], maxima[b]);
        EXPECT_EQ(fftscope::peak[b], peaks[b]);
        EXPECT_DOUBLE_EQ(fftscope::maxfreq[b], peaks[b] * 22050 / 1024);
        EXPECT_DOUBLE_EQ(fftscope::meanperc[b], means[b] / mean_total * 100);
        EXPECT_DOUBLE_EQ(fftscope::maxperc[b], maxima[b] / max_total * 100);
        char text[32];
        std::snprintf(text, sizeof text, "%10.0f", means[b]);
        EXPECT_EQ(text_at(mean_x, row_y(b), 10), text);
        std::snprintf(text, sizeof text, "%5.2f", means[b] / mean_total * 100);
        EXPECT_EQ(text_at(mean_share_x, row_y(b), 5), text);
        std::snprintf(text, sizeof text, "%7.0f", peaks[b] * 22050 / 1024);
        EXPECT_EQ(freq_text(b), text);
    }
}

// A bin on an edge that two bands share counts in the upper band alone: 500 Hz is bin 64
// exactly at 8000 Hz / 1024. On an edge no band starts at, it counts in the band below:
// band 3 ends with bin 640, 5000 Hz.
TEST_F(StatsTest, BinOnASharedEdgeCountsInTheUpperBandOnly) {
    fftscope::nSamplesPerSec = 8000;
    spectrum[64] = 100;
    spectrum[256] = 50; // 2000 Hz
    fftscope::calc_stats();
    struct {
        int band;
        double mean, max, peak;
    } cases[] = {
        {0, 0, 0, 0}, // no amplitude: the peak stays where it was
        {1, 100.0 / 64, 100, 64},
        {2, 0, 0, 0},
        {3, 50.0 / 385, 50, 256},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(fftscope::mean[c.band], c.mean) << "band " << c.band;
        EXPECT_DOUBLE_EQ(fftscope::max[c.band], c.max) << "band " << c.band;
        EXPECT_EQ(fftscope::peak[c.band], c.peak) << "band " << c.band;
    }
}

// Whatever bin holds the only amplitude, at rates and lengths whose edges fall between bins,
// on bins and within a thousandth of one: it counts in one band at most, that band's peak
// lies within its edges (to the thousandth of a bin by which a lower edge takes a bin below
// it), and bands that meet hold every bin up to the last edge. A band with no bin within its
// edges reads 0: narrower than a bin, or above the spectrum.
TEST_F(StatsTest, EveryBinCountsInOneBandAtMostAndItsPeakWithinTheEdges) {
    const struct {
        uint16_t rate;
        uint32_t len;
        uint16_t edges[4][2];
        int empty_bands; // the last ones hold no bin
    } cases[] = {
        {22050, 1024, {{0, 500}, {500, 1000}, {1000, 2000}, {2000, 5000}}, 0},
        {8000, 1024, {{0, 500}, {500, 1000}, {1000, 2000}, {2000, 4000}}, 0},
        {11025, 8192, {{0, 790}, {790, 1580}, {1580, 2370}, {2370, 5000}}, 0},
        {8000, 128, {{0, 1000}, {1000, 3990}, {3990, 7990}, {7990, 60000}}, 0},
        {22050, 2048, {{0, 500}, {500, 1000}, {1000, 1000}, {1002, 1008}}, 2},
        {8000, 128, {{0, 1000}, {1000, 4000}, {4000, 8000}, {8010, 60000}}, 1},
    };
    for (const auto& c : cases) {
        fftscope::nSamplesPerSec = c.rate;
        fftscope::dLen = c.len;
        std::memcpy(fftscope::r, c.edges, sizeof c.edges);
        const double bin_hz = double(c.rate) / c.len, slack_hz = 0.001 * bin_hz;
        const int last_band = 3 - c.empty_bands;
        for (uint32_t k = 1; k <= c.len; ++k) {
            SCOPED_TRACE(std::to_string(c.rate) + " Hz / " + std::to_string(c.len) + ", bin " +
                         std::to_string(k));
            spectrum.fill(0.0);
            spectrum[k] = 1;
            fftscope::calc_stats();
            int holding = 0;
            for (int b = 0; b < 4; ++b) {
                if (fftscope::max[b] == 0) continue;
                ++holding;
                EXPECT_LE(b, last_band);
                EXPECT_EQ(fftscope::peak[b], k);
                EXPECT_GE(fftscope::maxfreq[b], c.edges[b][0] - slack_hz) << "band " << b;
                EXPECT_LE(fftscope::maxfreq[b], c.edges[b][1]) << "band " << b;
            }
            EXPECT_EQ(holding, k * bin_hz <= c.edges[last_band][1] + 1e-9 ? 1 : 0);
        }
    }
}

TEST_F(StatsTest, FirstOfEqualMaximaIsThePeakAndBinZeroNeverCounts) {
    spectrum[0] = 1000;
    spectrum[5] = -50;
    spectrum[10] = 50;
    fftscope::calc_stats();
    EXPECT_EQ(fftscope::peak[0], 5);
    EXPECT_DOUBLE_EQ(fftscope::max[0], 50);
    EXPECT_DOUBLE_EQ(fftscope::mean[0], 100.0 / 24);
    EXPECT_EQ(freq_text(0), "    108"); // 5 x 22050 / 1024 = 107.67
}

TEST_F(StatsTest, FourEqualMeansShareTwentyFivePerCentEach) {
    const uint16_t edges[4][2] = {{100, 500}, {600, 1000}, {1100, 2000}, {2100, 5000}};
    std::memcpy(fftscope::r, edges, sizeof edges);
    spectrum.fill(3.0);
    fftscope::calc_stats();
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(text_at(mean_share_x, row_y(b), 5), "25.00") << "band " << b;
        EXPECT_EQ(text_at(max_share_x, row_y(b), 5), "25.00") << "band " << b;
    }
}

TEST_F(StatsTest, SilentBlockKeepsTheSharesAndThePreviousPeak) {
    spectrum[30] = 100;
    spectrum[100] = 300;
    fftscope::calc_stats();
    std::vector<std::string> shares;
    for (int b = 0; b < 4; ++b) {
        shares.push_back(text_at(mean_share_x, row_y(b), 5));
        shares.push_back(text_at(max_share_x, row_y(b), 5));
    }
    ASSERT_EQ(shares[7], "75.00"); // 300 of 100 + 300

    spectrum.fill(0.0);
    fftscope::calc_stats();
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(text_at(mean_share_x, row_y(b), 5), shares[2 * b]) << "band " << b;
        EXPECT_EQ(text_at(max_share_x, row_y(b), 5), shares[2 * b + 1]) << "band " << b;
    }
    EXPECT_EQ(fftscope::peak[3], 100);
    EXPECT_DOUBLE_EQ(fftscope::max[3], 0);
    EXPECT_EQ(text_at(max_x, row_y(3), 10), "         0");
    EXPECT_EQ(freq_text(3), "   2153"); // 100 x 22050 / 1024
}

TEST_F(StatsTest, BandUpToZeroHzShowsZeroEverywhere) {
    fftscope::peak[0] = 7;
    fftscope::r[0][1] = 0;
    spectrum[0] = 1000;
    fftscope::calc_stats();
    EXPECT_EQ(fftscope::mean[0], 0);
    EXPECT_EQ(fftscope::max[0], 0);
    EXPECT_EQ(fftscope::peak[0], 0);
    EXPECT_EQ(fftscope::maxfreq[0], 0);
    EXPECT_EQ(text_at(20, row_y(0), 5), "    0");
    EXPECT_EQ(text_at(90, row_y(0), 5), "    0");
    EXPECT_EQ(freq_text(0), "      0");
}

// The rate was lowered below the edges: they map to the spectrum's last element.
TEST_F(StatsTest, EdgesAboveTheSpectrumEndAtItsLastElement) {
    fftscope::nSamplesPerSec = 8000;
    fftscope::dLen = 128;
    fftscope::r[3][0] = 3000; // bin 48
    fftscope::r[3][1] = 60000;
    std::vector<double> exact(fftscope::dLen + 1, 1.0); // no room past element dLen
    exact[128] = 5;
    fftscope::real = exact.data();
    fftscope::calc_stats();
    EXPECT_DOUBLE_EQ(fftscope::mean[3], (80 + 5) / 81.0);
    EXPECT_EQ(fftscope::peak[3], 128);
    EXPECT_DOUBLE_EQ(fftscope::maxfreq[3], 8000);
    EXPECT_EQ(text_at(90, row_y(3), 5), "60000") << "edges show as unsigned";
}

TEST_F(StatsTest, CellsShowTheirFormats) {
    fftscope::r[3][1] = 5000;
    fftscope::mean[3] = 1234.4;
    fftscope::max[3] = 65536.7;
    fftscope::maxfreq[3] = 4999.6;
    fftscope::draw_stats(3, 0);
    EXPECT_EQ(text_at(20, row_y(3), 5), " 2000");
    EXPECT_EQ(text_at(90, row_y(3), 5), " 5000");
    EXPECT_EQ(text_at(mean_x, row_y(3), 10), "      1234");
    EXPECT_EQ(text_at(max_x, row_y(3), 10), "     65537");
    EXPECT_EQ(freq_text(3), "   5000");
}

// A scribble on the cell's ink shows whether it was drawn again.
TEST_F(StatsTest, CellRedrawsOnlyWhenItsTextChangesOrIsForced) {
    fftscope::mean[2] = 1234.4;
    fftscope::draw_stats(2, 0);
    int ink_x = -1, ink_y = -1;
    for (int y = row_y(2); y < row_y(2) + 8 && ink_x < 0; ++y)
        for (int x = mean_x + 6 * 8; x < mean_x + 80; ++x)
            if (framebuffer[y][x] == black) {
                ink_x = x, ink_y = y;
                break;
            }
    ASSERT_GE(ink_x, 0);
    putpixel(ink_x, ink_y, magenta);

    fftscope::mean[2] = 1234.3; // the same text
    fftscope::draw_stats(2, 0);
    EXPECT_EQ(framebuffer[ink_y][ink_x], magenta);
    fftscope::draw_stats(2, 1);
    EXPECT_EQ(framebuffer[ink_y][ink_x], black) << "forced";
    fftscope::mean[2] = 1235;
    fftscope::draw_stats(2, 0);
    EXPECT_EQ(text_at(mean_x, row_y(2), 10), "      1235") << "the old text is erased";
}

} // namespace
