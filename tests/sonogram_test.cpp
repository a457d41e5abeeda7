// Spectrograms: the colour maps, and through the running program a file of a tone sweep, a
// chord and a click, as the batch's picture and as the waterfall after the file played:
// each where its frequencies and times put it, the colour bar's labels read back, and
// silence the darkest colour; the options of the picture and the table of every bin, and
// their refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "display/colour_map.h"
#include "display/sonogram_picture.h"
#include "host/headless/screen_reader.h"
#include "host/png/png_shot.h"
#include "platform/font8x8.h"
#include "support/run_program.h"
#include "support/sparse_wav.h"
#include "support/wav_files.h"

namespace {

namespace fs = std::filesystem;
using fftscope::brightness;
using fftscope::cubehelix;
using fftscope::rgb_colour;

TEST(SpectrogramColours, BrightnessRisesSteadilyWithTheLevel) {
    // The picture's 256 levels: each brighter than the one below, by the step its formula
    // gives within the rounding of its channels.
    for (int i = 0; i <= 255; ++i) {
        EXPECT_NEAR(brightness(cubehelix(i / 255.0)), i, 0.5) << "level " << i;
        if (i > 0) {
            EXPECT_GT(brightness(cubehelix(i / 255.0)), brightness(cubehelix((i - 1) / 255.0)))
                << "level " << i;
        }
    }
    EXPECT_EQ(brightness(cubehelix(-1.0)), 0.0);
    EXPECT_EQ(brightness(cubehelix(NAN)), 0.0);
    EXPECT_EQ(brightness(cubehelix(2.0)), 255.0);
    // The screen's ramp: its colours in order of brightness, and a 4 x 4 cell of its dither
    // brighter at every step of the level.
    const auto palette_brightness = [](uint8_t colour) {
        const uint32_t rgb = palette_rgb[colour];
        return brightness({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb)});
    };
    EXPECT_EQ(fftscope::palette_ramp[0], 0);
    EXPECT_EQ(fftscope::palette_ramp[fftscope::ramp_steps - 1], 15);
    for (int s = 1; s < fftscope::ramp_steps; ++s)
        EXPECT_GT(palette_brightness(fftscope::palette_ramp[s]),
                  palette_brightness(fftscope::palette_ramp[s - 1]));
    double cell_before = -1;
    for (int level = 0; level <= 80; ++level) {
        double cell = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                cell += palette_brightness(fftscope::ramp_colour(level / 80.0, x, y));
        EXPECT_GT(cell, cell_before) << "level " << level << " of 80";
        cell_before = cell;
    }
}

constexpr uint32_t rate = 22050;
constexpr double pi = std::numbers::pi;
constexpr double hzbin = rate / 1024.0; // of 1024-sample blocks
constexpr double total_s = 9.0;

// The sweep rises from 300 Hz at 0.5 s to 2800 Hz at 4.5 s.
double sweep_hz(double t) {
    return 300.0 + 625.0 * (t - 0.5);
}
double sweep_s(double hz) {
    return 0.5 + (hz - 300.0) / 625.0;
}
// The chord's tones stand on bins 28, 56 and 93 of 1024 from 5 s to 6.5 s; the click is one
// sample at 7.5 s.
const double chord_hz[] = {28 * hzbin, 56 * hzbin, 93 * hzbin};
constexpr double chord_s = 5.75, click_s = 7.5;

// 8-bit mono: the sweep at amplitude 100, the chord's tones at 40 each (-10.1 dBFS), faded in
// and out over 5 ms, silence between them.
std::vector<uint8_t> sweep_chord_click() {
    const auto n = static_cast<uint32_t>(total_s * rate);
    std::vector<double> v(n, 0.0);
    const auto fade = [](double t, double from, double to) {
        return std::clamp(std::min(t - from, to - t) / 0.005, 0.0, 1.0);
    };
    double phase = 0;
    for (uint32_t m = 0; m < n; ++m) {
        const double t = static_cast<double>(m) / rate;
        if (t >= 0.5 && t < 4.5) {
            phase += 2 * pi * sweep_hz(t) / rate;
            v[m] += 100 * fade(t, 0.5, 4.5) * std::sin(phase);
        }
        if (t >= 5.0 && t < 6.5)
            for (const double hz : chord_hz)
                v[m] += 40 * fade(t, 5.0, 6.5) * std::sin(2 * pi * hz * t);
    }
    std::vector<uint8_t> out(n);
    for (uint32_t m = 0; m < n; ++m)
        out[m] = static_cast<uint8_t>(std::clamp(std::lround(128 + v[m]), 0L, 255L));
    out[static_cast<size_t>(click_s * rate)] = 255;
    return out;
}

