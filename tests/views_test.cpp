// The views through the running program, headless, on live input that hears a file made
// here: the dB scale's rows, the windows' scalloping, the log axis's columns, the averages'
// narrowing of noise, the peak hold and its resets, the options and keys that choose them,
// and the batch's band values under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "host/headless/screen_reader.h"
#include "host/png/png_shot.h"
#include "state/band_values.h"
#include "state/state.h"
#include "state/views.h"
#include "stats/band_stats.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

// Colour numbers as the screen holds them.
constexpr uint8_t black = 0, light_green = 10, yellow = 14;
constexpr int view_left = 10, view_right = 630, view_top = 10, zero_y = 370;
constexpr uint32_t rate = 22050;
constexpr double pi = std::numbers::pi;

std::string repeated(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line + "\nwait 60\n";
    return out;
}
// From the start-up 1024 samples to 8192; from the start-up end of 3199 Hz to 11049 Hz (at
// a key a pass, some 10 s).
const std::string longest_blocks = repeated("key home", 3);
const std::string widest_span = repeated("key right", 157);

// A tone of amplitude a at hz, quantised to 8 bits with its error shaped by (1 - 1/z)^2
// and dithered: the error goes to high frequencies, so that a tone well below one step of
// the samples still stands at its level at low frequencies.
std::vector<uint8_t> shaped_tone(double hz, double a, uint32_t samples) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> dither(-0.5, 0.5);
    std::vector<uint8_t> out(samples);
    double e1 = 0, e2 = 0;
    for (uint32_t m = 0; m < samples; ++m) {
        const double v = a * std::cos(2 * pi * hz * m / rate + 0.3) - (2 * e1 - e2);
        const double q = std::clamp(std::round(v + dither(gen) + dither(gen)), -128.0, 127.0);
        e2 = e1;
        e1 = q - v;
        out[m] = static_cast<uint8_t>(128 + q);
    }
    return out;
}

// A sum of tones {hz, amplitude}, rounded to 8 bits.
std::vector<uint8_t> tones(const std::vector<std::pair<double, double>>& parts, uint32_t samples) {
    std::vector<uint8_t> out(samples);
    for (uint32_t m = 0; m < samples; ++m) {
        double v = 0;
        for (const auto& [hz, a] : parts) v += a * std::cos(2 * pi * hz * m / rate);
        out[m] = static_cast<uint8_t>(std::clamp(std::lround(128 + v), 0L, 255L));
    }
    return out;
}

class ViewsRun : public ::testing::Test {
  protected:
    // Runs the program with args on live input that hears the samples, with the script;
    // the screen it ended with is in shot, what it printed returned.
    program_run run(const std::vector<uint8_t>& heard, const std::string& script,
                    const std::vector<std::string>& args) {
        const std::string wav = dir.path("heard.wav"), png = dir.path("shot.png");
        write_wav8(wav, rate, heard);
        const program_run ran = run_fftscope(
            dir, script, args,
            {{"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_IN", wav}, {"FFTSCOPE_SHOT", png}});
        EXPECT_EQ(ran.exit_status, 0) << ran.output;
        EXPECT_TRUE(png_shot_read(png.c_str(), shot));
        return ran;
    }

    // The highest row of colour c in column x of the view, or -1.
    static int top_of(int x, uint8_t c) {
        for (int y = view_top; y <= zero_y; ++y)
            if (shot[y][x] == c) return y;
        return -1;
    }

    // Where the linear axis puts bin k, from Hz per pixel.
    static int linear_x(double k, uint32_t len, double end_hz) {
        return static_cast<int>(k * rate / len * (view_right - view_left) / end_hz) + view_left;
    }

    static double number_at(int x, int y, int count) {
        const std::string text = screen_read_text(shot, x, y, count);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        return end == text.c_str() ? NAN : value;
    }

    scratch_dir dir;
    static inline screen_image shot;
};

