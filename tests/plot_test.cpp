#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "display/bars.h"
#include "display/layout.h"
#include "display/plot.h"
#include "host/headless/screen_reader.h"
#include "host/png/png_shot.h"
#include "platform/arena.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "pointer/msm.h"
#include "state/state.h"
#include "state/views.h"
#include "stats/band_stats.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

// Colour numbers as the screen holds them.
constexpr uint8_t black = 0, green = 2, dark_grey = 8, light_blue = 9, light_green = 10;
constexpr int view_left = 10, view_right = 630, view_top = 10, zero_y = 370;

std::array<double, fftscope::spectrum_elements> spectrum_re, spectrum_im;

class PlotTest : public ::testing::Test {
  protected:
    PlotTest() : saved_real_(fftscope::real), saved_imag_(fftscope::imag) {}

    void SetUp() override {
        reset_machine();
        mouse_driver_remove();
        spectrum_re.fill(0.0);
        spectrum_im.fill(0.0);
        fftscope::real = spectrum_re.data();
        fftscope::imag = spectrum_im.data();
    }

    // Later suites find the program as it starts.
    void TearDown() override {
        fftscope::reset_program();
        fftscope::real = saved_real_;
        fftscope::imag = saved_imag_;
    }

    // The mouse layer over the machine's driver, the pointer at (x, y).
    static void use_mouse_at(int x, int y) {
        mouse_driver_install();
        fftscope::mouse = fftscope::msm_init();
        mouse_host_motion(x, y);
    }

    // Where bin k belongs, worked out from Hz per pixel rather than pixels per bin.
    static int bin_x(double k) {
        const double hz = k * fftscope::nSamplesPerSec / fftscope::dLen;
        const double span = static_cast<double>(fftscope::freqend) - fftscope::freqstart;
        return static_cast<int>((hz - fftscope::freqstart) * (view_right - view_left) / span) +
               view_left;
    }

    // The highest row of colour c in column x of the view, or -1.
    static int top_of(int x, uint8_t c) {
        for (int y = view_top; y <= static_cast<int>(fftscope::zeroline); ++y)
            if (framebuffer[y][x] == c) return y;
        return -1;
    }

    static std::string text_at(int x, int y, int count) {
        return screen_read_text(framebuffer, x, y, count);
    }

  private:
    double* saved_real_;
    double* saved_imag_;
};

TEST_F(PlotTest, TallestBarStandsAtTheToneBinWithItsAmplitudeHeight) {
    spectrum_re[93] = -182.0 * 60; // the amplitude is the magnitude of both parts
    spectrum_im[93] = 182.0 * 80;
    spectrum_re[50] = 182.0 * 30;
    spectrum_re[120] = 182.0 * 60;
    spectrum_re[0] = 1e6; // the constant component is never shown
    fftscope::drawFFT();

    int tallest_x = -1, tallest_y = zero_y;
    for (int x = view_left; x <= view_right; ++x) {
        const int y = top_of(x, light_green);
        if (y >= 0 && y < tallest_y) tallest_x = x, tallest_y = y;
    }
    EXPECT_EQ(tallest_x, bin_x(93));
    EXPECT_EQ(tallest_y, zero_y - 100);
    EXPECT_EQ(framebuffer[zero_y - 1][bin_x(93)], light_green) << "bars stand on the zero line";
    EXPECT_EQ(top_of(bin_x(50), light_green), zero_y - 30);
    EXPECT_EQ(top_of(bin_x(120), light_green), zero_y - 60);
    EXPECT_GE(top_of(view_left, light_green), zero_y - 1) << "bin 0 has no height";
}

TEST_F(PlotTest, AmplitudeTopsAreClippedAtTheViewsTop) {
    struct {
        double amplitude;
        int top;
    } cases[] = {
        {181.0, 369},          // less than a pixel
        {182.0 * 359, 11},     // one pixel short of the top
        {182.0 * 360, 10},     // the view's full height
        {182.0 * 360 + 1, 10}, // just above it
        {1e12, 10},
    };
    for (const auto& c : cases) {
        SetUp();
        spectrum_re[93] = c.amplitude;
        fftscope::drawFFT();
        EXPECT_EQ(top_of(bin_x(93), light_green), c.top) << "amplitude " << c.amplitude;
        EXPECT_NE(framebuffer[view_top - 1][bin_x(93)], light_green) << "nothing above the view";
    }
}

