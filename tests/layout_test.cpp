/*
 * Draws the screen into the framebuffer and compares chosen pixels with the colours expected
 * there, for two heights of the view. Each test sets the zero line first, since the view's bottom
 * edge follows from it, then draws, then hands a table of points to one shared check. The zero
 * line is global state, so the fixture puts it back after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "display/layout.h"
#include "platform/arena.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/state.h"
#include "support/machine_fixture.h"

namespace {

// Colour numbers as the screen holds them (the low four bits of what the program passes).
constexpr uint8_t black = 0, light_grey = 7, dark_grey = 8, white = 15, magenta = 5;

struct pixel_case {
    const char* what;
    int x, y;
    uint8_t colour;
};

class LayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_machine();
        // With mouse 0 the msm_ calls do nothing, so no pointer handling takes part in the
        // drawing.
        fftscope::mouse = 0;
    }

    // Sets the zero line and rebuilds the view from it, in that order; call it before draw_screen.
    // The view's last row comes out 16 below the zero line: 370 gives 386, 260 gives 276.
    static void use_zeroline(uint32_t y) {
        fftscope::zeroline = y;
        fftscope::build_view();
    }

    static void expect_pixels(const std::vector<pixel_case>& cases) {
        // The framebuffer is indexed row first, so y comes before x. EXPECT lets the remaining
        // points be checked after a mismatch.
        for (const pixel_case& c : cases)
            EXPECT_EQ(framebuffer[c.y][c.x], c.colour)
                << c.what << " at (" << c.x << ", " << c.y << ")";
    }

    void TearDown() override { use_zeroline(370); }
};

TEST_F(LayoutTest, ScreenIsPanelAroundFramedBlackView) {
    use_zeroline(370);
    fftscope::draw_screen();
    expect_pixels({
        {"screen outline, top left", 0, 0, light_grey},
        {"screen outline, bottom right", 639, 479, light_grey},
        {"screen outline, left edge", 0, 240, light_grey},
        {"panel", 5, 5, dark_grey},
        {"panel below the view", 320, 395, dark_grey},
        {"panel beside the view", 636, 200, dark_grey},
        {"view, top left corner", 10, 10, black},
        {"view, bottom right corner", 630, 386, black},
        {"view, middle", 320, 200, black},
        {"frame, left edge", 9, 200, white},
        {"frame, top edge", 320, 9, white},
        {"frame, top left corner", 9, 9, white},
        {"frame, right edge", 631, 200, light_grey},
        {"frame, bottom edge below the cleared row", 320, 387, light_grey},
        {"separator", 320, 440, light_grey},
        {"separator at the screen's edge", 638, 440, light_grey},
    });
}

TEST_F(LayoutTest, StatisticsPanelShortensTheView) {
    use_zeroline(260);
    fftscope::draw_screen();
    expect_pixels({
        {"view's last row", 320, 276, black},
        {"view's last row, right corner", 630, 276, black},
        {"frame's bottom edge", 320, 277, light_grey},
        {"frame's right edge at the bottom", 631, 276, light_grey},
        {"frame's left edge near the bottom", 9, 270, white},
        {"table area", 320, 300, dark_grey},
        {"table area, above the light grey line", 320, 385, dark_grey},
    });
}

// Clearing blanks exactly the view: not the frame, not the table area below it.
TEST_F(LayoutTest, ClearViewTouchesOnlyTheView) {
    use_zeroline(260);
    fftscope::draw_screen();
    const std::vector<pixel_case> marks = {
        {"inside, top left", 10, 10, black},
        {"inside, bottom right", 630, 276, black},
        {"inside, middle", 320, 140, black},
        {"frame, left", 9, 100, white},
        {"frame, top", 300, 9, white},
        {"frame, right", 631, 100, light_grey},
        {"below the view", 320, 277, light_grey},
        {"table area", 320, 290, dark_grey},
    };
    for (const pixel_case& m : marks) putpixel(m.x, m.y, magenta);
    // Row 278 lies just under the frame's bottom edge at 277; marking it across the view's width
    // would show a clear that runs too far down.
    for (int x = 10; x <= 630; ++x) putpixel(x, 278, magenta);
    fftscope::clear_view();
    std::vector<pixel_case> after;
    // Here a mark's colour only tells whether it lies inside the view: black ones must be blanked,
    // the others must still be magenta.
    for (const pixel_case& m : marks)
        after.push_back({m.what, m.x, m.y, m.colour == black ? black : magenta});
    expect_pixels(after);
    // ASSERT stops at the first wrong pixel instead of reporting up to 621 of them.
    for (int x = 10; x <= 630; ++x) ASSERT_EQ(framebuffer[278][x], magenta) << "x " << x;
}

} // namespace
