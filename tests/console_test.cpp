#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/font8x8.h"
#include "platform/framebuffer.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace {

constexpr uint8_t backdrop = 3; // what the graphics drew before the console wrote

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_start_bare();
        kbd_reset();
        std::memset(framebuffer, backdrop, sizeof framebuffer);
        console_set_graphics(true);
    }
    void TearDown() override { console_set_graphics(false); }
};

// A console cell's pixels: glyph rows in colour 15 on black, or '?' for anything else;
// ' ' for an empty black cell, and '~' for a cell the console has not touched.
char cell(int column, int row) {
    const int x = (column - 1) * 8, y = (row - 1) * console_cell_height;
    if (framebuffer[y][x] == backdrop) return '~';
    uint8_t rows[8] = {};
    for (int dy = 0; dy < console_cell_height; ++dy)
        for (int dx = 0; dx < 8; ++dx) {
            const uint8_t c = framebuffer[y + dy][x + dx];
            const int glyph_row = dy - console_glyph_top;
            if (c == 15 && glyph_row >= 0 && glyph_row < 8)
                rows[glyph_row] |= static_cast<uint8_t>(0x80 >> dx);
            else if (c != 0)
                return '?';
        }
    for (int ch = ' '; ch < 127; ++ch)
        if (std::memcmp(font8x8[ch], rows, 8) == 0) return static_cast<char>(ch);
    return '?';
}

std::string cells(int column, int row, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += cell(column + i, row);
    return s;
}

TEST_F(ConsoleTest, TextIsDrawnIntoCellsAtTheCursor) {
    gotoxy(10, 5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cprintf("Hi %d!", 42), 6);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cells(9, 5, 8), "~Hi 42!~");
    EXPECT_EQ(cells(10, 4, 6), "~~~~~~");
    EXPECT_EQ(cells(10, 6, 6), "~~~~~~");
    EXPECT_TRUE(framebuffer_changed);
}

// The echo is whole lines a terminal or a log can take: each starts with the program's name
// and ends with a newline, also where the screen's message ends without one.
TEST_F(ConsoleTest, OutputOverGraphicsIsEchoedToStderrInWholeLines) {
    const struct {
        const char* name;
        std::function<void()> writes;
        const char* echoed;
    } cases[] = {
        {"a line", [] { cprintf("Sound card not found at %04Xh\n\r", 0x220); },
         "fftscope: Sound card not found at 0220h\n"},
        {"messages that wait for a key",
         [] {
             gotoxy(10, 10);
             cprintf("Cannot play %s: %s", "a.wav", "why");
             getch();
             gotoxy(10, 10);
             cprintf("Unable to open file b.wav");
             getch();
         },
         "fftscope: Cannot play a.wav: why\nfftscope: Unable to open file b.wav\n"},
        {"a line in pieces, ended by moving the cursor",
         [] {
             cprintf("ab\ncd");
             cprintf("\rX");
             gotoxy(1, 1);
         },
         "fftscope: ab\nfftscope: cdX\n"},
        {"blank lines", [] { cprintf("\n\nx\n\n"); }, "fftscope: x\n"},
        {"ended by clearing the screen",
         [] {
             cprintf("y");
             clrscr();
             clrscr();
         },
         "fftscope: y\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c.writes();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.echoed) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    }
}

TEST_F(ConsoleTest, TextModeWritesToStdoutAndLeavesTheScreen) {
    console_set_graphics(false);
    const std::string long_name(300, 'x');
    testing::internal::CaptureStdout();
    cprintf("Cannot open %s\n", "a.wav");
    EXPECT_EQ(cprintf("%s", long_name.c_str()), 300);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open a.wav\n" + long_name);
    EXPECT_EQ(cell(1, 1), '~');
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursor) {
    testing::internal::CaptureStderr();
    gotoxy(5, 3);
    cprintf("ab\ncd\rX");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cells(5, 3, 2), "ab");
    EXPECT_EQ(cells(1, 4, 3), "Xd~"); // '\n' to column 1 of the next row, '\r' back to 1
}

TEST_F(ConsoleTest, TextWrapsAtColumnEighty) {
    testing::internal::CaptureStderr();
    gotoxy(79, 1);
    cprintf("abc");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cells(79, 1, 2), "ab");
    EXPECT_EQ(cells(1, 2, 2), "c~");
}

TEST_F(ConsoleTest, BottomRowScrollsTheScreenUpACell) {
    framebuffer[20][100] = 9; // a graphics pixel in the first cell row
    testing::internal::CaptureStderr();
    gotoxy(1, 30);
    cprintf("x\ny");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cells(1, 29, 2), "x~");
    EXPECT_EQ(cells(1, 30, 2), "y ");
    EXPECT_EQ(framebuffer[4][100], 9);
    EXPECT_EQ(framebuffer[screen_height - 1][639], 0);
}

TEST_F(ConsoleTest, GotoxyClampsToTheConsole) {
    const struct {
        int column, row, at_column, at_row;
    } cases[] = {{0, 0, 1, 1}, {-5, 31, 1, 30}, {200, 99, 80, 30}, {80, 30, 80, 30}};
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        std::memset(framebuffer, backdrop, sizeof framebuffer);
        gotoxy(c.column, c.row);
        cprintf("#");
        // Writing at row 30, column 80 scrolls at once; the text is then one row up.
        const int row = c.at_column == 80 && c.at_row == 30 ? 29 : c.at_row;
        EXPECT_EQ(cell(c.at_column, row), '#') << c.column << "," << c.row;
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(ConsoleTest, ClrscrBlanksTheGraphicsScreenAndHomesTheCursor) {
    gotoxy(40, 20);
    clrscr();
    EXPECT_EQ(cells(1, 1, 3), "   ");
    EXPECT_EQ(framebuffer[screen_height - 1][screen_width - 1], 0);
    testing::internal::CaptureStderr();
    cprintf("A");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cell(1, 1), 'A');
}

TEST_F(ConsoleTest, GetchTakesAKeyAndReturnsItsCharacter) {
    kbd_push(0x1C0D);
    kbd_push(0x4800);
    EXPECT_EQ(getch(), '\r');
    EXPECT_EQ(getch(), 0); // an arrow has character 0
    EXPECT_EQ(getch(), 0); // no key left and none can come
}

// A host on which a key comes at the hundredth poll.
int polls = 0;
const Host key_later_host = {
    .name = "key later",
    .description = "",
    .open = nullptr,
    .close = nullptr,
    .pump =
        [] {
            if (++polls == 100) kbd_push(0x1C0D);
        },
    .present = nullptr,
    .now_us = nullptr,
    .sleep_until_us = nullptr,
    .show_pointer = nullptr,
    .keys_can_come = [] { return true; },
    .set_title = nullptr,
};

// A dropped file ends the wait as a key would, and stays for the program, behind any
// dropped before it.
TEST_F(ConsoleTest, GetchWaitsForAKeyOrADroppedFile) {
    machine_run_on(&key_later_host);
    polls = 0;
    EXPECT_EQ(getch(), '\r');
    EXPECT_EQ(polls, 100);

    polls = 0;
    machine_drop_file("first.wav");
    machine_drop_file("second.wav");
    EXPECT_EQ(getch(), 0);
    EXPECT_LT(polls, 100);
    std::string path;
    ASSERT_TRUE(machine_take_dropped_file(path));
    EXPECT_EQ(path, "first.wav");
    ASSERT_TRUE(machine_take_dropped_file(path));
    EXPECT_EQ(path, "second.wav");
    EXPECT_FALSE(machine_take_dropped_file(path));
    machine_start_bare();
}

} // namespace