TEST_F(PlotTest, LineModeStartsAtTheZeroLinesLeftEnd) {
    fftscope::bars = 0;
    spectrum_re[1] = 182.0 * 200;
    fftscope::drawFFT();
    const int x1 = bin_x(1);
    EXPECT_EQ(framebuffer[zero_y][view_left], light_green);
    EXPECT_EQ(framebuffer[zero_y - 200][x1], light_green);
    // The first segment rises without a gap from (wdstart, zeroline) to bin 1's point.
    for (int y = zero_y - 200; y <= zero_y; ++y) {
        bool found = false;
        for (int x = view_left; x <= x1; ++x) found = found || framebuffer[y][x] == light_green;
        EXPECT_TRUE(found) << "no trace in row " << y;
    }
}

TEST_F(PlotTest, GridLabelsNameTheirLines) {
    struct {
        uint32_t start, end, step;
        std::vector<uint32_t> labels;
    } cases[] = {
        {0, 3199, 400, {0, 400, 800, 1200, 1600, 2000, 2400, 2800}},
        {1000, 3999, 400, {1000, 1400, 1800, 2200, 2600, 3000, 3400}},
        {500, 549, 25, {500, 525}},
    };
    for (const auto& c : cases) {
        SetUp();
        fftscope::freqstart = c.start;
        fftscope::freqend = c.end;
        fftscope::freqstep = c.step;
        fftscope::drawFFT();
        const double px_per_hz = (view_right - view_left) / static_cast<double>(c.end - c.start);
        for (uint32_t hz : c.labels) {
            const int x = static_cast<int>((hz - c.start) * px_per_hz) + view_left;
            const std::string label = std::to_string(hz);
            EXPECT_EQ(text_at(x + 2, zero_y + 5, static_cast<int>(label.size()) + 1), label + " ")
                << "label " << hz << " at x " << x + 2;
            // A labelled line reaches below the zero line; the one half-way on does not.
            const int half =
                static_cast<int>((hz - c.start + c.step / 2.0) * px_per_hz) + view_left;
            int below_labelled = 0, below_half = 0;
            for (int y = zero_y + 1; y <= zero_y + 15; ++y) {
                below_labelled += framebuffer[y][x] == dark_grey;
                below_half += framebuffer[y][half] == dark_grey;
            }
            EXPECT_GT(below_labelled, 0) << "line of " << hz;
            EXPECT_EQ(below_half, 0) << "line half-way after " << hz;
        }
    }
}

// The last labelled line within 30 pixels of the right edge goes without its label.
TEST_F(PlotTest, NoLabelCloseToTheRightEdge) {
    fftscope::freqend = 3049; // 2800 Hz lies at x 579, 3000 Hz at 620
    fftscope::drawFFT();
    EXPECT_EQ(text_at(581, zero_y + 5, 4), "2800");
    EXPECT_EQ(text_at(622, zero_y + 5, 1), " ");
}

TEST_F(PlotTest, CursorReadoutShowsTheFrequencyUnderThePointer) {
    fftscope::freqstep = 3200; // keeps grid lines out of the readout
    struct {
        int x;
        int readout_x;
        const char* text;
    } cases[] = {
        {200, 205, "  980"}, // (200 - 10) x 3199 / 620 = 980.3
        {14, 19, "   21"},   // 20.64 rounds up
        {580, 585, " 2941"},
        {581, 531, " 2946"}, // within 50 pixels of the right edge: the readout moves left
    };
    for (const auto& c : cases) {
        SetUp();
        fftscope::freqstep = 3200;
        use_mouse_at(c.x, 100);
        fftscope::drawFFT();
        EXPECT_EQ(text_at(c.readout_x, view_top + 10, 5), c.text) << "pointer at x " << c.x;
        EXPECT_EQ(framebuffer[200][c.x], light_blue) << "cursor line at x " << c.x;
        fftscope::msm_getpos();
        EXPECT_EQ(fftscope::msm_ypos, zero_y + 10) << "the pointer is held below the zero line";
        EXPECT_EQ(fftscope::mshow, 0) << "the pointer stays hidden in the spectrum zone";
    }
}