struct rgb_image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    rgb_colour at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

rgb_image read_rgb(const std::string& path) {
    rgb_image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return {};
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

// The picture's text in the built-in font, read back cell by cell from its colour.
std::string picture_text(const rgb_image& image, int x, int y, int count) {
    constexpr rgb_colour ink = {224, 224, 224};
    std::string text;
    for (int i = 0; i < count; ++i, x += 8) {
        uint8_t rows[8] = {};
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                const rgb_colour c = image.at(x + b, y + r);
                if (c.r == ink.r && c.g == ink.g && c.b == ink.b) rows[r] |= 0x80 >> b;
            }
        char found = '?';
        if (std::all_of(std::begin(rows), std::end(rows), [](uint8_t r) { return r == 0; }))
            found = ' ';
        for (int code = '!'; code <= '~'; ++code)
            if (std::equal(std::begin(rows), std::end(rows), font8x8[code])) found = char(code);
        text += found;
    }
    return text;
}

// The level in dB of a plot pixel over a range: its step of the map from the bottom.
double level_of(rgb_colour c, double range_db) {
    static const std::vector<rgb_colour> map = [] {
        std::vector<rgb_colour> steps;
        for (int i = 0; i < 256; ++i) steps.push_back(cubehelix(i / 255.0));
        return steps;
    }();
    int best = 0, best_distance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const rgb_colour m = map[static_cast<size_t>(i)];
        const int d =
            (m.r - c.r) * (m.r - c.r) + (m.g - c.g) * (m.g - c.g) + (m.b - c.b) * (m.b - c.b);
        if (d < best_distance) best = i, best_distance = d;
    }
    return best / 255.0 * range_db - range_db;
}

bool black(rgb_colour c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

class SpectrogramRun : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(write_wav8(wav, rate, sweep_chord_click())); }

    program_run batch(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"--batch", wav};
        args.insert(args.end(), options.begin(), options.end());
        return run_fftscope(dir, "", args);
    }

    scratch_dir dir;
    const std::string wav = dir.path("t.wav");
};

