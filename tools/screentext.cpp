// screentext SHOT.png X Y COUNT: prints the COUNT characters whose 8 x 8 cells start at
// (X, Y), X advancing by 8, with '?' for a cell that holds no glyph of the built-in font.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/headless/screen_reader.h"
#include "host/png/png_shot.h"

namespace {

screen_image shot;

bool parse_int(const char* text, long low, long high, int& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: screentext SHOT.png X Y COUNT\n"
                         "  prints COUNT characters read from 8x8 cells from (X, Y) rightwards\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int x = 0, y = 0, count = 0;
    if (argc != 5 || !parse_int(argv[2], INT_MIN / 2, INT_MAX / 2, x) ||
        !parse_int(argv[3], INT_MIN / 2, INT_MAX / 2, y) ||
        !parse_int(argv[4], 0, screen_width, count))
        return usage();
    if (!png_shot_read(argv[1], shot)) return 1;
    std::printf("%s\n", screen_read_text(shot, x, y, count).c_str());
    return 0;
}
