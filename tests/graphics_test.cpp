/*
 * Draws with the graphics calls and reads the results back from the global framebuffer, pixel by
 * pixel. The fixture runs initgraph before each of its tests and closegraph after it, so a test
 * can change colour, line style or fill style and leave them changed. The line tests go through
 * line_pixels, which clears, draws and collects the pixels of colour 15 as a set to compare with
 * one written out by hand or with a count. The two font tests at the end need no open screen and
 * read the font8x8 table directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/font8x8.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"

namespace {

using pixel = std::pair<int, int>; // (x, y)
using pixel_set = std::set<pixel>;

// The framebuffer is indexed row first, but the set holds (x, y), so it sorts by column and then
// by row. Colour 0 collects the black pixels, which is how the initgraph test checks for an empty
// screen.
pixel_set pixels_of(int colour) {
    pixel_set lit;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (framebuffer[y][x] == colour) lit.insert({x, y});
    return lit;
}

std::string describe(const pixel_set& s) {
    std::string out;
    for (auto [x, y] : s) out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return out;
}

class GraphicsTest : public testing::Test {
  protected:
    void SetUp() override {
        int driver = 0, mode = 0;
        initgraph(&driver, &mode, "");
    }
    void TearDown() override { closegraph(); }

    // Resets the pixels alone. Colour, line style and fill style survive, so a test can set a
    // style once and run all its cases under it.
    static void clear() { std::memset(framebuffer, 0, sizeof framebuffer); }
    // Sees only colour 15, the one initgraph selects, so a caller must not have changed the
    // drawing colour. Clearing first keeps the pixels of the previous case out of the set.
    static pixel_set line_pixels(int x1, int y1, int x2, int y2) {
        clear();
        line(x1, y1, x2, y2);
        return pixels_of(15);
    }
};

// The expected pixels form a set, so neither the order of drawing nor a pixel written twice makes
// a difference.
struct line_case {
    const char* name;
    int x1, y1, x2, y2;
    pixel_set expected;
};

// The steep and shallow cases have a slope of one third, which never lands halfway between two
// pixels: from (0,0) to (2,6), y = 1 gives x = 0.33, so 0, and y = 2 gives 0.67, so 1. The nearest
// pixel is therefore the same from either end.
TEST_F(GraphicsTest, SolidLinesSetBothEndPointsAndTheSamePixelsEitherWay) {
    const line_case cases[] = {
        {"horizontal", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"vertical", 4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {"diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"rising diagonal", 1, 4, 4, 1, {{1, 4}, {2, 3}, {3, 2}, {4, 1}}},
        {"steep", 0, 0, 2, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}},
        {"shallow", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {"single point", 5, 5, 5, 5, {{5, 5}}},
    };
    for (const line_case& c : cases) {
        const pixel_set forward = line_pixels(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(forward, c.expected) << c.name << ": got " << describe(forward);
        const pixel_set backward = line_pixels(c.x2, c.y2, c.x1, c.y1);
        EXPECT_EQ(backward, c.expected) << c.name << " reversed: got " << describe(backward);
    }
}

// A fan of lines in every direction: no gaps, no doubled steps, both ends present.
TEST_F(GraphicsTest, LinesOfEverySlopeHaveOnePixelPerMajorStep) {
    const int cx = 320, cy = 240;
    for (int i = 0; i < 64; ++i) {
        const double a = i * 2 * std::numbers::pi / 64;
        // The end points lie on an ellipse 100 wide and 37 high about the centre, so the fan holds
        // lines that step along x and, near the vertical, lines that step along y. At i = 8 the
        // offset is (71, 26), which must light 72 pixels.
        const int x2 = cx + static_cast<int>(std::lround(100 * std::cos(a)));
        const int y2 = cy + static_cast<int>(std::lround(37 * std::sin(a)));
        const pixel_set lit = line_pixels(cx, cy, x2, y2);
        const size_t steps = std::max(std::abs(x2 - cx), std::abs(y2 - cy));
        EXPECT_EQ(lit.size(), steps + 1) << "to (" << x2 << "," << y2 << ")";
        EXPECT_TRUE(lit.count({cx, cy}) && lit.count({x2, y2})) << "to (" << x2 << "," << y2 << ")";
    }
}

// Counting steps from the first end point, step k is lit when k % 4 is 0 or 1. From x = 10 to 20
// that lights steps 0, 1, 4, 5, 8 and 9, and the far end, step 10, stays dark. Clipped steps count
// too: starting at y = -3, steps 4 and 5 are the first visible ones, at y = 1 and 2.
TEST_F(GraphicsTest, DottedLinesRepeatTwoOnTwoOffFromTheFirstEndPoint) {
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    const line_case cases[] = {
        {"left to right",
         10,
         10,
         20,
         10,
         {{10, 10}, {11, 10}, {14, 10}, {15, 10}, {18, 10}, {19, 10}}},
        {"right to left",
         20,
         10,
         10,
         10,
         {{20, 10}, {19, 10}, {16, 10}, {15, 10}, {12, 10}, {11, 10}}},
        {"downwards", 3, 0, 3, 6, {{3, 0}, {3, 1}, {3, 4}, {3, 5}}},
        {"upwards", 3, 6, 3, 0, {{3, 6}, {3, 5}, {3, 2}, {3, 1}}},
        {"from above the screen: counted from the hidden end",
         3,
         -3,
         3,
         6,
         {{3, 1}, {3, 2}, {3, 5}, {3, 6}}},
    };
    for (const line_case& c : cases) {
        const pixel_set lit = line_pixels(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit, c.expected) << c.name << ": got " << describe(lit);
    }
}

// The direction of the longer extent picks the side of the second pixel: below when x changes at
// least as much as y, to the right otherwise. The diagonal is the tie, and its extra pixels (0,1),
// (1,2), (2,3) show that it goes with the horizontal lines.
TEST_F(GraphicsTest, ThickLinesAddAPixelBelowOrToTheRight) {
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    const line_case cases[] = {
        {"horizontal: below",
         10,
         10,
         12,
         10,
         {{10, 10}, {11, 10}, {12, 10}, {10, 11}, {11, 11}, {12, 11}}},
        {"vertical: right",
         10,
         10,
         10,
         12,
         {{10, 10}, {10, 11}, {10, 12}, {11, 10}, {11, 11}, {11, 12}}},
        {"diagonal counts as horizontal",
         0,
         0,
         2,
         2,
         {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {2, 3}}},
        {"steep: right",
         0,
         0,
         1,
         3,
         {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 0}, {1, 1}, {2, 2}, {2, 3}}},
    };
    for (const line_case& c : cases) {
        const pixel_set lit = line_pixels(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit, c.expected) << c.name << ": got " << describe(lit);
    }
}

// The corners are the last addressable pixels, so the outline must reach column 639 and row 479
// and lie over the fill.
TEST_F(GraphicsTest, FillpolyOfTheWholeScreenFillsInsideAndOutlinesTheEdge) {
    const pointtype screen[] = {{0, 0}, {639, 0}, {639, 479}, {0, 479}};
    setfillstyle(SOLID_FILL, 2);
    setcolor(15);
    fillpoly(4, screen);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const bool edge = x == 0 || y == 0 || x == 639 || y == 479;
            ASSERT_EQ(framebuffer[y][x], edge ? 15 : 2) << "at (" << x << "," << y << ")";
        }
}

TEST_F(GraphicsTest, FillpolyTriangleFillsTheInteriorUpToTheOutline) {
    const pointtype tri[] = {{10, 10}, {30, 10}, {10, 30}};
    clear();
    setcolor(14);
    // The outline is first drawn with line alone, to give the exact set of pixels that fillpoly
    // must leave in the drawing colour.
    line(10, 10, 30, 10);
    line(30, 10, 10, 30);
    line(10, 30, 10, 10);
    const pixel_set outline = pixels_of(14);

    clear();
    setfillstyle(SOLID_FILL, 4);
    fillpoly(3, tri);
    EXPECT_EQ(pixels_of(14), outline);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            if (outline.count({x, y})) continue;
            // The slanted edge runs through the pixels with x + y = 40, which belong to the
            // outline. So (15,15) must be filled and (25,25) must be black, and the 40 x 40 area
            // leaves a margin in which a spilling fill would show.
            const bool inside = x > 10 && y > 10 && x + y < 40;
            EXPECT_EQ(framebuffer[y][x], inside ? 4 : 0) << "at (" << x << "," << y << ")";
        }
}

TEST_F(GraphicsTest, FillpolyDottedOutlineShowsTheFillInItsGaps) {
    const pointtype square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    setfillstyle(SOLID_FILL, 2);
    setcolor(15);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    fillpoly(4, square);
    EXPECT_EQ(framebuffer[10][10], 15);
    // Fill under the gap means that the fill covers the polygon's boundary as well as its inside;
    // the pixel just above, in row 9, must stay black.
    EXPECT_EQ(framebuffer[10][12], 2); // third pixel from the first end point: a gap
    EXPECT_EQ(framebuffer[9][12], 0);
    EXPECT_EQ(framebuffer[15][15], 2);
}

TEST_F(GraphicsTest, FillpolyConcaveLeavesTheNotchEmpty) {
    // The notch opens to the left with its tip at (112,120). In row 120 only x from 112 to 140 is
    // inside, so a fill that spanned the outermost edges would colour x = 104. In row 105 the
    // inside runs from 103 to 110, so the same column is filled there.
    const pointtype arrow[] = {{100, 100}, {140, 120}, {100, 140}, {112, 120}};
    setfillstyle(SOLID_FILL, 5);
    setcolor(5);
    fillpoly(4, arrow);
    EXPECT_EQ(framebuffer[120][104], 0);
    EXPECT_EQ(framebuffer[120][125], 5);
    EXPECT_EQ(framebuffer[105][104], 5);
}

TEST_F(GraphicsTest, TextSetsOnlyTheGlyphPixels) {
    // The background takes the values 1 to 7, so a glyph cell cleared to 0 would show up as surely
    // as a stray pixel of colour 15.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 40; ++x) framebuffer[y][x] = static_cast<uint8_t>((x * 3 + y) % 7 + 1);
    uint8_t before[16][40];
    for (int y = 0; y < 16; ++y) std::memcpy(before[y], framebuffer[y], 40);
    setcolor(15);
    outtextxy(3, 4, "Hz%");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 40; ++x) {
            // Left of the text col is negative, and right of it ch runs past the string, so the
            // lookup and the shift below must stay behind the test of inside. Bit 0x80 is a
            // glyph's leftmost pixel: x = 13 gives col 10, the third column of the second
            // character, with mask 0x20.
            const int col = x - 3, r = y - 4, ch = col / 8;
            const bool inside = col >= 0 && col < 24 && r >= 0 && r < 8;
            const bool lit = inside && (font8x8[uint8_t("Hz%"[ch])][r] & (0x80 >> col % 8));
            EXPECT_EQ(framebuffer[y][x], lit ? 15 : before[y][x]) << "at (" << x << "," << y << ")";
        }
}

// Whether a pixel within one of the circle point at angle deg is lit.
bool lit_near(int cx, int cy, int r, double deg) {
    const double a = deg * std::numbers::pi / 180;
    const int px = cx + static_cast<int>(std::lround(r * std::cos(a)));
    // Subtracted because rows count downwards while angles run counter-clockwise: 90 degrees at
    // radius 30 about (100,100) is (100,70).
    const int py = cy - static_cast<int>(std::lround(r * std::sin(a)));
    // The neighbourhood is read without bounds checks, so the circle has to stay at least one
    // pixel inside the screen.
    for (int y = py - 1; y <= py + 1; ++y)
        for (int x = px - 1; x <= px + 1; ++x)
            if (framebuffer[y][x] == 15) return true;
    return false;
}

// A start beyond the end wraps through 0, so 120 to 60 is the long way round and leaves only the
// top open; a negative start counts back from 0. The dark angles keep at least 10 degrees from the
// ends, about 5 pixels at radius 30, well beyond the one pixel that lit_near forgives.
TEST_F(GraphicsTest, ArcsRunCounterClockwiseFromStartToEnd) {
    struct arc_case {
        int start, end;
        std::vector<int> lit, dark;
    } cases[] = {
        {120, 60, {0, 45, 130, 180, 270, 350}, {80, 90, 100}},
        {60, 120, {70, 90, 110}, {0, 45, 135, 180, 270}},
        {0, 360, {0, 90, 180, 270}, {}},
        {-30, 30, {340, 0, 20}, {60, 90, 180, 270, 300}},
        {180, 270, {190, 225, 260}, {0, 90, 170, 280}},
    };
    for (const arc_case& c : cases) {
        clear();
        arc(100, 100, c.start, c.end, 30);
        for (int a : c.lit)
            EXPECT_TRUE(lit_near(100, 100, 30, a)) << c.start << ".." << c.end << " at " << a;
        for (int a : c.dark)
            EXPECT_FALSE(lit_near(100, 100, 30, a)) << c.start << ".." << c.end << " at " << a;
    }
}

TEST_F(GraphicsTest, ArcFrom120To60CoversFiveSixthsOfTheCircle) {
    arc(200, 200, 0, 360, 50);
    const double full = static_cast<double>(pixels_of(15).size());
    // Without this the full circle's pixels would remain and the ratio would come out as 1.
    clear();
    arc(200, 200, 120, 60, 50);
    EXPECT_NEAR(pixels_of(15).size() / full, 300.0 / 360.0, 0.02);
    for (auto [x, y] : pixels_of(15)) EXPECT_NEAR(std::hypot(x - 200, y - 200), 50, 0.75);
}

// Each colour is over 15 and must be cut to its low four bits on the way in: 56 becomes 8, 63
// becomes 15, 58 becomes 10 and 57 becomes 9. The pixels are read from an outline, a fill, a
// single point and a glyph.
TEST_F(GraphicsTest, OnlyTheLowFourBitsOfAColourCount) {
    setcolor(56);
    EXPECT_EQ(getcolor(), 8);
    line(0, 0, 3, 0);
    EXPECT_EQ(framebuffer[0][3], 8);
    putpixel(5, 5, 63);
    EXPECT_EQ(framebuffer[5][5], 15);
    setfillstyle(SOLID_FILL, 58);
    setcolor(57);
    const pointtype tri[] = {{20, 20}, {30, 20}, {20, 30}};
    fillpoly(3, tri);
    EXPECT_EQ(framebuffer[20][20], 9);
    EXPECT_EQ(framebuffer[22][22], 10);
    outtextxy(100, 100, "_");
    EXPECT_EQ(framebuffer[107][100], 9);
}

// Rows of the array lie end to end, so an unclipped x = -1 would land in column 639 of the row
// above and x = 640 in column 0 of the row below. The zero checks look at those places, the others
// at the visible part of each shape.
TEST_F(GraphicsTest, DrawingIsClippedToTheScreenWithoutWrapping) {
    clear();
    line(-5, 10, 4, 10);
    line(635, 20, 645, 20);
    line(300, -3, 300, 2);
    line(310, 477, 310, 485);
    putpixel(-1, 30, 15);
    putpixel(640, 30, 15);
    putpixel(10, -1, 15);
    putpixel(10, 480, 15);
    outtextxy(636, 40, "MM");
    outtextxy(-4, 50, "M");
    arc(0, 200, 0, 360, 10);
    // Row 300 runs from the hidden corner at x = -50 to the right edge at x = 20, so both column 0
    // and column 20 must be lit.
    const pointtype off_left[] = {{-50, 300}, {20, 290}, {20, 310}};
    fillpoly(3, off_left);

    EXPECT_EQ(framebuffer[9][639], 0) << "x = -1 wrapped to the row above";
    EXPECT_EQ(framebuffer[21][0], 0) << "x = 640 wrapped to the row below";
    EXPECT_EQ(framebuffer[29][639], 0);
    EXPECT_EQ(framebuffer[31][0], 0);
    EXPECT_EQ(framebuffer[41][0], 0) << "text off the right edge wrapped";
    for (int x = 0; x <= 4; ++x) EXPECT_EQ(framebuffer[10][x], 15);
    for (int x = 635; x < 640; ++x) EXPECT_EQ(framebuffer[20][x], 15);
    EXPECT_EQ(framebuffer[0][300], 15);
    EXPECT_EQ(framebuffer[479][310], 15);
    EXPECT_EQ(framebuffer[200][10], 15);
    EXPECT_EQ(framebuffer[300][0], 15);
    EXPECT_EQ(framebuffer[300][20], 15);
}

TEST_F(GraphicsTest, EveryDrawingWriteMarksTheScreenChanged) {
    const pointtype tri[] = {{20, 20}, {30, 20}, {20, 30}};
    // The lambdas capture nothing, so that they convert to plain function pointers; the polygon
    // has to come in as an argument.
    struct op_case {
        const char* name;
        void (*draw)(const pointtype*);
    } ops[] = {
        {"putpixel", [](const pointtype*) { putpixel(1, 1, 3); }},
        {"line", [](const pointtype*) { line(1, 1, 5, 5); }},
        {"fillpoly", [](const pointtype* p) { fillpoly(3, p); }},
        {"outtextxy", [](const pointtype*) { outtextxy(8, 8, "A"); }},
        {"arc", [](const pointtype*) { arc(50, 50, 0, 90, 10); }},
    };
    for (const op_case& op : ops) {
        // Lowered before each call, or the mark left by one operation would count for the next.
        framebuffer_changed = false;
        op.draw(tri);
        EXPECT_TRUE(framebuffer_changed) << op.name;
    }
}

TEST_F(GraphicsTest, InitgraphStartsBlackWhiteSolidAndClosegraphKeepsThePixels) {
    setcolor(3);
    setlinestyle(DOTTED_LINE, 0, THICK_WIDTH);
    setfillstyle(SOLID_FILL, 4);
    line(0, 100, 639, 100);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(pixels_of(0).size(), size_t{screen_width * screen_height});
    EXPECT_EQ(getcolor(), 15);

    line(10, 10, 20, 10);
    EXPECT_EQ(pixels_of(15).size(), 11u) << "solid and thin";
    const pointtype tri[] = {{50, 50}, {60, 50}, {50, 60}};
    // An outline in another colour makes sure that the white pixel checked inside comes from the
    // fill.
    setcolor(1);
    fillpoly(3, tri);
    EXPECT_EQ(framebuffer[52][52], 15) << "fill white";

    closegraph();
    EXPECT_EQ(framebuffer[10][15], 15);
    EXPECT_EQ(framebuffer[52][52], 15);
    // Opens the screen again so that the closegraph in TearDown has an initgraph to match.
    initgraph(&driver, &mode, "");
}

TEST(GraphicsFont, PrintableGlyphsAreDistinctSevenPixelsWideAndTheRestBlank) {
    auto blank = [](int code) {
        for (int r = 0; r < 8; ++r)
            if (font8x8[code][r]) return false;
        return true;
    };
    for (int code = 0; code < 256; ++code) {
        const bool printable = code > ' ' && code < 127;
        EXPECT_EQ(blank(code), !printable) << "code " << code;
        // Bit 0 is the rightmost column; keeping it empty leaves a gap between characters set 8
        // pixels apart.
        for (int r = 0; r < 8; ++r) EXPECT_EQ(font8x8[code][r] & 1, 0) << "code " << code;
        // Starts at the space, so a printable glyph is also compared with the blank one, and each
        // pair is compared once.
        for (int other = ' '; printable && other < code; ++other)
            EXPECT_NE(std::memcmp(font8x8[code], font8x8[other], 8), 0)
                << "'" << char(code) << "' and '" << char(other) << "'";
    }
}

// Row 7 is the last of a glyph's eight rows, so the characters in the second list must end by row
// 6.
TEST(GraphicsFont, OnlyDescendersReachTheBottomRow) {
    for (const char* c = "gjpqy,;_"; *c; ++c)
        EXPECT_NE(font8x8[uint8_t(*c)][7], 0) << "'" << *c << "' has no descender";
    for (const char* c = "acemnorsuvwxzAHZ09%()"; *c; ++c)
        EXPECT_EQ(font8x8[uint8_t(*c)][7], 0) << "'" << *c << "' reaches the bottom row";
}

} // namespace