// A plot of 450 x 300: 20 ms a column, 36.75 Hz a row, over 60 dB; blocks of 1024 under
// the Hann window, a quarter of a block apart.
TEST_F(SpectrogramRun, ThePictureShowsTheSweepTheChordAndTheClick) {
    const std::string png = dir.path("s.png");
    const program_run run = batch({"--spectrogram", png, "--size", "450x300", "--block", "1024",
                                   "--window", "hann", "--overlap", "75", "--range", "60"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const rgb_image image = read_rgb(png);
    constexpr int w = 450, h = 300;
    constexpr double column_s = total_s / w, row_hz = rate / 2.0 / h;
    const int px = fftscope::picture_plot_x(), py = fftscope::picture_plot_y();
    ASSERT_EQ(image.width, px + w + 84);
    ASSERT_EQ(image.height, py + h + 28);
    const auto level = [&](int c, int r) { return level_of(image.at(px + c, py + r), 60); };
    const auto row_of = [&](double hz) { return h - 1 - static_cast<int>(hz / row_hz); };
    const auto row_middle_hz = [&](double r) { return (h - 1 - r + 0.5) * row_hz; };
    // Where several pixels are equally bright, their middle.
    const auto brightest = [](int count, const auto& level_at) {
        double most = -1e9, sum = 0;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const double l = level_at(i);
            if (l > most + 1e-9) most = l, sum = 0, n = 0;
            if (l > most - 1e-9) sum += i, ++n;
        }
        return sum / n;
    };
    // Across: each column's brightest row on the line, within a bin and a row's half, at a
    // time within a column of the column's own.
    for (int c = static_cast<int>(0.6 / column_s); c < static_cast<int>(4.4 / column_s); ++c) {
        const double hz = row_middle_hz(brightest(h, [&](int r) { return level(c, r); }));
        const double tolerance = hzbin + row_hz / 2;
        EXPECT_GE(hz, sweep_hz((c - 1) * column_s) - tolerance) << "column " << c;
        EXPECT_LE(hz, sweep_hz((c + 2) * column_s) + tolerance) << "column " << c;
    }
    // Up: each row's brightest column where the sweep passes the row's frequencies.
    for (int r = row_of(2700); r <= row_of(400); ++r) {
        const double c = brightest(w, [&](int col) { return level(col, r); });
        const double lo_hz = row_middle_hz(r + 0.5), hi_hz = row_middle_hz(r - 0.5);
        EXPECT_GE(c, sweep_s(lo_hz - hzbin) / column_s - 1) << "row " << r;
        EXPECT_LE(c, sweep_s(hi_hz + hzbin) / column_s + 1) << "row " << r;
    }
    // The chord: each tone at its level on its row, nothing between them above the range.
    const int chord_column = static_cast<int>(chord_s / column_s);
    for (const double hz : chord_hz) {
        double most = -100;
        for (int r = row_of(hz + hzbin); r <= row_of(hz - hzbin); ++r)
            most = std::max(most, level(chord_column, r));
        EXPECT_NEAR(most, 20 * std::log10(40.0 / 128), 1.0) << hz << " Hz";
    }
    for (const double hz : {900.0, 1600.0, 3000.0, 6000.0, 10000.0})
        EXPECT_TRUE(black(image.at(px + chord_column, py + row_of(hz)))) << hz << " Hz";
    // The click: its columns, and only those near it, hold it from top to bottom.
    const int click_column = static_cast<int>(click_s / column_s);
    std::vector<int> clicked;
    for (int c = static_cast<int>(7.2 / column_s); c < static_cast<int>(7.8 / column_s); ++c) {
        int lit = 0;
        for (int r = 0; r < h; ++r) lit += !black(image.at(px + c, py + r));
        if (lit > h * 9 / 10) clicked.push_back(c);
        if (lit > 0) {
            EXPECT_NEAR(c, click_column, 3) << "lit " << lit;
        }
    }
    EXPECT_NE(std::find(clicked.begin(), clicked.end(), click_column), clicked.end());
    // Silence is the darkest colour.
    for (const double t : {0.2, 8.5})
        for (int r = 0; r < h; ++r)
            ASSERT_TRUE(black(image.at(px + static_cast<int>(t / column_s), py + r))) << t << " s";
    // The colour bar's labels, every 10 dB from its top, and the header line.
    for (int db = 0; db <= 60; db += 10) {
        const std::string label = std::to_string(-db);
        const int y = py + static_cast<int>(std::lround(db / 60.0 * (h - 1))) - 4;
        EXPECT_EQ(picture_text(image, px + w + 35, y, static_cast<int>(label.size())), label);
    }
    const std::string header = "t.wav  22050 Hz 8bit mono  block 1024  hann window  overlap 75%";
    EXPECT_EQ(picture_text(image, 8, 8, static_cast<int>(header.size())), header);
}

// The same file played in the window with the waterfall on: a column a block of 1024, the
// newest at the view's right edge when the file has ended.
TEST_F(SpectrogramRun, TheWaterfallShowsThemAfterTheFilePlayed) {
    const std::string clean = dir.path("clean.png"), cursor = dir.path("cursor.png");
    constexpr int left = 10, right = 630, top = 10, zero = 370;
    constexpr double row_hz = 3199.0 / (zero - top), block_s = 1024.0 / rate;
    const int last_block = static_cast<int>(std::ceil(total_s * rate / 1024)) - 1;
    const auto x_of = [&](double t) {
        return right - (last_block - static_cast<int>(t / block_s));
    };
    const auto y_of = [&](double hz) { return zero - 1 - static_cast<int>(hz / row_hz); };
    const int chord_x = x_of(chord_s), tone_y = y_of(chord_hz[1]);
    const program_run run =
        run_fftscope(dir,
                     "click 160 453\nwait 9500\nshot " + clean + "\nmove " +
                         std::to_string(chord_x) + " " + std::to_string(tone_y) + "\nwait 200\n",
                     {"--spectrogram-view", "--window", "hann", "--range", "60", wav},
                     {{"FFTSCOPE_AUDIO", "null"}, {"FFTSCOPE_SHOT", cursor}});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    screen_image shot;
    ASSERT_TRUE(png_shot_read(clean.c_str(), shot));
    // How bright a pixel is: its colour's step on the ramp, -1 for a colour off it.
    const auto step = [&](int x, int y) {
        const uint8_t* const end = fftscope::palette_ramp + fftscope::ramp_steps;
        const uint8_t* const at = std::find(fftscope::palette_ramp, end, shot[y][x]);
        return at == end ? -1 : static_cast<int>(at - fftscope::palette_ramp);
    };
    // The sweep: in each column the middle row of its brightest pixels, a bin and a column
    // from the line at the block's middle.
    for (double t = 0.7; t < 4.3; t += block_s) {
        const int x = x_of(t);
        const double middle_s = (std::floor(t / block_s) + 0.5) * block_s;
        std::vector<int> rows;
        int most = 0;
        for (int y = top; y < zero; ++y) {
            if (step(x, y) > most) most = step(x, y), rows.clear();
            if (step(x, y) == most) rows.push_back(y);
        }
        ASSERT_FALSE(rows.empty());
        const double hz = (zero - 1 - rows[rows.size() / 2] + 0.5) * row_hz;
        EXPECT_NEAR(hz, sweep_hz(middle_s), hzbin + 625 * block_s + row_hz) << t << " s";
    }
    // The chord's tones bright on their rows, nothing between them; the click's column lit
    // from top to bottom, its neighbours' and the silence black.
    for (const double hz : chord_hz) {
        int most = 0;
        for (int y = y_of(hz + hzbin); y <= y_of(hz - hzbin); ++y)
            most = std::max(most, step(chord_x, y));
        EXPECT_GE(most, 4) << hz << " Hz";
    }
    for (const double hz : {900.0, 1600.0, 2500.0}) EXPECT_EQ(step(chord_x, y_of(hz)), 0) << hz;
    const int click_x = x_of(click_s);
    int lit = 0;
    for (int y = top; y < zero; ++y) lit += step(click_x, y) > 0;
    EXPECT_GT(lit, (zero - top) * 9 / 10);
    for (const int x : {click_x - 3, click_x + 3, x_of(0.2), x_of(8.5), (left + right) / 2})
        for (int y = top + 50; y < zero; ++y) ASSERT_EQ(step(x, y), 0) << x << ", " << y;
    // The key's labels, and the views named in the corner.
    EXPECT_EQ(screen_read_text(shot, 499, zero + 5, 4), " -60");
    EXPECT_EQ(screen_read_text(shot, 602, zero + 5, 3), "0dB");
    EXPECT_EQ(screen_read_text(shot, left + 4, top + 2, 14), "hann waterfall");
    // The cursor on the chord's middle tone reads its frequency, its block's time and its
    // level.
    ASSERT_TRUE(png_shot_read(cursor.c_str(), shot));
    const int tx = chord_x <= right - 74 ? chord_x + 6 : chord_x - 72;
    const double reads_hz = std::atof(screen_read_text(shot, tx, top + 12, 6).c_str());
    EXPECT_NEAR(reads_hz, chord_hz[1], row_hz);
    EXPECT_EQ(screen_read_text(shot, tx + 48, top + 12, 2), "Hz");
    char time[16];
    std::snprintf(time, sizeof time, "%7.2fs", std::floor(chord_s / block_s) * block_s);
    EXPECT_EQ(screen_read_text(shot, tx, top + 22, 8), time);
    EXPECT_NEAR(std::atof(screen_read_text(shot, tx, top + 32, 6).c_str()),
                20 * std::log10(40.0 / 128), 1.5);
}

} // namespace