// A tone on bin 80 of 8192 at 0, -20 and -60 dBFS: over 90 dB from the top (0 dBFS) to the
// zero line, its bar's top stands at the row its level gives, and the cursor on its column
// reads the level.
TEST_F(ViewsRun, DbScaleStandsEachLevelAtItsRow) {
    constexpr double tone_hz = 80.0 * rate / 8192;
    const int x = linear_x(80, 8192, 3199);
    for (double db : {0.0, -20.0, -60.0}) {
        const double a = std::min(127.0, 128 * std::pow(10.0, db / 20));
        const double level = 20 * std::log10(a / 128);
        run(shaped_tone(tone_hz, a, rate * 6),
            longest_blocks + "wait 2500\nmove " + std::to_string(x) + " 100\nwait 800\n", {"--db"});
        const int row = view_top + static_cast<int>(-level / 90 * (zero_y - view_top));
        EXPECT_NEAR(top_of(x, light_green), row, 1) << db << " dBFS";
        EXPECT_NEAR(number_at(x + 5, view_top + 20, 6), level, 0.15) << db << " dBFS";
    }
}

// A tone half-way between bins 93 and 94 of 1024, at -6.02 dBFS: the band table's maximum
// (in dB) reads its level less the window's scalloping loss.
TEST_F(ViewsRun, WindowsReadAToneBetweenBinsToTheirScallopingLoss) {
    const struct {
        const char* window;
        double loss_db;
    } cases[] = {
        {"rectangular", 3.92},     {"hann", 1.42},    {"hamming", 1.78},
        {"blackman-harris", 0.83}, {"flat-top", 0.0},
    };
    const std::vector<uint8_t> heard = tones({{93.5 * rate / 1024, 64}}, rate * 3);
    for (const auto& c : cases) {
        run(heard, "key s\nwait 1500\n", {"--db", "--window", c.window});
        const double level = 20 * std::log10(64.0 / 128);
        EXPECT_NEAR(number_at(350, 374, 10), level - c.loss_db, 0.1) << c.window;
    }
}

// Tones at 100 Hz, 1 kHz and 10 kHz on the log axis from 20 Hz to 11049 Hz, 8192 samples a
// block: each tallest where the axis puts it, and every column from 20 Hz on has its bar.
TEST_F(ViewsRun, LogAxisPutsTonesAtTheirColumnsWithoutGaps) {
    run(tones({{100, 40}, {1000, 40}, {10000, 40}}, rate * 16),
        widest_span + longest_blocks + "wait 2000\n", {"--log", "--db"});
    const auto column = [](double hz) {
        return view_left + std::log2(hz / 20) / std::log2(11049.0 / 20) * (view_right - view_left);
    };
    // Where a bin is wider than a column, the columns beside it show it too: the tallest bar
    // is a few columns wide there.
    for (double hz : {100.0, 1000.0, 10000.0}) {
        const int expected = static_cast<int>(column(hz));
        int first = -1, last = -1, tallest_y = zero_y;
        for (int x = expected - 15; x <= expected + 15; ++x) {
            const int y = top_of(x, light_green);
            if (y >= 0 && y < tallest_y) first = last = x, tallest_y = y;
            if (y == tallest_y) last = x;
        }
        EXPECT_GE(expected, first - 1) << hz << " Hz";
        EXPECT_LE(expected, last + 1) << hz << " Hz";
        EXPECT_LE(last - first, 3) << hz << " Hz";
    }
    for (int x = view_left; x < static_cast<int>(column(100)); ++x)
        ASSERT_EQ(shot[zero_y - 1][x], light_green) << "no bar in column " << x;
}

