// The card driver at the port level: every byte it sends, in order, against a logging bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "state/state.h"
#include "support/machine_fixture.h"

namespace {

using Log = std::vector<std::string>;

// A bus that logs every access and answers as a ready card whose transfers have ended.
Log bus;
// Data byte read at 22Ah; AAh is the answer a Sound Blaster DSP gives after a reset.
uint8_t dsp_answer = 0xAA;
// Bit 7 set means the DSP has a byte to read.
uint8_t read_status_bits = 0x80;
// Number of further reads of 22Ch that show the DSP as busy.
int write_busy_reads = 0;
// Remaining count of DMA channel 1. The controller counts down past zero, so FFFFh means that the
// transfer has ended.
uint16_t dma_count_value = 0xFFFF;
// Bit 1 is channel 1's terminal count.
uint8_t dma_status_value = 0x02;
// Plays the part of the controller's byte flip-flop: the count register gives its low byte, then
// its high byte, through one port.
bool count_high_next = false;
int ready_at_status_read = 0; // 0: every read of 22Eh shows read_status_bits
int status_reads = 0;

// One access as text, such as "w 22C 40": direction, port in three hex digits, value in two.
std::string entry(char dir, uint16_t port, uint8_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%c %03X %02X", dir, port, value);
    return text;
}

uint8_t answer(uint16_t port) {
    switch (port) {
    case 0x22A: return dsp_answer;
    case 0x22C: return write_busy_reads-- > 0 ? 0x80 : 0x00;
    case 0x22E:
        ++status_reads;
        // Ready on that one read and on no other, so a test can choose exactly which try succeeds.
        if (ready_at_status_read) return status_reads == ready_at_status_read ? 0x80 : 0x00;
        return read_status_bits;
    case 0x08: return dma_status_value;
    case 0x03:
        count_high_next = !count_high_next;
        // The flag is flipped before it is used, so the first read after a reset gives the low
        // byte: 1234h is read as 34h, then 12h.
        return uint8_t(count_high_next ? dma_count_value : dma_count_value >> 8);
    default: return 0xFF;
    }
}

uint8_t bus_in(uint16_t port) {
    const uint8_t value = answer(port);
    bus.push_back(entry('r', port, value));
    return value;
}

void bus_out(uint16_t port, uint8_t value) {
    bus.push_back(entry('w', port, value));
}

// Drops the polling reads, so that a test of the bytes sent does not depend on how often the
// driver looks at a status port.
Log writes_only() {
    Log w;
    for (const std::string& e : bus)
        if (e[0] == 'w') w.push_back(e);
    return w;
}

// Sets up the machine, claims the DMA controller's ports, channel 1's page register and the card's
// sixteen ports for the logging bus, and puts the bus's answers back to those of a ready card. The
// claims come after ports_reset, which would drop them.
class SbLibBus : public testing::Test {
  protected:
    void SetUp() override {
        fftscope::reset_program();
        machine_start_bare();
        arena_reset();
        ports_reset();
        ports_claim(0x00, 0x10, bus_in, bus_out);
        ports_claim(0x83, 1, bus_in, bus_out);
        ports_claim(0x220, 0x10, bus_in, bus_out);
        bus.clear();
        dsp_answer = 0xAA;
        read_status_bits = 0x80;
        write_busy_reads = 0;
        dma_count_value = 0xFFFF;
        dma_status_value = 0x02;
        // An odd number of count reads in an earlier test would otherwise swap the low and high
        // bytes here.
        count_high_next = false;
        ready_at_status_read = status_reads = 0;
        // Stands in for sbmalloc, which these tests do not call; it is the 02 written to the page
        // register at port 83h.
        fftscope::aligned_physical = 2;
    }
};

struct StartCase {
    const char* name;
    void (*start)(uint16_t);
    uint16_t length;
    Log writes;
};

// The expected programming of DMA channel 1. The channel is masked first, so that it cannot run
// half programmed, and unmasked last. The write to 00Ch resets the flip-flop, without which the
// low and high bytes of address and count could be swapped.
Log dma_program(const char* mode, const char* count_low, const char* count_high) {
    return {"w 00A 05",
            "w 00C 00",
            std::string("w 00B ") + mode,
            "w 002 00",
            "w 002 00",
            "w 083 02",
            std::string("w 003 ") + count_low,
            std::string("w 003 ") + count_high,
            "w 00A 01"};
}

Log joined(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SbLibBus, TransferStartsProgramTheControllerThenTheDsp) {
    // Controller and DSP both take the length minus one: 1024 becomes 03FFh, 1 becomes 0000h and
    // 65000 becomes FDE7h. Command 24h carries the length itself, while the 48h forms set it
    // beforehand and start with a last byte, 91h or 99h.
    const StartCase cases[] = {
        {"sbplay 1024", fftscope::sbplay, 1024,
         joined(dma_program("49", "FF", "03"), {"w 22C 48", "w 22C FF", "w 22C 03", "w 22C 91"})},
        {"sbrec 1024", fftscope::sbrec, 1024,
         joined(dma_program("45", "FF", "03"), {"w 22C 24", "w 22C FF", "w 22C 03"})},
        {"sbrec2 1024", fftscope::sbrec2, 1024,
         joined(dma_program("45", "FF", "03"), {"w 22C 48", "w 22C FF", "w 22C 03", "w 22C 99"})},
        {"sbplay 1", fftscope::sbplay, 1,
         joined(dma_program("49", "00", "00"), {"w 22C 48", "w 22C 00", "w 22C 00", "w 22C 91"})},
        {"sbrec 65000", fftscope::sbrec, 65000,
         joined(dma_program("45", "E7", "FD"), {"w 22C 24", "w 22C E7", "w 22C FD"})},
        // A length of 0 would program 65,536 bytes, past the buffer: nothing starts.
        {"sbplay 0", fftscope::sbplay, 0, {}},
        {"sbrec 0", fftscope::sbrec, 0, {}},
        {"sbrec2 0", fftscope::sbrec2, 0, {}},
    };
    for (const StartCase& c : cases) {
        // Without this, a zero length would be compared with the writes of the case before it.
        bus.clear();
        c.start(c.length);
        EXPECT_EQ(writes_only(), c.writes) << c.name;
    }
}

TEST_F(SbLibBus, DspwriteWaitsWhileTheDspIsBusy) {
    write_busy_reads = 3;
    fftscope::dspwrite(0x40);
    // Three busy reads and the ready one make four, and the byte goes out only after the last.
    EXPECT_EQ(bus, (Log{"r 22C 80", "r 22C 80", "r 22C 80", "r 22C 00", "w 22C 40"}));
}

TEST_F(SbLibBus, SbsettcAcknowledgesThenSendsTheTimeConstant) {
    fftscope::sbsettc(0xD2);
    // Command and operand each get their own wait for the DSP.
    EXPECT_EQ(bus, (Log{"r 22E 80", "r 22C 00", "w 22C 40", "r 22C 00", "w 22C D2"}));
}

TEST_F(SbLibBus, SbinitResetsThenFindsTheAnswer) {
    fftscope::sbinit();
    // Between raising and dropping the reset line come four reads of the same port, which answers
    // FFh here as it has no case of its own. The data port is read only after 22Eh shows that a
    // byte is there.
    EXPECT_EQ(bus, (Log{"r 22E 80", "w 226 01", "r 226 FF", "r 226 FF", "r 226 FF", "r 226 FF",
                        "w 226 00", "r 22E 80", "r 22A AA"}));
}

struct NotFoundCase {
    const char* name;
    bool card;
    uint8_t status_bits, answer;
};

TEST_F(SbLibBus, SbinitGivesUpAfterAHundredTries) {
    const NotFoundCase cases[] = {
        {"no card on the bus", false, 0, 0},
        {"a DSP with nothing to read", true, 0x00, 0xAA},
        {"a DSP with the wrong answer", true, 0x80, 0x55},
    };
    for (const NotFoundCase& c : cases) {
        // The statement runs in a child process, so the released ports and changed answers do not
        // reach the next case.
        EXPECT_EXIT(
            {
                if (!c.card) ports_reset();
                read_status_bits = c.status_bits;
                dsp_answer = c.answer;
                console_set_graphics(true); // the message goes over the graphics screen
                fftscope::sbinit();
            },
            testing::ExitedWithCode(1), "Sound Blaster not found at 0220h\n")
            << c.name;
    }
}

TEST_F(SbLibBus, SbinitTriesExactlyAHundredTimes) {
    // The first read of 22Eh comes before the reset; try t is read t + 1.
    ready_at_status_read = 101;
    fftscope::sbinit();
    ready_at_status_read = 102;
    EXPECT_EXIT(
        {
            console_set_graphics(true);
            fftscope::sbinit();
        },
        testing::ExitedWithCode(1), "Sound Blaster not found");
}

TEST_F(SbLibBus, DmacountReadsLowThenHighAndAcknowledgesTheEnd) {
    dma_count_value = 0xFFFF;
    EXPECT_EQ(fftscope::dmacount(), 0xFFFF);
    // Only a count of FFFFh leads to the read of 22Eh; the transfer still running below is left
    // unacknowledged.
    EXPECT_EQ(bus, (Log{"r 003 FF", "r 003 FF", "r 22E 80"}));
    bus.clear();
    dma_count_value = 0x1234;
    EXPECT_EQ(fftscope::dmacount(), 0x1234);
    EXPECT_EQ(bus, (Log{"r 003 34", "r 003 12"}));
}

TEST_F(SbLibBus, DmastatusKeepsOnlyChannelOnesTerminalCount) {
    // FFh and FDh differ only in bit 1, so the other channels' bits are shown to have no effect.
    const uint8_t cases[][2] = {{0xFF, 2}, {0x02, 2}, {0xFD, 0}, {0x00, 0}};
    for (const auto& c : cases) {
        dma_status_value = c[0];
        EXPECT_EQ(fftscope::dmastatus(), c[1]) << "status " << int(c[0]);
    }
}

TEST_F(SbLibBus, RecSampleSendsTheTimeConstantOfTheRate) {
    struct {
        uint16_t rate_hz;
        // The expected constant is 256 - 1000000 / rate, cut to a whole number at the end: 11025
        // Hz gives 256 - 90.7 = 165.3, so 165. Truncating the quotient first would give 166.
        uint8_t ca;
    } const cases[] = {{11025, 165},
                       {22050, 0xD2},
                       {44100, 233},
                       {8000, 131},
                       {48000, 235},
                       // no rate: the card's slowest, rather than a division by zero
                       {0, 0}};
    fftscope::dLen = 1024;
    for (const auto& c : cases) {
        fftscope::nSamplesPerSec = c.rate_hz;
        bus.clear();
        fftscope::rec_sample();
        EXPECT_EQ(fftscope::ca, c.ca) << c.rate_hz << " Hz";
        const Log w = writes_only();
        // Stops here if too little was written, since the next lines index the log.
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(w[0], "w 22C 40");
        EXPECT_EQ(w[1], entry('w', 0x22C, c.ca)) << c.rate_hz << " Hz";
        EXPECT_EQ(fftscope::Len, 1024u);
    }
}

TEST_F(SbLibBus, RecSampleWaitsForTheTerminalCountAfterOneDiscardedRead) {
    fftscope::nSamplesPerSec = 22050;
    fftscope::dLen = 512;
    fftscope::rec_sample();
    int dma_status_reads = 0;
    for (const std::string& e : bus) dma_status_reads += e.compare(0, 5, "r 008") == 0;
    // The bus shows the terminal count from the first read on, so the second read proves that the
    // first was ignored.
    EXPECT_EQ(dma_status_reads, 2); // one discarded, one that saw the count
}

TEST_F(SbLibBus, PlaySampleSkipsAnEmptyBlockAndLiveInput) {
    fftscope::nSamplesPerSec = 22050;
    fftscope::wave = 1;
    fftscope::Len = 0;
    fftscope::play_sample();
    EXPECT_TRUE(bus.empty());
    // Now the block has a length but wave is 0, so each condition is seen to stop playback by
    // itself before both are met.
    fftscope::wave = 0;
    fftscope::Len = 1024;
    fftscope::play_sample();
    EXPECT_TRUE(bus.empty());
    fftscope::wave = 1;
    fftscope::play_sample();
    EXPECT_EQ(writes_only().back(), "w 22C 91");
}

class SbMalloc : public testing::Test {
  protected:
    void SetUp() override { machine_start_bare(); }
};

TEST_F(SbMalloc, BufferStartsAtTheFirstPageBoundaryInsideTheBlock) {
    struct {
        uint32_t heap_base; // the block starts 16 bytes above it
        uint8_t page;
    } const cases[] = {
        {0x12340, 2}, // 1234:0010h, 12350h
        {0x1FFF0, 2}, // exactly on a boundary: that page
        {0x20000, 3},
        {0x0FFF0, 1},
    };
    // The block starts at heap_base + 16 and its address is rounded up to a multiple of 64 KB:
    // 12350h gives 20000h, page 2, while 20010h has just passed a boundary and gives 30000h, page
    // 3.
    for (const auto& c : cases) {
        arena_reset(c.heap_base);
        fftscope::sbmalloc();
        EXPECT_EQ(phys_addr(fftscope::data), c.heap_base + 16);
        EXPECT_EQ(fftscope::aligned_physical, c.page) << std::hex << c.heap_base;
        EXPECT_EQ(FP_SEG(fftscope::aligned) * 16u + FP_OFF(fftscope::aligned), uint32_t(c.page)
                                                                                   << 16);
        // The largest block fits behind it, inside the reserved bytes.
        EXPECT_LE(phys_addr(fftscope::aligned) + 65000, phys_addr(fftscope::data) + 131000);
    }
}

TEST_F(SbMalloc, ShortHeapEndsTheProgram) {
    // Leaves 100000 bytes below the top of conventional memory, fewer than the 131000 the block
    // needs.
    arena_reset(conventional_top - 100000);
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // text mode prints on stdout
            fftscope::sbmalloc();
        },
        testing::ExitedWithCode(1), "Memory Allocation Error\n");
}

} // namespace