namespace {

// A plot pixel's level in a picture of a plot of w x h over 60 dB.
struct plot_reader {
    rgb_image image;
    int w, h;
    bool lit(int c, int r) const {
        return !black(image.at(fftscope::picture_plot_x() + c, fftscope::picture_plot_y() + r));
    }
    // The column with the most pixels lit.
    int most_lit_column() const {
        int best = -1, best_lit = -1;
        for (int c = 0; c < w; ++c) {
            int n = 0;
            for (int r = 0; r < h; ++r) n += lit(c, r);
            if (n > best_lit) best = c, best_lit = n;
        }
        return best;
    }
};

// Each option's effect on the picture, and each bad value refused in one line with status
// 2 before anything is written; a file that cannot be read, and an output that cannot be
// written, end with status 1.
TEST_F(SpectrogramRun, OptionsShapeThePictureAndBadValuesAreRefused) {
    const std::string png = dir.path("p.png");
    const auto picture = [&](int w, int h) { return plot_reader{read_rgb(png), w, h}; };
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;
        std::function<void()> check;
    } cases[] = {
        {"--size",
         {"--size", "300x200"},
         0,
         "",
         [&] {
             const rgb_image image = read_rgb(png);
             EXPECT_EQ(image.width, fftscope::picture_plot_x() + 300 + 84);
             EXPECT_EQ(image.height, fftscope::picture_plot_y() + 200 + 28);
         }},
        // Blocks shorter than a column's 10 ms, so that the click's are few.
        {"--from and --to put the click in the middle",
         {"--from", "7", "--to", "0:08", "--size", "100x100", "--block", "256", "--overlap", "50"},
         0,
         "",
         [&] { EXPECT_NEAR(picture(100, 100).most_lit_column(), 50, 1); }},
        {"--to past the end stops there",
         {"--from", "6.5", "--to", "1:00", "--size", "100x100", "--block", "256", "--overlap",
          "50"},
         0,
         "",
         [&] { EXPECT_NEAR(picture(100, 100).most_lit_column(), 100 * 1.0 / 2.5, 1); }},
        {"--range",
         {"--range", "40", "--size", "100x100"},
         0,
         "",
         [&] {
             const int x = fftscope::picture_plot_x() + 100 + 35;
             EXPECT_EQ(picture_text(read_rgb(png), x, fftscope::picture_plot_y() + 99 - 4, 3),
                       "-40");
         }},
        {"--log puts the chord on its rows",
         {"--log", "--window", "hann", "--range", "60", "--from", "5.5", "--to", "6", "--size",
          "100x400"},
         0,
         "",
         [&] {
             const plot_reader p = picture(100, 400);
             const double lo = hzbin, octaves = std::log2(rate / 2.0 / lo);
             for (const double hz : chord_hz) {
                 const int row = 399 - static_cast<int>(std::log2(hz / lo) / octaves * 400);
                 EXPECT_TRUE(p.lit(50, row)) << hz << " Hz";
             }
             EXPECT_FALSE(p.lit(50, 399 - static_cast<int>(std::log2(900 / lo) / octaves * 400)));
         }},
        {"--overlap names itself in the header",
         {"--overlap", "50%"},
         0,
         "",
         [&] {
             const std::string header = picture_text(read_rgb(png), 8, 8, 80);
             EXPECT_NE(header.find("rectangular window  overlap 50% "), std::string::npos)
                 << header;
         }},
        {"--from not a time", {"--from", "x"}, 2, "--from takes a time in seconds", nullptr},
        {"--from below 0", {"--from", "-1"}, 2, "--from takes a time", nullptr},
        {"--to with 75 seconds", {"--to", "1:75"}, 2, "--to takes a time", nullptr},
        {"--to before --from", {"--from", "3", "--to", "2"}, 2, "--to must come after", nullptr},
        {"--from past the end", {"--from", "20"}, 2, "lies past the file's end at 9.00 s", nullptr},
        {"--to less than a sample after --from",
         {"--from", "1", "--to", "1.00001"},
         2,
         "hold no sample between them",
         nullptr},
        {"--size too small", {"--size", "10x10"}, 2, "--size takes WIDTHxHEIGHT", nullptr},
        {"--size without a height", {"--size", "1000"}, 2, "--size takes", nullptr},
        {"--size too wide", {"--size", "9000x600"}, 2, "--size takes", nullptr},
        {"--range too narrow", {"--range", "5"}, 2, "--range takes a whole number of dB", nullptr},
        {"--range too wide", {"--range", "300"}, 2, "--range takes", nullptr},
        {"--range not a number", {"--range", "ten"}, 2, "--range takes", nullptr},
        {"--overlap too much", {"--overlap", "96"}, 2, "--overlap takes a whole per cent", nullptr},
        {"--overlap below 0", {"--overlap", "-5"}, 2, "--overlap takes", nullptr},
        {"--overlap not whole", {"--overlap", "50.5"}, 2, "--overlap takes", nullptr},
    };
    for (const auto& c : cases) {
        fs::remove(png);
        std::vector<std::string> args = {"--spectrogram", png};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const program_run run = batch(args);
        EXPECT_EQ(run.exit_status, c.status) << c.name << ": " << run.output;
        if (c.status != 0) {
            EXPECT_EQ(run.output.rfind("fftscope: ", 0), 0u) << c.name << ": " << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << c.name;
            EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
            EXPECT_FALSE(fs::exists(png)) << c.name;
        }
        if (c.check && run.exit_status == 0) {
            SCOPED_TRACE(c.name);
            c.check();
        }
    }
    // Settings without the output they shape, files that cannot be read, outputs that
    // cannot be written.
    fs::create_directory(dir.path("folder"));
    const std::string text = dir.write("text.wav", "not a sound\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;
    } runs[] = {
        {"--size with the table alone",
         {"--batch", wav, "--spectrum", dir.path("s.csv"), "--size", "300x200"},
         2,
         "--size goes with --spectrogram"},
        {"--from with the band table",
         {"--batch", wav, "--csv", "-", "--from", "1"},
         2,
         "go with --spectrogram or --spectrum"},
        {"--any-size without the table",
         {"--batch", wav, "--spectrogram", png, "--any-size"},
         2,
         "--any-size goes with --spectrum"},
        {"a missing file",
         {"--batch", dir.path("none.wav"), "--spectrogram", png},
         1,
         "cannot open"},
        {"a folder", {"--batch", dir.path("folder"), "--spectrogram", png}, 1, "cannot open"},
        {"not a sound file", {"--batch", text, "--spectrogram", png}, 1, "Cannot play"},
        {"the picture on a full disk",
         {"--batch", wav, "--spectrogram", "/dev/full"},
         1,
         "cannot write"},
        {"the table on a full disk",
         {"--batch", wav, "--spectrum", "/dev/full"},
         1,
         "cannot write /dev/full"},
    };
    for (const auto& c : runs) {
        fs::remove(png);
        const program_run run = run_fftscope(dir, "", c.args);
        EXPECT_EQ(run.exit_status, c.status) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
        EXPECT_FALSE(fs::exists(png)) << c.name;
    }
    const std::vector<std::string> left = {"folder", "script.txt", "t.wav", "text.wav"};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path("")))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, left);
}

