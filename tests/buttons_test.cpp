// The button faces, pixel by pixel, and the hit test.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "display/buttons.h"
#include "host/headless/screen_reader.h"
#include "platform/arena.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "pointer/msm.h"
#include "state/state.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = fftscope;

constexpr uint8_t black = 0, light_grey = 7, light_green = 10, green = 2;

// Tests start from a reset machine with wave 0, which they treat as live mode; a test that needs
// the look with a file sets wave itself before it draws. fill_butn runs before any test reads a
// button's place and size from butn.
class Buttons : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_machine();
        fs::mouse = 0;
        fs::wave = 0;
        fs::fill_butn();
    }
};

using pixel = std::pair<int, int>; // offset from the button's top left
using pixel_set = std::set<pixel>;

// The pixels of button n's face (inside its frame) that have the colour.
pixel_set face_pixels(int n, uint8_t colour) {
    // The frame lies at offsets 0 and w across and 0 and h down, so a button covers w + 1 by h + 1
    // pixels. Both loops start at 1 and stop short of w and h, which keeps a black or grey frame
    // line from being counted as part of the icon.
    const fs::button& b = fs::butn[n];
    pixel_set found;
    for (int dy = 1; dy < b.h; ++dy)
        for (int dx = 1; dx < b.w; ++dx)
            if (framebuffer[b.y + dy][b.x + dx] == colour) found.insert({dx, dy});
    return found;
}

pixel_set shifted(const pixel_set& set, int dx, int dy) {
    pixel_set out;
    for (auto [x, y] : set) out.insert({x + dx, y + dy});
    return out;
}

// Rows of an icon: y offset and the first and last x offset, inclusive.
struct row {
    int y, x1, x2;
};
// Both ends of a row count: {3, 4, 6} gives the pixels {4, 3}, {5, 3} and {6, 3}. The y comes
// first in a row but second in a pixel.
pixel_set rows(std::initializer_list<row> list) {
    pixel_set out;
    for (const row& r : list)
        for (int x = r.x1; x <= r.x2; ++x) out.insert({x, r.y});
    return out;
}
pixel_set rectangle(int x1, int y1, int x2, int y2) {
    pixel_set out;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) out.insert({x, y});
    return out;
}
// A set keeps a pixel once, so shapes may overlap, as the bars of bars_icon do with the baseline
// they stand on.
pixel_set joined(std::initializer_list<pixel_set> sets) {
    pixel_set out;
    for (const pixel_set& s : sets) out.insert(s.begin(), s.end());
    return out;
}

const pixel_set up_arrow = rows({{2, 5, 5}, {3, 4, 6}, {4, 4, 6}, {5, 3, 7}, {6, 3, 7}, {7, 2, 8}});
// The up arrow mirrored: row y becomes row 10 - y, so the tip goes from 2 to 8 and the base from 7
// to 3.
const pixel_set down_arrow =
    rows({{8, 5, 5}, {7, 4, 6}, {6, 4, 6}, {5, 3, 7}, {4, 3, 7}, {3, 2, 8}});
const pixel_set bars_icon =
    joined({rows({{16, 4, 20}}), rectangle(4, 12, 4, 16), rectangle(6, 8, 6, 16),
            rectangle(8, 4, 8, 16), rectangle(10, 6, 10, 16), rectangle(12, 10, 12, 16),
            rectangle(14, 14, 14, 16), rectangle(16, 14, 16, 16)});

TEST_F(Buttons, FramesLookRaisedWhenReleasedAndSunkenWhenPressed) {
    for (uint8_t state : {0, 1}) {
        fs::but(0, state);
        const fs::button& b = fs::butn[0];
        const uint8_t light = state ? black : light_grey, dark = state ? light_grey : black;
        // Top and left run from the corner, bottom and right start one pixel later. The top right
        // and bottom left corners, where light meets dark, are thus left unchecked.
        for (int x = b.x; x < b.x + b.w; ++x) {
            EXPECT_EQ(framebuffer[b.y][x], light) << "top at x " << x;
            EXPECT_EQ(framebuffer[b.y + b.h][x + 1], dark) << "bottom at x " << x + 1;
        }
        for (int y = b.y; y < b.y + b.h; ++y) {
            EXPECT_EQ(framebuffer[y][b.x], light) << "left at y " << y;
            EXPECT_EQ(framebuffer[y + 1][b.x + b.w], dark) << "right at y " << y + 1;
        }
    }
}

