// The msm_ layer over the machine's mouse driver, with the host side driven by the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/arena.h"
#include "platform/int86.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "pointer/msm.h"
#include "state/state.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"

namespace fs = fftscope;

namespace {

void reset_layer() {
    fs::mouse = 0;
    fs::mshow = 0;
    fs::msm_stat = fs::msm_nbuts = 0;
    fs::msm_xpos = fs::msm_ypos = fs::msm_butpress = 0;
    fs::msm_butstat = fs::msm_pcount = fs::msm_lxpos = fs::msm_lypos = 0;
    fs::msm_buf = nullptr;
    fs::msmdelay = 50;
}

struct point {
    int16_t x, y;
};

point driver_position() {
    fs::msm_getpos();
    return {fs::msm_xpos, fs::msm_ypos};
}

class MouseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_start_bare();
        arena_reset();
        mouse_driver_install();
        reset_layer();
    }
    void TearDown() override { mouse_driver_install(); }

    static void start_mouse() { fs::mouse = fs::msm_init(); }
};

TEST_F(MouseTest, WithoutDriverResetAnswersZero) {
    mouse_driver_remove();
    EXPECT_EQ(fs::msm_init(), 0);
    EXPECT_EQ(fs::msm_stat, 0);
    EXPECT_EQ(fs::mshow, 0);
}

// With mouse 0 no operation reaches the driver or touches the layer's variables.
TEST_F(MouseTest, WithoutMouseEveryOperationIsInert) {
    fs::msm_xpos = 11;
    fs::msm_ypos = 22;
    fs::msm_butpress = 0;
    fs::msm_butstat = 3;
    fs::msm_pcount = 4;
    fs::msm_lxpos = 5;
    fs::msm_lypos = 6;
    mouse_host_motion(50, 60);
    mouse_host_buttons(1);

    EXPECT_EQ(fs::msm_getpos(), -1);
    EXPECT_EQ(fs::msm_getbut(0), -1);
    EXPECT_EQ(fs::msm_getrel(0), -1);
    fs::msm_show();
    fs::msm_show();
    fs::msm_hide();
    fs::msm_setpos(1, 2);
    fs::msm_hlim(0, 10);
    fs::msm_vlim(0, 10);
    fs::msm_txtcur(0, 0, 0);
    EXPECT_EQ(fs::msm_save(), 0xFF);
    fs::msm_restore();

    EXPECT_EQ(fs::msm_xpos, 11);
    EXPECT_EQ(fs::msm_ypos, 22);
    EXPECT_EQ(fs::msm_butpress, 0);
    EXPECT_EQ(fs::msm_butstat, 3);
    EXPECT_EQ(fs::msm_pcount, 4);
    EXPECT_EQ(fs::msm_lxpos, 5);
    EXPECT_EQ(fs::msm_lypos, 6);
    EXPECT_EQ(fs::mshow, 0);
    EXPECT_EQ(fs::msm_buf, nullptr);

    // The driver saw neither the set-position nor the limits.
    fs::mouse = 1;
    EXPECT_EQ(fs::msm_getpos(), 1);
    EXPECT_EQ(fs::msm_xpos, 50);
    EXPECT_EQ(fs::msm_ypos, 60);
}

TEST_F(MouseTest, ResetReportsDriverAndButtons) {
    start_mouse();
    EXPECT_EQ(fs::mouse, -1); // AX = FFFFh
    EXPECT_EQ(fs::msm_stat, -1);
    EXPECT_EQ(fs::msm_nbuts, 3);
    EXPECT_EQ(fs::mshow, 0);
}

TEST_F(MouseTest, ResetCentresUnlessHostHasReported) {
    start_mouse();
    point p = driver_position();
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 240);

    mouse_host_motion(500, 400);
    fs::msm_setpos(10, 10);
    start_mouse();
    p = driver_position();
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 400);
}