// On the log axis from 20 Hz to 11049 Hz the readout is the frequency the axis puts at the
// pointer; a grid line through a cell leaves that one unread.
TEST_F(PlotTest, CursorReadsTheFrequencyOnTheLogAxis) {
    for (int x : {30, 200, 450, 581}) {
        SetUp();
        fftscope::logaxis = 1;
        fftscope::dLen = 8192;
        fftscope::freqend = 11049;
        use_mouse_at(x, 100);
        fftscope::drawFFT();
        const double hz = 20 * std::pow(11049.0 / 20, (x - view_left) / 620.0);
        char want[24];
        std::snprintf(want, sizeof want, "%5ld", std::lround(hz));
        const int readout_x = x <= view_right - 50 ? x + 5 : x - 50;
        const std::string read = text_at(readout_x, view_top + 10, 5);
        int readable = 0;
        for (int i = 0; i < 5; ++i)
            if (read[i] != '?') {
                EXPECT_EQ(read[i], want[i]) << "pointer at x " << x << ": " << read;
                readable += want[i] != ' ';
            }
        EXPECT_GE(readable, 2) << "pointer at x " << x << ": " << read;
    }
}

TEST_F(PlotTest, MovedCursorErasesItsOldLineAndReadout) {
    fftscope::freqstep = 3200;
    use_mouse_at(200, 100);
    fftscope::drawFFT();
    mouse_host_motion(400, 100);
    fftscope::drawFFT();
    EXPECT_EQ(text_at(205, view_top + 10, 5), "     ");
    EXPECT_EQ(framebuffer[200][200], black);
    EXPECT_EQ(text_at(405, view_top + 10, 5), " 2012"); // 390 x 3199 / 620 = 2012.3
}

TEST_F(PlotTest, PointerBelowTheZoneIsShownAndDrawsNoCursor) {
    use_mouse_at(200, zero_y + 30);
    fftscope::drawFFT();
    EXPECT_EQ(fftscope::mshow, 1);
    fftscope::drawFFT();
    EXPECT_EQ(fftscope::mshow, 1) << "shown once, not once per pass";
    for (int y = view_top; y < zero_y; ++y) ASSERT_NE(framebuffer[y][200], light_blue);
    mouse_host_motion(200, 100);
    fftscope::drawFFT();
    EXPECT_EQ(fftscope::mshow, 0) << "hidden again in the spectrum zone";
    EXPECT_EQ(framebuffer[200][200], light_blue);
}

TEST_F(PlotTest, WithoutAMouseNoCursorIsDrawn) {
    fftscope::drawFFT();
    for (int x = view_left; x <= view_right; ++x) ASSERT_NE(framebuffer[200][x], light_blue);
}

TEST_F(PlotTest, NextPassOverdrawsTheOldTraceAndMarkers) {
    fftscope::stats = 1;
    fftscope::peak[0] = fftscope::peak[1] = fftscope::peak[2] = fftscope::peak[3] = 93;
    fftscope::mean[0] = 182.0 * 50;
    spectrum_re[93] = 182.0 * 100;
    fftscope::drawFFT();
    ASSERT_EQ(top_of(bin_x(93), light_green), zero_y - 100);
    ASSERT_EQ(framebuffer[zero_y - 50][50], green);

    spectrum_re[93] = 0;
    spectrum_re[50] = 182.0 * 40;
    fftscope::peak[0] = 50;
    fftscope::mean[0] = 182.0 * 70;
    fftscope::drawFFT();
    EXPECT_EQ(top_of(bin_x(93), light_green), zero_y - 1) << "only the new, empty bar is left";
    EXPECT_EQ(top_of(bin_x(50), light_green), zero_y - 40);
    EXPECT_EQ(framebuffer[zero_y - 50][50], black) << "old marker erased";
    EXPECT_EQ(framebuffer[zero_y - 70][50], green);
}

