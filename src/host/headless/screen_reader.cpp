#include "host/headless/screen_reader.h"

#include "platform/font8x8.h"

namespace {

constexpr int cell = 8;

// A cell's pixels as 64 bits, row by row, the leftmost pixel of a row highest.
uint64_t glyph_bits(int code) {
    uint64_t bits = 0;
    for (int r = 0; r < cell; ++r) bits = bits << 8 | font8x8[code][r];
    return bits;
}

uint64_t colour_bits(const screen_image& pixels, int x, int y, uint8_t colour) {
    uint64_t bits = 0;
    for (int r = 0; r < cell; ++r)
        for (int c = 0; c < cell; ++c) bits = bits << 1 | (pixels[y + r][x + c] == colour);
    return bits;
}

// 0 when no printable glyph has exactly these pixels. The glyphs all differ, so at most
// one matches.
char glyph_for(uint64_t bits) {
    for (int code = '!'; code <= '~'; ++code)
        if (glyph_bits(code) == bits) return static_cast<char>(code);
    return 0;
}

} // namespace

// Each colour in the cell is tried as the text's colour; the background may hold any
// others. Two colours that both spell a glyph leave the cell unreadable.
char screen_read_cell(const screen_image& pixels, int x, int y) {
    if (x < 0 || y < 0 || x > screen_width - cell || y > screen_height - cell) return '?';
    bool present[256] = {};
    int colours = 0;
    for (int r = 0; r < cell; ++r)
        for (int c = 0; c < cell; ++c)
            if (!present[pixels[y + r][x + c]]) {
                present[pixels[y + r][x + c]] = true;
                ++colours;
            }
    if (colours == 1) return ' ';
    char found = 0;
    for (int colour = 0; colour < 256; ++colour) {
        if (!present[colour]) continue;
        const char ch = glyph_for(colour_bits(pixels, x, y, static_cast<uint8_t>(colour)));
        if (ch && found) return '?';
        if (ch) found = ch;
    }
    return found ? found : '?';
}

std::string screen_read_text(const screen_image& pixels, int x, int y, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += screen_read_cell(pixels, x + i * cell, y);
    return text;
}