TEST_F(MouseTest, ResetRestoresScreenLimitsAndClearsCounts) {
    start_mouse();
    fs::msm_hlim(100, 200);
    fs::msm_vlim(100, 200);
    mouse_host_buttons(1);
    mouse_host_buttons(0);
    start_mouse();
    mouse_host_motion(639, 0);
    const point p = driver_position();
    EXPECT_EQ(p.x, 639);
    EXPECT_EQ(p.y, 0);
    fs::msm_getbut(0);
    EXPECT_EQ(fs::msm_pcount, 0);
    fs::msm_getrel(0);
    EXPECT_EQ(fs::msm_pcount, 0);
}

TEST_F(MouseTest, SetPositionHoldsOnlyUntilHostMotion) {
    start_mouse();
    mouse_host_motion(300, 200);
    fs::msm_setpos(100, 50);
    point p = driver_position();
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    p = driver_position(); // reading again does not bring the host's position back
    EXPECT_EQ(p.x, 100);

    mouse_host_motion(301, 200);
    p = driver_position();
    EXPECT_EQ(p.x, 301);
    EXPECT_EQ(p.y, 200);
}

TEST_F(MouseTest, PositionsStayWithinLimits) {
    struct limit_case {
        const char* what;
        int16_t xmin, xmax, ymin, ymax;
        int16_t set_x, set_y; // through set-position
        int host_x, host_y;   // then through the host
        point after_set, after_host;
    };
    const limit_case cases[] = {
        {"screen", 0, 639, 0, 479, -10, 900, 700, -5, {0, 479}, {639, 0}},
        {"box", 100, 200, 50, 60, 150, 55, 10, 479, {150, 55}, {100, 60}},
        {"reversed limits swap", 200, 100, 60, 50, 250, 10, 150, 55, {200, 50}, {150, 55}},
        {"one point", 7, 7, 9, 9, 0, 0, 639, 479, {7, 9}, {7, 9}},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.what);
        start_mouse();
        fs::msm_hlim(c.xmin, c.xmax);
        fs::msm_vlim(c.ymin, c.ymax);
        fs::msm_setpos(c.set_x, c.set_y);
        point p = driver_position();
        EXPECT_EQ(p.x, c.after_set.x);
        EXPECT_EQ(p.y, c.after_set.y);
        mouse_host_motion(c.host_x, c.host_y);
        p = driver_position();
        EXPECT_EQ(p.x, c.after_host.x);
        EXPECT_EQ(p.y, c.after_host.y);
    }
}

TEST_F(MouseTest, NewLimitsPullThePositionIn) {
    start_mouse();
    mouse_host_motion(600, 400);
    fs::msm_hlim(0, 300);
    fs::msm_vlim(450, 470);
    const point p = driver_position();
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 450);
}

// The host's button changes reach the reads in order; a press shows for at least one read
// and 50 ms, so a tap (press and release in one go) acts as a click.
TEST_F(MouseTest, ButtonChangesReachTheReadsInOrderAndPressesLastAClick) {
    start_mouse();
    const struct {
        std::vector<uint16_t> host; // the host's button changes before the read
        int ms;                     // time that passes before the read
        int16_t read;
    } steps[] = {
        {{1}, 0, 1},          {{}, 100, 1}, {{0}, 0, 0},    // a press held, then let go
        {{1, 0}, 0, 1},       {{}, 49, 1},  {{}, 1, 0},     // a tap lasts 50 ms
        {{1, 0, 1, 0}, 0, 1},                               // two taps while busy...
        {{}, 50, 0},          {{}, 0, 1},   {{}, 50, 0},    // ...come one after the other
        {{3}, 0, 3},          {{2}, 50, 2}, {{6, 4}, 0, 6}, // several buttons
        {{0}, 50, 4},         {{}, 0, 0},
    };
    int read = 0;
    for (const auto& step : steps) {
        for (const uint16_t b : step.host) mouse_host_buttons(b);
        machine_sleep_us(uint64_t(step.ms) * 1000);
        EXPECT_EQ(fs::msm_getpos(), step.read) << "read " << ++read;
        EXPECT_EQ(fs::msm_butpress, step.read);
    }
}