// White noise, 1024 samples a block up to 11049 Hz (every bin in a column of its own): the
// spread of the bins' bar heights, against their mean, narrows by the factor the average
// gives: the square root of the power of 16 blocks about 4.2 times, of the exponential
// average over 16 about 5.8 times.
TEST_F(ViewsRun, AveragesNarrowTheSpreadOfNoise) {
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0, 30);
    std::vector<uint8_t> heard(rate * 16);
    for (uint8_t& s : heard)
        s = static_cast<uint8_t>(std::clamp(std::lround(128 + noise(gen)), 0L, 255L));
    const std::string script = widest_span + repeated("key up", 2) + "wait 4000\n";
    // Each bar against the weight 4 cos(pi k / 2N) of its bin.
    const auto relative_spread = [&](const std::vector<std::string>& args) {
        run(heard, script, args);
        std::vector<double> heights;
        for (int k = 1; k < 512; ++k) {
            const int y = top_of(linear_x(k, 1024, 11049), light_green);
            heights.push_back((zero_y - y) / std::cos(pi * k / 2048));
        }
        double mean = 0, square = 0;
        for (double h : heights) mean += h / heights.size();
        for (double h : heights) square += (h - mean) * (h - mean) / heights.size();
        return std::sqrt(square) / mean;
    };
    const double plain = relative_spread({});
    const struct {
        const char* average;
        double low, high;
    } cases[] = {{"16", 3.6, 4.8}, {"exp:16", 5.0, 6.8}};
    for (const auto& c : cases) {
        const double ratio = plain / relative_spread({"--average", c.average});
        EXPECT_GT(ratio, c.low) << c.average;
        EXPECT_LT(ratio, c.high) << c.average;
    }
}

// A 50 ms burst of a tone on bin 93: the held line stands over it after the burst, while
// its bar has fallen; pressing H again, or a change of the block length, the window or the
// rate, drops it.
TEST_F(ViewsRun, PeakHoldKeepsABurstUntilReset) {
    std::vector<uint8_t> heard(rate * 4, 128);
    const std::vector<uint8_t> burst = tones({{93.0 * rate / 1024, 60}}, rate / 20);
    std::copy(burst.begin(), burst.end(), heard.begin() + rate);
    const int x = linear_x(93, 1024, 3199);
    const struct {
        const char* reset;
        bool kept;
    } cases[] = {
        {"", true}, {"key h", false}, {"key end", false}, {"key w", false}, {"key pgdn", false}};
    for (const auto& c : cases) {
        run(heard, std::string("wait 2000\n") + c.reset + "\nwait 600\n", {"--hold"});
        if (c.kept) {
            EXPECT_GT(top_of(x, light_green), zero_y - 3) << "the burst has gone";
            EXPECT_LT(top_of(x, yellow), zero_y - 50) << "the held maximum stands over it";
            continue;
        }
        for (int column = view_left; column <= view_right; ++column) {
            const int held = top_of(column, yellow);
            ASSERT_TRUE(held == -1 || held >= zero_y - 2)
                << c.reset << ": held at (" << column << ", " << held << ")";
        }
    }
}

// The keys and the options choose the views: the corner names them, the panel's amplitude
// field shows the dB range, which the amplitude keys step.
TEST_F(ViewsRun, KeysAndOptionsChooseTheViews) {
    const std::vector<uint8_t> heard(rate * 2, 128);
    const struct {
        std::vector<std::string> args;
        const char* script;
        std::string corner, amplitude;
    } cases[] = {
        {{}, "key d\n", "dB", "Amplitude:  90 dB"},
        {{}, "key d\nwait 60\nkey up\n", "dB", "Amplitude:  60 dB"},
        {{"--db"}, "key down\nwait 60\nkey down\n", "dB", "Amplitude: 120 dB"},
        {{"--db"}, "key d\n", "", "Amplitude:  1.000"},
        {{}, "key l\n", "log", "Amplitude:  1.000"},
        {{}, "key w\nwait 60\nkey w\n", "hamming", "Amplitude:  1.000"},
        {{}, "key a\n", "exp16", "Amplitude:  1.000"},
        {{"--average", "8"}, "key a\n", "", "Amplitude:  1.000"},
        {{}, "key h\n", "hold", "Amplitude:  1.000"},
        {{"--db", "--log", "--window", "hann", "--average", "16", "--hold"},
         "",
         "dB log hann avg16 hold",
         "Amplitude:  90 dB"},
        {{"--window", "flat-top", "--average", "exp:8"}, "", "flat-top exp8", "Amplitude:  1.000"},
        {{"--window", "blackman-harris"}, "key w\n", "flat-top", "Amplitude:  1.000"},
    };
    for (const auto& c : cases) {
        std::string args;
        for (const std::string& a : c.args) args += a + " ";
        run(heard, std::string(c.script) + "wait 300\n", c.args);
        // A grid line through a space between the names leaves that cell unreadable.
        const std::string corner = c.corner.empty() ? "    " : c.corner;
        std::string read = screen_read_text(shot, view_left + 4, view_top + 2, int(corner.size()));
        for (size_t i = 0; i < read.size(); ++i)
            if (corner[i] == ' ' && read[i] == '?') read[i] = ' ';
        EXPECT_EQ(read, corner) << args << c.script;
        EXPECT_EQ(screen_read_text(shot, 460, 425, 17), c.amplitude) << args << c.script;
    }
}