struct face_case {
    const char* name;
    int button;
    uint8_t wave;
    uint8_t colour;
    pixel_set released; // the face's pixels of that colour in the released look
    // How far the whole shape moves from the released look to the pressed one.
    int pressed_dx, pressed_dy;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of dumping the struct.
void PrintTo(const face_case& c, std::ostream* os) {
    *os << c.name;
}

class ButtonFaces : public Buttons, public ::testing::WithParamInterface<face_case> {};

TEST_P(ButtonFaces, MatchTheirPixelsInBothLooks) {
    const face_case& c = GetParam();
    // Set before drawing, since the same button can have another face with a file: button 11 is a
    // folder with wave 0 and a black rectangle with wave 1.
    fs::wave = c.wave;
    fs::but(static_cast<uint8_t>(c.button), 0);
    EXPECT_EQ(face_pixels(c.button, c.colour), c.released) << c.name << " released";
    fs::but(static_cast<uint8_t>(c.button), 1);
    // The pressed face is drawn over the released one and the sets must be equal, so a black pixel
    // left behind by the old look fails the test as a missing one does.
    EXPECT_EQ(face_pixels(c.button, c.colour), shifted(c.released, c.pressed_dx, c.pressed_dy))
        << c.name << " pressed";
}

INSTANTIATE_TEST_SUITE_P(
    Faces, ButtonFaces,
    ::testing::Values(face_case{"up arrow", 0, 0, black, up_arrow, 1, 0},
                      face_case{"down arrow", 1, 0, black, down_arrow, 1, 1},
                      face_case{"band edge down arrow", 34, 0, black, down_arrow, 1, 1},
                      face_case{"file loaded", 11, 1, black, rectangle(9, 5, 16, 15), 1, 0},
                      face_case{"stop", 12, 0, black,
                                joined({rectangle(7, 3, 10, 17), rectangle(14, 3, 17, 17)}), 1, 0},
                      face_case{"bars", 18, 0, black, bars_icon, 1, 0}),
    [](const auto& p) {
        // GoogleTest takes only letters, digits and underscores in these names, so "up arrow"
        // becomes "up_arrow". The cast is there because isalnum is undefined for negative values.
        std::string name = p.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(Buttons, ThePowerSymbolDoesNotMoveWhenPressed) {
    fs::but(10, 0);
    const pixel_set released = face_pixels(10, black);
    fs::but(10, 1);
    EXPECT_EQ(face_pixels(10, black), released);
    // The ring is open at the top, where the line passes through it.
    EXPECT_TRUE(released.count({12, 2}) && released.count({12, 8}));
    // The gaps on both sides of the line at the top, then the ring's left, right and bottom, each
    // 6 pixels from the centre at {12, 10}.
    EXPECT_FALSE(released.count({11, 4}) || released.count({13, 4}));
    EXPECT_TRUE(released.count({6, 10}) && released.count({18, 10}) && released.count({12, 16}));
}

TEST_F(Buttons, TransportShapesAreGreyInLiveModeAndBlackWithAFile) {
    const struct {
        int button;
        pixel inside;
    } shapes[] = {{13, {8, 10}}, {14, {8, 10}}, {15, {9, 10}}, {16, {15, 10}}};
    // The shapes are drawn again for each mode, since setting wave changes nothing on the screen
    // until but runs.
    for (uint8_t wave : {0, 1}) {
        fs::wave = wave;
        for (const auto& s : shapes) {
            fs::but(static_cast<uint8_t>(s.button), 0);
            const fs::button& b = fs::butn[s.button];
            EXPECT_EQ(framebuffer[b.y + s.inside.second][b.x + s.inside.first],
                      wave ? black : light_grey)
                << "button " << s.button << " with wave " << int(wave);
        }
    }
}

TEST_F(Buttons, TheSpectrumButtonReadsFFTAndMovesRightWhenPressed) {
    const fs::button& b = fs::butn[17];
    fs::but(17, 0);
    // The last letter's cell holds the button's right edge too, so only the first two read.
    EXPECT_EQ(screen_read_text(framebuffer, b.x + 2, b.y + 7, 2), "FF");
    // The read starts at x + 3 instead of x + 2: the label moves one pixel right and stays on its
    // row.
    fs::but(17, 1);
    EXPECT_EQ(screen_read_text(framebuffer, b.x + 3, b.y + 7, 2), "FF");
}

TEST_F(Buttons, TheFileButtonShowsAFolderInLiveMode) {
    fs::but(11, 0);
    const fs::button& b = fs::butn[11];
    EXPECT_EQ(framebuffer[b.y + 5][b.x + 7], light_green); // the folder's back
    EXPECT_EQ(framebuffer[b.y + 12][b.x + 12], green);     // its front
}

TEST_F(Buttons, HitTestIncludesTheOutermostPixelsAndNothingBetweenButtons) {
    const struct {
        int16_t x, y;
        int hit; // the button hit, -1 for none
    } cases[] = {{5, 443, 10},  {30, 463, 10},  {31, 450, -1}, {32, 443, 11},
                 {220, 404, 0}, {225, 416, -1}, {230, 417, 4}, {254, 463, 18}};
    for (const auto& c : cases) {
        // chk_but is given only a button number and takes the pointer's place from these globals.
        // Asking every button shows that no second one answers for the same point; a hit of -1
        // equals no n, so there all must miss.
        fs::msm_xpos = c.x;
        fs::msm_ypos = c.y;
        for (int n = 0; n < fs::button_count; ++n)
            EXPECT_EQ(fs::chk_but(static_cast<int16_t>(n)), n == c.hit)
                << "(" << c.x << ", " << c.y << ") on button " << n;
    }
}

} // namespace