// A tap is read where it happened, though the pointer moved on at once.
TEST_F(MouseTest, TapsAreReadWhereTheyHappened) {
    start_mouse();
    mouse_host_motion(100, 110);
    mouse_host_buttons(1);
    mouse_host_buttons(0);
    mouse_host_motion(200, 210);
    mouse_host_buttons(1);
    mouse_host_buttons(0);
    mouse_host_motion(300, 310);
    const struct {
        int ms;
        int16_t buttons, x, y;
    } reads[] = {
        {0, 1, 100, 110}, {50, 0, 100, 110}, {0, 1, 200, 210}, {50, 0, 200, 210}, {0, 0, 300, 310}};
    for (const auto& r : reads) {
        machine_sleep_us(uint64_t(r.ms) * 1000);
        EXPECT_EQ(fs::msm_getpos(), r.buttons);
        EXPECT_EQ(fs::msm_xpos, r.x);
        EXPECT_EQ(fs::msm_ypos, r.y);
    }
}

TEST_F(MouseTest, PressAndReleaseCountsPerButton) {
    start_mouse();
    mouse_host_motion(10, 20);
    mouse_host_buttons(1); // left down at (10, 20)
    mouse_host_motion(30, 40);
    mouse_host_buttons(0); // left up at (30, 40)
    mouse_host_buttons(1); // left down at (30, 40)
    mouse_host_motion(50, 60);
    mouse_host_buttons(1 | 2); // right down at (50, 60)

    EXPECT_EQ(fs::msm_getbut(0), 3); // buttons held now
    EXPECT_EQ(fs::msm_butstat, 3);
    EXPECT_EQ(fs::msm_pcount, 2);
    EXPECT_EQ(fs::msm_lxpos, 30);
    EXPECT_EQ(fs::msm_lypos, 40);

    fs::msm_getrel(0);
    EXPECT_EQ(fs::msm_pcount, 1);
    EXPECT_EQ(fs::msm_lxpos, 30);
    EXPECT_EQ(fs::msm_lypos, 40);

    fs::msm_getbut(1);
    EXPECT_EQ(fs::msm_pcount, 1);
    EXPECT_EQ(fs::msm_lxpos, 50);
    EXPECT_EQ(fs::msm_lypos, 60);

    fs::msm_getrel(1);
    EXPECT_EQ(fs::msm_pcount, 0);
    fs::msm_getbut(2);
    EXPECT_EQ(fs::msm_pcount, 0);

    // Each query clears its own count and keeps the last position.
    fs::msm_getbut(0);
    EXPECT_EQ(fs::msm_pcount, 0);
    EXPECT_EQ(fs::msm_lxpos, 30);
    fs::msm_getrel(0);
    EXPECT_EQ(fs::msm_pcount, 0);
}

TEST_F(MouseTest, HeldButtonsRepeatedDoNotCount) {
    start_mouse();
    mouse_host_buttons(1);
    mouse_host_buttons(1);
    mouse_host_buttons(1 | 8); // no fourth button
    fs::msm_getbut(0);
    EXPECT_EQ(fs::msm_pcount, 1);
    EXPECT_EQ(fs::msm_butstat, 1);
}

TEST_F(MouseTest, ButtonOutsideTheThreeCountsNothing) {
    start_mouse();
    mouse_host_motion(70, 80);
    mouse_host_buttons(7);
    for (int16_t button : {int16_t{3}, int16_t{-1}, int16_t{1000}}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(fs::msm_getbut(button), 7);
        EXPECT_EQ(fs::msm_pcount, 0);
        EXPECT_EQ(fs::msm_lxpos, 70);
        EXPECT_EQ(fs::msm_lypos, 80);
    }
}

