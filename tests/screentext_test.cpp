/*
 * Draws into the 16-colour framebuffer, saves it as a PNG, reads that back and checks both the
 * pixels and the text recovered from them. The path runs through round_trip: png_shot_write saves
 * the framebuffer, png_shot_read fills shot, and the screen_read functions look at shot alone, so
 * drawing has to be finished before round_trip is called. Other tests give the reader and writer
 * unsuitable images and paths, and check the return value and the message on stderr. The last one
 * runs the screentext program as a separate process on a saved screen and compares its exit status
 * and output.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/headless/screen_reader.h"
#include "host/png/png_shot.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "support/run_program.h"

namespace {

// Global because the lambdas in the failure table are plain function pointers and cannot capture.
// Each successful read replaces the picture.
screen_image shot;

// Every colour but 15 in stripes and checks, so that no background colour forms a glyph.
void busy_background() {
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            framebuffer[y][x] = static_cast<uint8_t>((x / 3 + y * 5 + (x ^ y)) % 15);
}

// Writes an RGBA image of any size through libpng, for files our writer would never make.
void write_rgba_png(const std::string& path, int width, int height, uint32_t rgb, uint8_t alpha) {
    std::vector<png_byte> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb), alpha});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are packed without gaps. A failed assertion
    // leaves this helper only, not the calling test.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
}

class ScreentextTest : public testing::Test {
  protected:
    // Opens graphics anew for each test; TearDown closes it again.
    void SetUp() override {
        int driver = 0, mode = 0;
        initgraph(&driver, &mode, "");
    }
    void TearDown() override { closegraph(); }

    // Writes the framebuffer as a screenshot and reads it back into shot.
    void round_trip() {
        const std::string path = dir.path("shot.png");
        // A failure here returns from round_trip only, so the caller would go on with the old
        // contents of shot.
        ASSERT_TRUE(png_shot_write(path.c_str()));
        ASSERT_TRUE(png_shot_read(path.c_str(), shot));
    }
    // googletest builds a new fixture object for each test, so no file is carried over from one to
    // another.
    scratch_dir dir;
};

TEST_F(ScreentextTest, ScreenshotKeepsEveryColourNumber) {
    busy_background();
    // The background never contains 15, so the sixteen numbers are written at the end of the last
    // row, from x = 639 down to 624. That also covers the final byte of the picture.
    for (int c = 0; c < 16; ++c) framebuffer[479][639 - c] = static_cast<uint8_t>(c);
    round_trip();
    EXPECT_EQ(std::memcmp(shot, framebuffer, sizeof shot), 0);
}

TEST_F(ScreentextTest, ScreenshotIsAnEightBitSixteenColourPalettedPng) {
    round_trip();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads the header only, which is enough for the size, format and palette length.
    ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.path("shot.png").c_str()));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
    EXPECT_EQ(image.colormap_entries, 16u);
    // The read is never finished, so libpng's state has to be released by hand.
    png_image_free(&image);
}

TEST_F(ScreentextTest, ReadsTextBackFromABusyScreen) {
    busy_background();
    const char* texts[] = {"Start Frequency:  3199Hz", "Update rate:   12/sec", "FFT (hz) 100%",
                           "!\"#$&'*+,-./:;<=>?@[\\]^_`{|}~", "gjpqy AZaz 0123456789"};
    setcolor(15);
    // x = 13 and y = 7, 27 and so on are not multiples of 8, so the reader cannot rely on a fixed
    // character grid.
    for (int i = 0; i < 5; ++i) outtextxy(13, 7 + 20 * i, texts[i]);
    round_trip();
    for (int i = 0; i < 5; ++i) {
        std::string expected = texts[i];
        // A space sets no pixels, so over a busy background its cell holds no glyph.
        for (char& c : expected)
            if (c == ' ') c = '?';
        EXPECT_EQ(screen_read_text(shot, 13, 7 + 20 * i, int(expected.size())), expected);
    }
}

TEST_F(ScreentextTest, ReadsDarkTextOnLightAndBlankCellsAsSpaces) {
    const pointtype panel[] = {{0, 0}, {200, 0}, {200, 30}, {0, 30}};
    setfillstyle(SOLID_FILL, 7);
    setcolor(7);
    fillpoly(4, panel);
    setcolor(0);
    outtextxy(16, 8, "Len 1024");
    round_trip();
    // Reading starts one cell left of the text and ends one cell after it: ten cells for eight
    // characters. The panel is one flat colour there, so the empty cells count as spaces.
    EXPECT_EQ(screen_read_text(shot, 8, 8, 10), " Len 1024 ");
}

TEST_F(ScreentextTest, UnreadableCellsReadAsQuestionMarks) {
    busy_background();
    setcolor(15);
    outtextxy(100, 100, "AB");
    // It has the colour of the text, so it becomes part of the glyph and the cell matches no
    // character. The B beside it must still be read.
    putpixel(100, 100, 15); // one stray pixel spoils the A
    outtextxy(300, 300, "8");
    outtextxy(300, 300, "X"); // two glyphs overlaid in one colour
    round_trip();
    EXPECT_EQ(screen_read_text(shot, 100, 100, 2), "?B");
    EXPECT_EQ(screen_read_cell(shot, 300, 300), '?');
    EXPECT_EQ(screen_read_cell(shot, 104, 100), '?') << "a cell straddling two glyphs";
    struct edge_case {
        int x, y;
    } outside[] = {{-1, 0}, {633, 0}, {0, 473}, {-8, -8}, {640, 0}};
    for (auto [x, y] : outside) EXPECT_EQ(screen_read_cell(shot, x, y), '?') << x << "," << y;
}

TEST_F(ScreentextTest, ReaderAcceptsRgbOfThePaletteAndRejectsOtherImages) {
    // The first two colours differ by one in blue, so a near match is not rounded to the palette.
    struct file_case {
        const char* name;
        int width, height;
        uint32_t rgb;
        uint8_t alpha;
        bool readable;
    } cases[] = {
        {"palette brown as rgb", 640, 480, 0xAA5500, 255, true},
        {"colour off the palette", 640, 480, 0xAA5501, 255, false},
        {"translucent", 640, 480, 0xFFFFFF, 128, false},
        {"wrong size", 320, 200, 0x000000, 255, false},
    };
    for (const file_case& c : cases) {
        const std::string path = dir.path("in.png");
        write_rgba_png(path, c.width, c.height, c.rgb, c.alpha);
        testing::internal::CaptureStderr();
        const bool read = png_shot_read(path.c_str(), shot);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, c.readable) << c.name;
        // A message is expected exactly when the read fails; a success must stay silent.
        EXPECT_EQ(err.empty(), c.readable) << c.name << ": " << err;
        if (read) {
            // Brown is colour number 6, so the reader has turned RGB back into a palette index.
            EXPECT_EQ(shot[123][456], 6) << c.name;
        }
    }
}

TEST_F(ScreentextTest, FileFailuresReturnFalseWithAMessage) {
    const std::string not_png = dir.write("text.png", "not a picture\n");
    struct failure {
        const char* what;
        bool (*attempt)(const std::string& path);
        std::string path;
    } cases[] = {
        {"read a missing file", [](const std::string& p) { return png_shot_read(p.c_str(), shot); },
         dir.path("missing.png")},
        {"read a text file", [](const std::string& p) { return png_shot_read(p.c_str(), shot); },
         not_png},
        {"write into a missing folder",
         [](const std::string& p) { return png_shot_write(p.c_str()); }, dir.path("no/such.png")},
        {"write to a full disk", [](const std::string& p) { return png_shot_write(p.c_str()); },
         "/dev/full"},
    };
    for (const failure& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.attempt(c.path)) << c.what;
        // The message must contain the path, so that the user can tell which file failed. With
        // /dev/full the file opens and the writes fail, which tests errors after the opening.
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.path), std::string::npos) << c.what;
    }
}

// status stays -1 when the program could not be started through the pipe or did not exit normally,
// a value that no case expects.
struct tool_run {
    int status;
    std::string out;
};

tool_run run_screentext(const std::string& args) {
    tool_run run{-1, ""};
    // stderr is discarded, so out holds standard output only and the failing cases can expect it
    // to be empty.
    std::FILE* pipe =
        popen((program_command(SCREENTEXT_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!pipe) return run;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

TEST_F(ScreentextTest, ToolPrintsTheCellsOrExplainsItsUse) {
    setcolor(10);
    outtextxy(40, 24, "Ok 42");
    round_trip();
    const std::string png = dir.path("shot.png");
    // Status 0 means text was printed, 2 that the arguments were wrong and 1 that the image could
    // not be read. A count of 0 is valid and prints an empty line, while -1, a missing count and
    // trailing characters as in 5x are refused.
    struct tool_case {
        std::string args;
        int status;
        std::string out;
    } cases[] = {
        {png + " 40 24 5", 0, "Ok 42\n"}, {png + " 32 24 3", 0, " Ok\n"},
        {png + " 40 24 0", 0, "\n"},      {png + " 40 24", 2, ""},
        {png + " forty 24 5", 2, ""},     {png + " 40 24 -1", 2, ""},
        {png + " 40 24 5x", 2, ""},       {dir.path("missing.png") + " 0 0 1", 1, ""},
    };
    for (const tool_case& c : cases) {
        const tool_run run = run_screentext(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
}

} // namespace