TEST_F(ViewsRun, BadViewOptionsAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--window", "kaiser"}, "--window takes rectangular, hann, hamming"},
        {{"--window"}, "--window needs a value"},
        {{"--average", "1"}, "--average takes N or exp:N, N from 2 to 64 blocks, not '1'"},
        {{"--average", "exp:65"}, "not 'exp:65'"},
        {{"--average", "lin:4"}, "not 'lin:4'"},
    };
    for (const auto& c : cases) {
        const program_run ran = run_fftscope(dir, "", c.args);
        EXPECT_EQ(ran.exit_status, 2) << c.says;
        EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
    }
}

// The batch's band values are those of the blocks under the views asked for: the window,
// the average and the dB scale's full scale, block by block as the program computes them.
TEST_F(ViewsRun, BatchBandValuesFollowTheViews) {
    constexpr uint32_t block = 1024, blocks = 10;
    const std::vector<uint8_t> samples = tones({{310, 30}, {760, 20}, {1500, 10}}, block * blocks);
    const std::string wav = dir.path("tones.wav"), csv = dir.path("rows.csv");
    ASSERT_TRUE(write_wav8(wav, rate, samples));
    const program_run ran = run_fftscope(
        dir, "", {"--batch", wav, "--csv", csv, "--window", "hann", "--average", "4", "--db"});
    ASSERT_EQ(ran.exit_status, 0) << ran.output;

    // The same blocks in this process, one after another through the views.
    reset_machine();
    fftscope::sbmalloc();
    static std::vector<double> re(fftscope::spectrum_elements), im(fftscope::spectrum_elements);
    fftscope::real = re.data();
    fftscope::imag = im.data();
    fftscope::stats = 1;
    fftscope::window_kind = fftscope::hann_window;
    fftscope::average = fftscope::linear_average;
    fftscope::avgblocks = 4;
    fftscope::dbscale = 1;

    // Each row says under which views it was made.
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("view,time_s,", 0), 0u) << line;
    const std::string view = "\"dB hann avg4\",";
    for (uint32_t row = 0; row < blocks; ++row) {
        ASSERT_TRUE(std::getline(in, line)) << "row " << row;
        ASSERT_EQ(line.rfind(view, 0), 0u) << line;
        std::vector<double> cells;
        std::stringstream split(line.substr(view.size()));
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(std::stod(cell));
        std::copy_n(samples.begin() + row * block, block, fftscope::aligned);
        fftscope::makeFFT();
        fftscope::calc_stats();
        for (int b = 0; b < fftscope::band_count; ++b) {
            ASSERT_EQ(cells[1 + 7 * b + 2], fftscope::mean[b]) << "row " << row << " band " << b;
            ASSERT_EQ(cells[1 + 7 * b + 4], fftscope::max[b]) << "row " << row << " band " << b;
        }
    }
    // The 310 Hz tone at full scale, less at most the window's scalloping.
    EXPECT_GT(fftscope::max[0], 30.0 / 128 * 0.84);
    EXPECT_LT(fftscope::max[0], 30.0 / 128 * 1.001);
    reset_machine();
}

} // namespace