TEST_F(MouseTest, UnknownFunctionsAndTextCursorLeaveRegisters) {
    start_mouse();
    for (uint16_t fn :
         {uint16_t{0x0A}, uint16_t{0x09}, uint16_t{0x14}, uint16_t{0x18}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(fn);
        REGS in{}, out{};
        in.x.ax = fn;
        in.x.bx = 0x1234;
        in.x.cx = 0x5678;
        in.x.dx = 0x9ABC;
        int86(0x33, &in, &out);
        EXPECT_EQ(out.x.ax, fn);
        EXPECT_EQ(out.x.bx, 0x1234);
        EXPECT_EQ(out.x.cx, 0x5678);
        EXPECT_EQ(out.x.dx, 0x9ABC);
    }
}

TEST_F(MouseTest, SaveAndRestoreRoundTrip) {
    start_mouse();
    fs::msm_hlim(10, 300);
    fs::msm_setpos(123, 45);
    mouse_host_buttons(1);
    mouse_host_buttons(0);
    ASSERT_EQ(fs::msm_save(), 0);
    ASSERT_NE(fs::msm_buf, nullptr);
    void* const saved = fs::msm_buf;

    fs::msm_hlim(0, 639);
    fs::msm_setpos(5, 5);
    fs::msm_getbut(0); // clears the press count
    fs::msm_restore();
    EXPECT_EQ(fs::msm_buf, nullptr);

    point p = driver_position();
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 45);
    fs::msm_getbut(0);
    EXPECT_EQ(fs::msm_pcount, 1);
    machine_sleep_us(50000); // the click has had its time on the reads
    driver_position();
    mouse_host_motion(600, 45);
    p = driver_position();
    EXPECT_EQ(p.x, 300); // the saved limits are back

    // The buffer went back to the heap, once: a second restore has nothing to free.
    fs::msm_restore();
    void* const again = farmalloc(16);
    EXPECT_EQ(again, saved);
}

TEST_F(MouseTest, SecondSaveReplacesTheFirstBuffer) {
    start_mouse();
    ASSERT_EQ(fs::msm_save(), 0);
    void* const first = fs::msm_buf;
    ASSERT_EQ(fs::msm_save(), 0);
    EXPECT_EQ(fs::msm_buf, first); // the first block was freed and taken again
}

TEST_F(MouseTest, SaveWithoutMemoryReportsIt) {
    start_mouse();
    std::vector<void*> blocks;
    while (void* b = farmalloc(1024)) blocks.push_back(b);
    while (void* b = farmalloc(16)) blocks.push_back(b);
    EXPECT_EQ(fs::msm_save(), 1);
    EXPECT_EQ(fs::msm_buf, nullptr);
    fs::msm_restore(); // nothing saved: nothing to do
}

// A buffer at ES:DX that would run past the end of memory is not written.
TEST_F(MouseTest, StateBufferPastTheEndOfMemoryIsRefused) {
    start_mouse();
    REGS in{}, out{};
    in.x.ax = 0x15;
    int86(0x33, &in, &out);
    const uint16_t size = out.x.bx;
    ASSERT_GT(size, 0);
    ASSERT_LT(size, 0x100);

    std::memset(arena + arena_bytes - 0x100, 0xA5, 0x100);
    const auto untouched = [] {
        for (uint32_t i = arena_bytes - 0x100; i < arena_bytes; ++i)
            if (arena[i] != 0xA5) return false;
        return true;
    };
    SREGS sregs{};
    sregs.es = 0xF000;
    in.x.ax = 0x16;
    in.x.dx = static_cast<uint16_t>(0x10001 - size); // one byte too far
    int86x(0x33, &in, &out, &sregs);
    EXPECT_TRUE(untouched());

    in.x.dx = static_cast<uint16_t>(0x10000 - size); // the last bytes of memory
    int86x(0x33, &in, &out, &sregs);
    EXPECT_FALSE(untouched());
}