// With the statistics on, each band's peak bar stands out and its mean is marked across
// the band, held to the view.
TEST_F(PlotTest, StatisticsColourPeaksAndMarkBandMeans) {
    fftscope::stats = 1;
    const double peaks[4] = {20, 30, 60, 120};
    for (int b = 0; b < 4; ++b) {
        fftscope::peak[b] = peaks[b];
        fftscope::mean[b] = 182.0 * (10 + 10 * b);
    }
    for (int k = 1; k <= 148; ++k) spectrum_re[k] = 182.0 * 150;
    fftscope::drawFFT();
    for (double k : peaks) EXPECT_EQ(framebuffer[zero_y - 120][bin_x(k)], light_green) << k;
    EXPECT_EQ(framebuffer[zero_y - 120][bin_x(31)], dark_grey);
    EXPECT_EQ(framebuffer[zero_y - 120][bin_x(21)], dark_grey);

    struct {
        int band, x1, x2;
    } markers[] = {
        {0, view_left, bin_x(500 * 1024 / 22050.0)},
        {3, bin_x(2000 * 1024 / 22050.0), view_right}, // 5000 Hz lies beyond the view
    };
    for (const auto& m : markers) {
        const int y = zero_y - (10 + 10 * m.band);
        EXPECT_EQ(framebuffer[y][m.x1], green) << "band " << m.band;
        EXPECT_EQ(framebuffer[y][m.x2], green) << "band " << m.band;
        EXPECT_NE(framebuffer[y][m.x1 - 1], green) << "band " << m.band;
        EXPECT_NE(framebuffer[y][m.x2 + 1], green) << "band " << m.band;
    }
}

// In line mode a peak's segments on either side stand out.
// At 8192 points up to 11049 Hz some six bins share each column: every pixel of a column
// shows the last bar that reaches it, as bars drawn one after another would leave it. The
// peak bars are light green among dark grey ones; the next pass erases them all.
TEST_F(PlotTest, BarsSharingAColumnShowTheLastOverEachPixel) {
    fftscope::dLen = 8192;
    fftscope::freqend = 11049;
    fftscope::stats = 1;
    for (int b = 0; b < 4; ++b) fftscope::peak[b] = 1000 + 7 * b;
    for (int b = 0; b < 4; ++b) fftscope::mean[b] = 1e9; // the markers keep to the top row
    for (int k = 1; k <= 4200; ++k) spectrum_re[k] = 182.0 * ((k * 37) % 200 + (k % 3) * 40);
    fftscope::drawFFT();

    const double hzbin = 22050.0 / 8192, hzpix = 11049.0 / 620;
    uint8_t expected[screen_height][screen_width] = {};
    for (int k = 0; k < 4105; ++k) {
        const int x = static_cast<int>((k * hzbin) / hzpix + view_left);
        const double a = k == 0 ? 0.0 : spectrum_re[k];
        const int y = std::max(view_top, static_cast<int>((zero_y * 182.0 - a) / 182.0));
        bool peak_bin = false;
        for (double p : fftscope::peak) peak_bin = peak_bin || p == k;
        for (int row = std::min(y, zero_y - 1); row <= std::max(y, zero_y - 1); ++row)
            expected[row][x] = peak_bin ? light_green : dark_grey;
    }
    int compared = 0;
    for (int y = view_top + 1; y < zero_y; ++y)
        for (int x = view_left; x <= view_right; ++x)
            if (expected[y][x] != 0) {
                ASSERT_EQ(framebuffer[y][x], expected[y][x]) << "(" << x << ", " << y << ")";
                ++compared;
            }
    EXPECT_GT(compared, 20000);

    // Erased, the view is as a fresh pass over a clear view draws it.
    spectrum_re.fill(0.0);
    fftscope::drawFFT();
    std::vector<uint8_t> after(&framebuffer[0][0], &framebuffer[0][0] + sizeof framebuffer);
    fftscope::clear_view();
    fftscope::refresh = 1;
    fftscope::drawFFT();
    for (int y = view_top; y <= zero_y; ++y)
        for (int x = view_left; x <= view_right; ++x)
            ASSERT_EQ(after[y * screen_width + x], framebuffer[y][x])
                << "left from the last pass at (" << x << ", " << y << ")";
}