std::vector<std::vector<double>> read_table(const std::string& path, std::string& header) {
    std::ifstream in(path);
    std::getline(in, header);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            row.push_back(field == "-inf" ? -INFINITY : std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

// A row a block, a quarter of a block after the one before; the chord's bins at their
// level, in dB of full scale with --db and as the linear plot's magnitudes without; a
// table past its limit refused unless a range makes it small.
TEST_F(SpectrogramRun, TheSpectrumTableHoldsEveryBinOfEveryBlock) {
    const std::string csv = dir.path("s.csv");
    const double tone_db = 20 * std::log10(40.0 / 128);
    for (const bool db : {true, false}) {
        SCOPED_TRACE(db ? "dB" : "linear");
        std::vector<std::string> args = {"--spectrum", csv,  "--block", "1024", "--window", "hann",
                                         "--overlap",  "75", "--from",  "5",    "--to",     "6.5"};
        if (db) args.push_back("--db");
        const program_run run = batch(args);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        std::string header;
        const auto rows = read_table(csv, header);
        EXPECT_EQ(header.substr(0, 28), "time_s,0,21.533203125,43.066");
        EXPECT_EQ(std::count(header.begin(), header.end(), ','), 513);
        ASSERT_EQ(rows.size(), static_cast<size_t>(std::ceil(1.5 * rate / 256)));
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 514u) << "row " << i;
            EXPECT_DOUBLE_EQ(rows[i][0], (5.0 * rate + 256.0 * i) / rate) << "row " << i;
        }
        // A block inside the chord: bins 28, 56 and 93 stand out, bin 40 does not.
        const std::vector<double>& row = rows[rows.size() / 2];
        for (const int k : {28, 56, 93}) {
            // The linear plot's magnitude of an amplitude A at bin k of n: 2 A n cos(pi k / 2n).
            const double linear = 2 * 40 * 1024 * std::cos(pi * k / 2048);
            if (db)
                EXPECT_NEAR(row[1 + k], tone_db, 0.3) << "bin " << k;
            else
                EXPECT_NEAR(row[1 + k] / linear, 1.0, 0.03) << "bin " << k;
        }
        EXPECT_LT(db ? row[1 + 40] : 20 * std::log10(row[1 + 40] / (256.0 * 1024)), -60);
    }
    const std::string hour = dir.path("hour.wav");
    ASSERT_TRUE(write_sparse_wav(hour, 3600u * 44100 * 2));
    const program_run refused = run_fftscope(dir, "", {"--batch", hour, "--spectrum", csv});
    EXPECT_EQ(refused.exit_status, 2) << refused.output;
    EXPECT_NE(refused.output.find("a table holds without --any-size"), std::string::npos)
        << refused.output;
    const program_run ranged =
        run_fftscope(dir, "", {"--batch", hour, "--spectrum", csv, "--to", "2"});
    EXPECT_EQ(ranged.exit_status, 0) << ranged.output;
}