// The double-click test with no release inside its first wait: 0 after 40 ms.
TEST_F(MouseTest, DoubleClickWithoutReleaseGivesUpEarly) {
    start_mouse();
    mouse_host_buttons(1);
    fs::msm_getpos();
    const uint64_t start = machine_now_us();
    EXPECT_EQ(fs::msm_chkdbl(1), 0);
    EXPECT_EQ(machine_now_us() - start, 40000u);
}

// The pointer over the window and the double-click test need a host: the headless one,
// run by a script of the test's own.
class MouseOnHost : public MouseTest {
  protected:
    void start_host(const std::string& script) {
        const std::string path = process_scratch_path("script.txt");
        std::ofstream(path) << script << "wait 100000\n";
        start_headless_machine(path);
        arena_reset();
    }
    void TearDown() override {
        machine_start_bare();
        MouseTest::TearDown();
    }
};

TEST_F(MouseOnHost, PointerShownExactlyWhileTheShowLevelIsReached) {
    start_host("");
    EXPECT_FALSE(headless_pointer_shown());
    start_mouse();
    EXPECT_FALSE(headless_pointer_shown()); // reset leaves it hidden

    struct step {
        void (*op)();
        int16_t mshow;
        bool shown;
    };
    // The driver's level never rises above shown, so two shows then a hide hide it again
    // while mshow still counts 1.
    const step steps[] = {
        {fs::msm_show, 1, true},  {fs::msm_hide, 0, false}, {fs::msm_hide, -1, false},
        {fs::msm_show, 0, false}, {fs::msm_show, 1, true},  {fs::msm_show, 2, true},
        {fs::msm_hide, 1, false}, {fs::msm_show, 2, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].op();
        EXPECT_EQ(fs::mshow, steps[i].mshow);
        EXPECT_EQ(headless_pointer_shown(), steps[i].shown);
    }

    start_mouse(); // a reset hides it
    EXPECT_EQ(fs::mshow, 0);
    EXPECT_FALSE(headless_pointer_shown());
    fs::msm_show();
    EXPECT_TRUE(headless_pointer_shown());
    mouse_driver_remove(); // no driver, no pointer
    EXPECT_FALSE(headless_pointer_shown());
}

TEST_F(MouseOnHost, RestoreBringsBackTheShowLevel) {
    start_host("");
    start_mouse();
    fs::msm_show();
    ASSERT_EQ(fs::msm_save(), 0);
    fs::msm_hide();
    fs::msm_hide();
    ASSERT_FALSE(headless_pointer_shown());
    fs::msm_restore();
    EXPECT_TRUE(headless_pointer_shown());
}

// The program sees the left button down, then asks whether it was a double click; the
// script carries on meanwhile.
TEST_F(MouseOnHost, DoubleClickFollowsTheHostBetweenWaits) {
    struct dbl_case {
        const char* what;
        const char* script; // after the first press at (100, 100) at 0 ms
        int16_t button;
        uint8_t expected;
        uint64_t elapsed_ms;
    };
    const dbl_case cases[] = {
        {"release too late", "wait 60\nrelease\n", 1, 0, 40},
        {"second press at the same place", "wait 10\nrelease\nwait 40\npress\n", 1, 1, 90},
        {"second press elsewhere", "wait 10\nrelease\nwait 10\nmove 101 100\nwait 30\npress\n", 1,
         0, 90},
        {"second press after the wait", "wait 10\nrelease\nwait 100\npress\n", 1, 0, 90},
        {"no second press", "wait 10\nrelease\n", 1, 0, 90},
        {"right button asked", "wait 10\nrelease\nwait 40\npress\n", 2, 0, 40},
    };
    for (const dbl_case& c : cases) {
        SCOPED_TRACE(c.what);
        start_host(std::string("move 100 100\npress\n") + c.script);
        start_mouse();
        ASSERT_EQ(fs::msm_getpos(), 1);
        const uint64_t start = machine_now_us();
        EXPECT_EQ(fs::msm_chkdbl(c.button), c.expected);
        EXPECT_EQ(machine_now_us() - start, c.elapsed_ms * 1000);
    }
}

} // namespace
