/*
 * Checks the port bus through its own calls: ports_claim gives a range of ports to a pair of
 * handlers, and inportb and outportb reach the claim that answers. The fake handlers log what they
 * are given in two global vectors, so a test can tell a device that was called from a bus that
 * answered by itself, even where both give FFh. The fixture resets the bus and empties both logs
 * before each test, and resets the bus again afterwards.
 */
#include "platform/ports.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// What the fake devices saw: the port number each handler was given, and the value.
std::vector<std::pair<uint16_t, uint8_t>> writes;
std::vector<uint16_t> reads;

// The answer is the port's low byte, so a read shows which port the handler was given: port 22Ah
// gives 2Ah.
uint8_t read_low_byte(uint16_t port) {
    reads.push_back(port);
    return static_cast<uint8_t>(port);
}
void record_write(uint16_t port, uint8_t value) {
    writes.emplace_back(port, value);
}
uint8_t read_zero(uint16_t) {
    return 0;
}

class PortsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ports_reset();
        writes.clear();
        reads.clear();
    }
    void TearDown() override { ports_reset(); }
};

TEST_F(PortsTest, UnclaimedPortsReadFFAndIgnoreWrites) {
    ports_claim(0x220, 0x10, read_low_byte, record_write);
    // The claim covers 220h to 22Fh, so 21Fh and 230h are the ports just outside its two ends.
    for (uint16_t port : {0x0000, 0x021F, 0x0230, 0x0388, 0xFFFF}) {
        EXPECT_EQ(inportb(port), 0xFF) << std::hex << port;
        outportb(port, 0x12);
    }
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(reads.empty());
}

TEST_F(PortsTest, HandlersGetTheFullPortNumberAcrossTheClaim) {
    ports_claim(0x220, 0x10, read_low_byte, record_write);
    EXPECT_EQ(inportb(0x220), 0x20);
    EXPECT_EQ(inportb(0x22A), 0x2A);
    EXPECT_EQ(inportb(0x22F), 0x2F);
    outportb(0x226, 1);
    outportb(0x22C, 0xD1);
    EXPECT_EQ(reads, (std::vector<uint16_t>{0x220, 0x22A, 0x22F}));
    EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x226, 1}, {0x22C, 0xD1}}));
}

TEST_F(PortsTest, ClaimsAtTheEdgesOfThePortSpace) {
    ports_claim(0x0000, 0x10, read_low_byte, record_write);
    ports_claim(0xFFF0, 0x10, read_low_byte, record_write);
    ports_claim(0x0083, 1, read_low_byte, record_write);
    EXPECT_EQ(inportb(0x0000), 0x00);
    EXPECT_EQ(inportb(0x000F), 0x0F);
    EXPECT_EQ(inportb(0x0010), 0xFF);
    EXPECT_EQ(inportb(0x0082), 0xFF);
    EXPECT_EQ(inportb(0x0083), 0x83);
    EXPECT_EQ(inportb(0x0084), 0xFF);
    EXPECT_EQ(inportb(0xFFFF), 0xFF); // the handler's own answer for port FFFFh
    // FFh is also what an unclaimed port reads, so only the log proves that the handler was
    // called.
    EXPECT_EQ(reads.back(), 0xFFFF);
}

TEST_F(PortsTest, WriteOnlyDeviceReadsFF) {
    ports_claim(0x83, 1, nullptr, record_write);
    EXPECT_EQ(inportb(0x83), 0xFF);
    outportb(0x83, 2);
    EXPECT_EQ(writes.size(), 1u);
}

// Installing a device again, as every test that starts the sound card does, reuses its
// claims rather than filling the bus.
TEST_F(PortsTest, ClaimingTheSameRangeAgainReplacesTheClaim) {
    for (int i = 0; i < 100; ++i) {
        ports_claim(0x220, 0x10, read_zero, nullptr);
        ports_claim(0x220, 0x10, read_low_byte, record_write);
    }
    EXPECT_EQ(inportb(0x22A), 0x2A);
    outportb(0x22C, 0xD1);
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(PortsTest, LatestOverlappingClaimWins) {
    ports_claim(0x220, 0x10, read_low_byte, record_write);
    ports_claim(0x22A, 1, read_zero, nullptr);
    EXPECT_EQ(inportb(0x22A), 0x00);
    EXPECT_EQ(inportb(0x22B), 0x2B);
    ports_claim(0x220, 0x10, read_low_byte, record_write); // claimed again: latest once more
    EXPECT_EQ(inportb(0x22A), 0x2A);
}

TEST_F(PortsTest, LatestClaimWinsAndResetReleasesEveryClaim) {
    ports_claim(0x220, 0x10, read_low_byte, record_write);
    ports_claim(0x220, 0x10, read_zero, nullptr);
    EXPECT_EQ(inportb(0x22E), 0x00);
    // The newest claim has no write handler, and the write is dropped, not passed on to
    // record_write in the claim under it.
    outportb(0x22C, 0x40);
    EXPECT_TRUE(writes.empty());
    ports_reset();
    EXPECT_EQ(inportb(0x22E), 0xFF);
}

} // namespace