// A tone on a bin low in the band and one near half the rate, each at full scale and 20 dB
// below, read at its level in the table and in the picture under every window: the bins
// up to half the rate stand at full scale whatever their frequency.
TEST_F(SpectrogramRun, ToneLevelsReadTheSameUnderEveryWindowAcrossTheBand) {
    // Half a second each: bin 40 at full scale, bin 480 at full scale, then each at -20 dB.
    struct segment {
        int bin;
        double amplitude;
    };
    const segment segments[] = {{40, 127}, {480, 127}, {40, 12.8}, {480, 12.8}};
    const uint32_t segment_samples = rate / 2;
    std::vector<uint8_t> samples;
    for (const segment& s : segments)
        for (uint32_t m = 0; m < segment_samples; ++m)
            samples.push_back(static_cast<uint8_t>(
                std::lround(128 + s.amplitude * std::sin(2 * pi * s.bin * m / 1024.0))));
    const std::string tones = dir.path("tones.wav"), csv = dir.path("s.csv"),
                      png = dir.path("s.png");
    ASSERT_TRUE(write_wav8(tones, rate, samples));
    // A row a bin: 512 rows to half the rate; a column 5 ms.
    constexpr int w = 400, h = 512;
    for (const char* window : {"rectangular", "hann", "hamming", "blackman-harris", "flat-top"}) {
        SCOPED_TRACE(window);
        const program_run run = run_fftscope(
            dir, "",
            {"--batch", tones, "--spectrum", csv, "--db", "--spectrogram", png, "--size", "400x512",
             "--range", "60", "--block", "1024", "--window", window, "--overlap", "75"});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        std::string header;
        const auto rows = read_table(csv, header);
        const rgb_image image = read_rgb(png);
        ASSERT_EQ(image.width, fftscope::picture_plot_x() + w + 84);
        for (size_t i = 0; i < std::size(segments); ++i) {
            const segment& s = segments[i];
            SCOPED_TRACE("bin " + std::to_string(s.bin) + " at " + std::to_string(s.amplitude));
            // The level the rounded samples hold at the bin, over a block of the segment.
            std::complex<double> sum = 0;
            for (uint32_t m = 0; m < 1024; ++m)
                sum += (samples[i * segment_samples + m] - 128.0) *
                       std::polar(1.0, -2 * pi * s.bin * m / 1024.0);
            const double want_db = 20 * std::log10(std::abs(sum) * 2 / 1024 / 128);
            // A block wholly inside the segment, and the column of its middle.
            const double t = 0.5 * i + 0.2;
            const auto row = static_cast<size_t>(t * rate / 256);
            ASSERT_LT(row, rows.size());
            EXPECT_NEAR(rows[row][1 + s.bin], want_db, 0.01);
            const int column = static_cast<int>((t + 512.0 / rate) / 2.0 * w);
            int brightest = 0;
            double most = -100;
            for (int r = 0; r < h; ++r) {
                const double l = level_of(
                    image.at(fftscope::picture_plot_x() + column, fftscope::picture_plot_y() + r),
                    60);
                if (l > most) most = l, brightest = r;
            }
            EXPECT_NEAR(most, want_db, 0.3);
            EXPECT_NEAR(brightest, h - 1 - s.bin, 1);
        }
    }
}

} // namespace