TEST_F(PlotTest, LineModeColoursBothSegmentsAtAPeak) {
    fftscope::stats = 1;
    fftscope::bars = 0;
    for (int b = 0; b < 4; ++b) fftscope::peak[b] = 30;
    for (int k = 1; k <= 148; ++k) spectrum_re[k] = 182.0 * 150;
    fftscope::drawFFT();
    struct {
        int from_bin;
        uint8_t colour;
    } segments[] = {{28, dark_grey}, {29, light_green}, {30, light_green}, {31, dark_grey}};
    for (const auto& s : segments)
        EXPECT_EQ(framebuffer[zero_y - 150][bin_x(s.from_bin) + 2], s.colour)
            << "segment from bin " << s.from_bin;
}

TEST_F(PlotTest, NoBinInTheRangeDrawsNoTrace) {
    fftscope::nSamplesPerSec = 44100;
    fftscope::dLen = 128;
    fftscope::freqstart = 1050; // bins 3.05 and 3.19 both round to 4
    fftscope::freqend = 1099;
    spectrum_re.fill(1e9);
    fftscope::drawFFT();
    for (int x = view_left; x <= view_right; ++x) ASSERT_EQ(top_of(x, light_green), -1) << x;
}

// A freqend kept from a higher rate lies past the spectrum: bins stop at element dLen.
TEST_F(PlotTest, BinsStopAtTheSpectrumsEnd) {
    fftscope::nSamplesPerSec = 8000;
    fftscope::dLen = 128;
    fftscope::freqend = 20000;
    std::vector<double> exact(fftscope::dLen + 1, 0.0); // no room past element dLen
    fftscope::real = exact.data();
    exact[128] = 182.0 * 100;
    fftscope::drawFFT();
    fftscope::drawFFT(); // the erase pass reads the remembered trace
    EXPECT_EQ(top_of(bin_x(128), light_green), zero_y - 100);
    for (int x = bin_x(128) + 1; x <= view_right; ++x) ASSERT_EQ(top_of(x, light_green), -1) << x;
}

TEST_F(PlotTest, BinsStopAtTheRememberedTracesEnd) {
    fftscope::nSamplesPerSec = 8000;
    fftscope::dLen = 8192;
    fftscope::freqend = 20000;
    spectrum_re[8190] = 182.0 * 100; // the last of 8191 bins drawn
    fftscope::drawFFT();
    fftscope::drawFFT();
    EXPECT_EQ(top_of(bin_x(8190), light_green), zero_y - 100);
}

TEST_F(PlotTest, KeyEndsThePauseWithoutReachingTheDispatch) {
    kbd_push(0x1f73);
    fftscope::pause = 1;
    fftscope::drawFFT();
    EXPECT_EQ(fftscope::pause, 0);
    EXPECT_EQ(bioskey(1), 0) << "the key was taken";
}

TEST_F(PlotTest, MouseButtonEndsThePause) {
    use_mouse_at(200, 100);
    mouse_host_buttons(1);
    fftscope::pause = 1;
    fftscope::drawFFT();
    EXPECT_EQ(fftscope::pause, 0);
}

