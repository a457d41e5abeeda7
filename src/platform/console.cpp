#include "platform/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/font8x8.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace {

constexpr int cell_width = 8;
constexpr int glyph_rows = 8;
constexpr uint8_t text_colour = 15;
constexpr uint8_t cell_colour = 0;

bool graphics = false;
int cursor_column = 1; // 1-based, as gotoxy takes them
int cursor_row = 1;
bool echo_line_open = false; // stderr has a line begun and not yet ended

void fill_rows(int first, int count, uint8_t colour) {
    std::memset(framebuffer[first], colour, sizeof framebuffer[0] * count);
    framebuffer_changed = true;
}

// The console cells cover the whole screen, so scrolling moves every pixel row up a cell.
void scroll_up() {
    std::memmove(framebuffer[0], framebuffer[console_cell_height],
                 sizeof framebuffer[0] * (screen_height - console_cell_height));
    fill_rows(screen_height - console_cell_height, console_cell_height, cell_colour);
}

void new_line() {
    cursor_column = 1;
    if (cursor_row < console_rows)
        ++cursor_row;
    else
        scroll_up();
}

void draw_cell(unsigned char ch) {
    const int x = (cursor_column - 1) * cell_width;
    const int y = (cursor_row - 1) * console_cell_height;
    for (int dy = 0; dy < console_cell_height; ++dy)
        std::memset(&framebuffer[y + dy][x], cell_colour, cell_width);
    for (int gy = 0; gy < glyph_rows; ++gy) {
        const uint8_t bits = font8x8[ch][gy];
        for (int gx = 0; gx < cell_width; ++gx)
            if (bits & (0x80 >> gx)) framebuffer[y + console_glyph_top + gy][x + gx] = text_colour;
    }
    framebuffer_changed = true;
}

void put_char(unsigned char ch) {
    switch (ch) {
    case '\n': new_line(); return;
    case '\r': cursor_column = 1; return;
    default:
        draw_cell(ch);
        if (++cursor_column > console_columns) new_line();
    }
}

// The echo on stderr is a log of whole lines, each with the program's name in front: the
// screen's messages end without a newline, and a carriage return means nothing there.
void echo(const char* text, size_t len) {
    std::string lines;
    for (size_t i = 0; i < len; ++i) {
        const char ch = text[i];
        if (ch == '\r') continue;
        if (ch == '\n') {
            if (echo_line_open) lines += '\n';
            echo_line_open = false;
            continue;
        }
        if (!echo_line_open) lines += "fftscope: ";
        echo_line_open = true;
        lines += ch;
    }
    std::fwrite(lines.data(), 1, lines.size(), stderr);
}

// A message on the screen ends where the cursor moves away or a key is awaited.
void end_echo_line() {
    if (!echo_line_open) return;
    std::fputc('\n', stderr);
    echo_line_open = false;
}

void put_text(const char* text, size_t len) {
    if (!graphics) {
        std::fwrite(text, 1, len, stdout);
        std::fflush(stdout);
        return;
    }
    for (size_t i = 0; i < len; ++i) put_char(static_cast<unsigned char>(text[i]));
    echo(text, len);
}

} // namespace

void clrscr() {
    end_echo_line();
    if (graphics) fill_rows(0, screen_height, cell_colour);
    cursor_column = 1;
    cursor_row = 1;
}

void gotoxy(int column, int row) {
    end_echo_line();
    cursor_column = std::clamp(column, 1, console_columns);
    cursor_row = std::clamp(row, 1, console_rows);
}

// Formats into a line-sized buffer on the stack; longer output (a long file name in a
// message) takes a string of its own size.
int cprintf(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int len = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (len >= 0 && static_cast<size_t>(len) < sizeof line) {
        put_text(line, static_cast<size_t>(len));
    } else if (len > 0) {
        std::string text(static_cast<size_t>(len), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, again);
        put_text(text.data(), text.size());
    }
    va_end(again);
    return len;
}

int getch() {
    end_echo_line();
    for (;;) {
        // Once no key can come, a poll could end the run: a key left is taken, else none.
        if (!machine_keys_can_come()) return bioskey(0) & 0xFF;
        if (bioskey(1)) return bioskey(0) & 0xFF;
        if (machine_file_dropped()) return 0;
    }
}

void console_set_graphics(bool on) {
    end_echo_line();
    graphics = on;
    cursor_column = 1;
    cursor_row = 1;
}
