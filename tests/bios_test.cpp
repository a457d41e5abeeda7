/*
 * Checks the BIOS and DOS style services against a simulated clock. Registers go into int86 or
 * int86x in one record and come back in another, where the carry flag tells whether the call was
 * answered. Waits and delays move the clock, which the tests read back through machine_now_us or
 * gettime. The fixture starts the machine anew before each test, so absolute times count from 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/int86.h"
#include "platform/machine.h"

namespace {

class BiosTest : public ::testing::Test {
  protected:
    void SetUp() override { machine_start_bare(); }
};

// BX and SI get recognisable values so that a lost or altered register shows up in the
// comparisons.
REGS regs_with(uint16_t ax, uint16_t cx, uint16_t dx) {
    REGS r{};
    r.x.ax = ax;
    r.x.bx = 0x1234;
    r.x.cx = cx;
    r.x.dx = dx;
    r.x.si = 0x5678;
    r.x.cflag = 0x77; // neither 0 nor 1, so that a write shows
    return r;
}

TEST_F(BiosTest, WaitServiceAdvancesTheClockByCxDxMicroseconds) {
    // The wait is CX * 65536 + DX: 0x000F and 0x4240 give 983040 + 16960 = 1000000 microseconds.
    const struct {
        uint16_t cx, dx;
        uint64_t us;
    } cases[] = {
        {0x0000, 0x0000, 0},     {0x0000, 0x0001, 1},       {0x0000, 0xC350, 50000},
        {0x0001, 0x0000, 65536}, {0x000F, 0x4240, 1000000}, {0xFFFF, 0xFFFF, 0xFFFFFFFFull},
    };
    for (const auto& c : cases) {
        REGS in = regs_with(0x8600, c.cx, c.dx), out{};
        // The clock runs on from case to case, so only the difference is compared.
        const uint64_t before = machine_now_us();
        int86(0x15, &in, &out);
        EXPECT_EQ(machine_now_us() - before, c.us) << std::hex << c.cx << ":" << c.dx;
        EXPECT_EQ(out.x.cflag, 0);
        EXPECT_EQ(out.x.cx, c.cx);
        EXPECT_EQ(out.x.dx, c.dx);
    }
}

TEST_F(BiosTest, WaitServiceWorksWithTheSameRecordForInAndOut) {
    // Input and output are one record here, so writing the result must not spoil arguments still
    // to be read.
    REGS r = regs_with(0x8600, 0, 25000);
    int86(0x15, &r, &r);
    EXPECT_EQ(machine_now_us(), 25000u);
    EXPECT_EQ(r.x.cflag, 0);
}

// Other system services and interrupts nobody answers give the registers back as passed,
// with the carry set, and take no time.
TEST_F(BiosTest, UnansweredCallsReturnTheRegistersWithCarrySet) {
    // 0x0086 has the wait's number in AL instead of AH, and 0x60 has it in AH under another
    // interrupt; neither may wait. -1 and 256 lie outside the 256 interrupt numbers.
    const struct {
        int n;
        uint16_t ax;
    } cases[] = {{0x15, 0x8700}, {0x15, 0x0086}, {0x10, 0x0013}, {0x60, 0x8600},
                 {0x00, 0x0000}, {0xFF, 0x1234}, {-1, 0x8600},   {256, 0x8600}};
    for (const auto& c : cases) {
        REGS in = regs_with(c.ax, 0x000F, 0x4240), out{};
        REGS expected = in;
        expected.x.cflag = 1;
        EXPECT_EQ(int86(c.n, &in, &out), c.ax);
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0) << std::hex << c.n << " " << c.ax;
        EXPECT_EQ(machine_now_us(), 0u);
    }
}

void answer_with_bx(REGS* regs, SREGS* sregs) {
    regs->x.ax = regs->x.bx;
    regs->x.cflag = 0;
    sregs->es = 0xB800;
}

TEST_F(BiosTest, InstalledHandlerAnswersUntilRemoved) {
    int86_install(0x33, answer_with_bx);
    REGS in = regs_with(0, 0, 0), out{};
    SREGS sregs{};
    EXPECT_EQ(int86x(0x33, &in, &out, &sregs), 0x1234);
    EXPECT_EQ(out.x.ax, 0x1234);
    EXPECT_EQ(out.x.cflag, 0);
    EXPECT_EQ(sregs.es, 0xB800);
    EXPECT_EQ(in.x.ax, 0); // the caller's input record is left alone
    EXPECT_EQ(int86(0x33, &in, &out), 0x1234);

    int86_install(0x33, nullptr);
    // AX went in as 0 and comes back unchanged, with the carry set: the interrupt is unanswered
    // again.
    EXPECT_EQ(int86(0x33, &in, &out), 0);
    EXPECT_EQ(out.x.cflag, 1);
}

TEST_F(BiosTest, GettimeSplitsTheTimeSinceStart) {
    const struct {
        uint64_t us;
        dos_time t; // min, hour, hund, sec
    } cases[] = {
        {0, {0, 0, 0, 0}},
        {999999, {0, 0, 99, 0}},
        {1000000, {0, 0, 0, 1}},
        {59990000, {0, 0, 99, 59}},
        {(3600 + 2 * 60 + 3) * 1000000ull + 450000, {2, 1, 45, 3}},
        {25 * 3600 * 1000000ull, {0, 1, 0, 0}}, // the day wraps
    };
    for (const auto& c : cases) {
        // gettime counts from the machine's start, so each case restarts it. 3723.45 s reads as
        // 1:02:03.45, and 999999 microseconds give 99 hundredths, cut and not rounded.
        machine_start_bare();
        machine_sleep_us(c.us);
        dos_time t{};
        gettime(&t);
        EXPECT_EQ(t.ti_hour, c.t.ti_hour) << c.us;
        EXPECT_EQ(t.ti_min, c.t.ti_min) << c.us;
        EXPECT_EQ(t.ti_sec, c.t.ti_sec) << c.us;
        EXPECT_EQ(t.ti_hund, c.t.ti_hund) << c.us;
    }
}

TEST_F(BiosTest, DelaySleepsMilliseconds) {
    delay(0);
    EXPECT_EQ(machine_now_us(), 0u);
    delay(150);
    EXPECT_EQ(machine_now_us(), 150000u);
    // The clock is not restarted between the delays, so the expected time includes the earlier 150
    // ms.
    delay(4000000); // more than 32 bits of microseconds
    EXPECT_EQ(machine_now_us(), 150000u + 4000000000ull);
}

} // namespace