// Bars are written only where they changed or were drawn over since: pass after pass, with
// the pointer moving over them, under each view, the screen is the one that bars written
// whole give.
TEST_F(PlotTest, BarsWrittenWhereTheyChangedGiveTheScreenOfBarsWrittenWhole) {
    const struct {
        const char* views;
        uint8_t stats, db, log, hold, average;
        uint32_t len, end_hz;
    } cases[] = {
        {"none", 0, 0, 0, 0, 0, 1024, 3199},
        {"statistics, 8192 to 11049 Hz", 1, 0, 0, 0, 0, 8192, 11049},
        {"dB", 0, 1, 0, 0, 0, 1024, 3199},
        {"dB, log, statistics", 1, 1, 1, 0, 0, 2048, 11049},
        {"dB, hold, average, statistics", 1, 1, 0, 1, fftscope::linear_average, 1024, 6049},
        {"log, hold", 0, 0, 1, 1, 0, 8192, 3199},
    };
    std::vector<uint8_t> block(8192);
    for (const auto& c : cases) {
        std::vector<std::vector<uint8_t>> screens[2];
        for (int whole = 0; whole < 2; ++whole) {
            SetUp();
            use_mouse_at(100, 100);
            fftscope::aligned = block.data();
            fftscope::stats = c.stats;
            fftscope::zeroline = c.stats ? 260 : 370;
            fftscope::build_view();
            fftscope::dbscale = c.db;
            fftscope::logaxis = c.log;
            fftscope::hold = c.hold;
            fftscope::average = c.average;
            fftscope::dLen = c.len;
            fftscope::freqend = c.end_hz;
            fftscope::ydiv /= 8;
            std::mt19937 gen(3);
            for (int pass = 0; pass < 12; ++pass) {
                const double hz = 300 + 150 * pass;
                for (uint32_t j = 0; j < c.len; ++j)
                    block[j] = static_cast<uint8_t>(std::clamp<double>(
                        std::lround(128 + 40 * std::sin(2 * std::numbers::pi * hz * j / 22050) +
                                    static_cast<int>(gen() % 21) - 10),
                        0, 255));
                mouse_host_motion(20 + 45 * pass, 100);
                fftscope::makeFFT();
                if (c.stats) fftscope::calc_stats();
                if (whole) fftscope::forget_bars();
                fftscope::drawFFT();
                screens[whole].emplace_back(&framebuffer[0][0],
                                            &framebuffer[0][0] + sizeof framebuffer);
            }
        }
        for (size_t pass = 0; pass < screens[0].size(); ++pass)
            for (int i = 0; i < screen_width * screen_height; ++i)
                ASSERT_EQ(screens[0][pass][i], screens[1][pass][i])
                    << c.views << ", pass " << pass << ", at (" << i % screen_width << ", "
                    << i / screen_width << ")";
    }
}

TEST_F(PlotTest, UpdateRateShowsPassesOfTheLastSecond) {
    fftscope::draw_screen();
    // Two second changes leave the count empty, whatever earlier passes counted.
    machine_sleep_until_us(2'000'000);
    fftscope::drawFFT();
    machine_sleep_until_us(3'000'000);
    fftscope::drawFFT();
    for (int pass = 0; pass < 7; ++pass) fftscope::drawFFT();
    machine_sleep_until_us(4'000'000);
    fftscope::drawFFT();
    EXPECT_EQ(text_at(460, 405, 21), "Update rate:    7/sec");
    machine_sleep_until_us(5'000'000);
    fftscope::drawFFT();
    EXPECT_EQ(text_at(460, 405, 21), "Update rate:    0/sec") << "the old text is erased";
}

// The running program, headless, on live input that hears a tone exactly on bin 93 of the
// start-up 1024-point blocks at 22050 Hz. Each block holds whole periods of the tone.
class PlotRunTest : public ::testing::Test {
  protected:
    static constexpr uint32_t rate = 22050, len = 1024, tone_bin = 93;
    static constexpr double tone_amplitude = 20;

    static int16_t tone_sample(uint32_t m) {
        const double bin_turn = std::numbers::pi * tone_bin / len;
        return static_cast<int16_t>(
            std::lround(tone_amplitude * std::cos(2 * bin_turn * m + bin_turn / 2)));
    }

    // The amplitude of element tone_bin of the spectrum of one block, straight from its
    // definition: twice the transform of the doubled block.
    static double tone_amplitude_at_bin() {
        std::complex<double> y = 0;
        for (uint32_t m = 0; m < len; ++m)
            y += static_cast<double>(tone_sample(m)) *
                 std::polar(1.0, -2 * std::numbers::pi * tone_bin * m / len);
        return std::abs(2.0 * (1.0 + std::polar(1.0, -std::numbers::pi * tone_bin / len)) * y);
    }