namespace {

bool same_view(const screen_image& a, const screen_image& b, int top, int bottom) {
    for (int y = top; y <= bottom; ++y)
        if (!std::equal(a[y] + 10, a[y] + 631, b[y] + 10)) return false;
    return true;
}

// Live input that hears the file: the waterfall scrolls while it is heard and stands still
// while paused; the band table works beside it, Down widens its range, and G again brings
// the plot back.
TEST_F(SpectrogramRun, TheWaterfallScrollsOnLiveInputUntilPausedAndGivesWayToThePlot) {
    const auto shot = [&](const char* name) { return "shot " + dir.path(name) + "\n"; };
    const std::string script = "wait 1500\n" + shot("a.png") + "wait 300\n" + shot("b.png") +
                               "key p\nwait 200\n" + shot("c.png") + "wait 1000\n" + shot("d.png") +
                               "key space\nkey s\nkey down\nwait 300\n" + shot("e.png") +
                               "key g\nwait 300\n" + shot("f.png");
    const program_run run = run_fftscope(dir, script, {"--spectrogram-view"},
                                         {{"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_IN", wav}});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    screen_image a, b, c, d, e, f;
    for (const auto& [name, image] : {std::pair<const char*, screen_image*>{"a.png", &a},
                                      {"b.png", &b},
                                      {"c.png", &c},
                                      {"d.png", &d},
                                      {"e.png", &e},
                                      {"f.png", &f}})
        ASSERT_TRUE(png_shot_read(dir.path(name).c_str(), *image)) << name;
    EXPECT_FALSE(same_view(a, b, 10, 369)) << "the sweep scrolls";
    EXPECT_TRUE(same_view(c, d, 10, 369)) << "paused";
    // The statistics panel: the table's heading under a shorter view, its key 110 rows up.
    EXPECT_EQ(screen_read_text(e, 44, 282, 5), "Range");
    EXPECT_EQ(screen_read_text(e, 499, 260 + 5, 4), "-120");
    EXPECT_EQ(screen_read_text(e, 460, 425, 17), "Amplitude: 120 dB");
    EXPECT_EQ(screen_read_text(e, 14, 12, 9), "waterfall");
    // The plot again: the key gone, the frequencies under the zero line, and the linear
    // scale as it was (Down stepped the range alone).
    EXPECT_NE(screen_read_text(f, 14, 12, 9), "waterfall");
    EXPECT_EQ(screen_read_text(f, 602, 260 + 5, 3), "   ");
    EXPECT_EQ(screen_read_text(f, 12, 260 + 5, 1), "0");
    EXPECT_EQ(screen_read_text(f, 460, 425, 17), "Amplitude:  1.440");
}

} // namespace