    // Runs the program on live input that hears the samples, with the script, and reads
    // back the screen it ended with.
    void run(const std::vector<uint8_t>& heard, const std::string& script) {
        const std::string wav = dir.path("heard.wav"), png = dir.path("shot.png");
        write_wav8(wav, rate, heard);
        const program_run ran = run_fftscope(
            dir, script, {},
            {{"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_IN", wav}, {"FFTSCOPE_SHOT", png}});
        ASSERT_EQ(ran.exit_status, 0) << ran.output;
        ASSERT_TRUE(png_shot_read(png.c_str(), shot));
    }

    static std::vector<uint8_t> bin_tone(uint32_t seconds) {
        std::vector<uint8_t> samples(rate * seconds);
        for (uint32_t m = 0; m < samples.size(); ++m)
            samples[m] = static_cast<uint8_t>(128 + tone_sample(m));
        return samples;
    }

    static int top_of(const screen_image& image, int x, uint8_t c) {
        for (int y = view_top; y <= zero_y; ++y)
            if (image[y][x] == c) return y;
        return -1;
    }
    static int top_of(int x, uint8_t c) { return top_of(shot, x, c); }

    static int bin_x(double k) {
        return static_cast<int>(k * static_cast<double>(rate) / len * 620 / 3199) + view_left;
    }

    scratch_dir dir;
    static inline screen_image shot;
};

TEST_F(PlotRunTest, ToneStandsTallestAtItsBinOverTheLabelledGrid) {
    run(bin_tone(3), "wait 1500\n");
    int tallest_x = -1, tallest_y = zero_y;
    for (int x = view_left; x <= view_right; ++x) {
        const int y = top_of(x, light_green);
        if (y >= 0 && y < tallest_y) tallest_x = x, tallest_y = y;
    }
    EXPECT_EQ(tallest_x, bin_x(tone_bin));
    EXPECT_EQ(tallest_y, static_cast<int>((zero_y * 182.0 - tone_amplitude_at_bin()) / 182.0));
    for (uint32_t hz = 0; hz <= 2800; hz += 400) {
        const int x = static_cast<int>(hz * 620 / 3199.0) + view_left;
        const std::string label = std::to_string(hz);
        EXPECT_EQ(screen_read_text(shot, x + 2, zero_y + 5, static_cast<int>(label.size())), label);
    }
}

TEST_F(PlotRunTest, CursorReadoutFollowsThePointer) {
    run(bin_tone(3), "wait 500\nmove 250 100\nwait 500\n");
    // 240 x 3199 / 620 = 1238.3; the grid line at x 281 crosses the readout's fourth cell.
    EXPECT_EQ(screen_read_text(shot, 255, view_top + 10, 3), " 12");
    EXPECT_EQ(screen_read_text(shot, 287, view_top + 10, 1), "8");
    EXPECT_EQ(shot[100][250], light_blue);
}

// Between bins, a tone's phase differs from block to block; its bar must not.
TEST_F(PlotRunTest, SteadyToneBetweenBinsKeepsItsBarHeight) {
    constexpr double hz = 1000, tone_bin_between = hz * len / rate; // 46.44
    std::vector<uint8_t> samples(rate * 3);
    for (uint32_t m = 0; m < samples.size(); ++m)
        samples[m] = static_cast<uint8_t>(
            std::lround(128 + 10 * std::sin(2 * std::numbers::pi * hz * m / rate)));
    std::string script = "wait 500\n";
    constexpr int blocks = 20;
    for (int b = 0; b < blocks; ++b)
        script += "wait 47\nshot " + dir.path("block" + std::to_string(b) + ".png") + "\n";
    run(samples, script);
    const int x = bin_x(std::round(tone_bin_between));
    int lowest = zero_y, highest = view_top;
    for (int b = 0; b < blocks; ++b) {
        screen_image image;
        ASSERT_TRUE(png_shot_read(dir.path("block" + std::to_string(b) + ".png").c_str(), image));
        const int y = top_of(image, x, light_green);
        ASSERT_GE(y, 0) << "block " << b;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    EXPECT_LE(highest - lowest, 1) << "bar top between rows " << lowest << " and " << highest;
    EXPECT_LT(lowest, zero_y - 30) << "the tone stands well above the floor";
}

} // namespace
