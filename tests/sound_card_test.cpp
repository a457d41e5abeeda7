// The virtual card behind the ports: the DSP's handshake and commands, the 8237's
// registers, and transfers paced on the virtual clock, through the driver.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "host/headless/null_audio.h"
#include "platform/arena.h"
#include "platform/audio_device.h"
#include "platform/console.h"
#include "platform/dsp.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/ports.h"
#include "platform/sound_card.h"
#include "state/state.h"
#include "support/machine_fixture.h"

namespace {

// A live test device on the virtual clock: its input gives what `arrived` allows, its
// output queue drains as virtual time passes.
struct FakeLive {
    uint32_t arrived = 0; // samples of input the device has, counting up from 0
    // Number of the next sample to hand out, never above `arrived`. A sample's value is the low
    // byte of its number, so a lost or repeated one shows up in the buffer.
    uint32_t taken = 0;
    // Virtual time at which everything played so far will have sounded. The queue is this moment
    // less the present one, so nothing has to drain it step by step.
    uint64_t queue_end_us = 0;
    uint32_t rate_hz = 0;
    uint32_t gaps = 0; // plays that found the queue already empty, after the first
    uint32_t plays = 0;
    uint32_t block_len = 0;
    bool gone = false; // the device stopped, as a sound server that went away
};
FakeLive fake;

bool fake_open(const machine_config&) {
    return true;
}
void fake_close() {}
// Stands in two places of each device table, so `gone` takes both away at once.
bool live() {
    return !fake.gone;
}
void fake_capture_start(uint32_t rate_hz, uint32_t block_len) {
    fake.rate_hz = rate_hz;
    fake.block_len = block_len;
}
// Gives what has arrived, up to `max`, and never waits: the result may be short or 0. Numbering
// runs on between calls, so a block of 1024 is followed by sample 1024.
uint32_t fake_capture(uint8_t* dst, uint32_t max) {
    uint32_t n = 0;
    while (n < max && fake.taken < fake.arrived) dst[n++] = uint8_t(fake.taken++);
    return n;
}
// The comparison comes before the subtraction because the times are unsigned: a queue that ended
// in the past would otherwise wrap to a huge length.
uint64_t fake_queued_us() {
    const uint64_t now = machine_now_us();
    return fake.queue_end_us > now ? fake.queue_end_us - now : 0;
}
void fake_play(const uint8_t*, uint32_t n, uint32_t rate_hz) {
    const uint64_t now = machine_now_us();
    // Must come before the next line, which moves a lapsed end up to the present and so would hide
    // the gap. A block that arrives exactly as the queue ends is no gap.
    if (fake.plays++ > 0 && fake.queue_end_us < now) ++fake.gaps;
    if (fake.queue_end_us < now) fake.queue_end_us = now;
    fake.queue_end_us += uint64_t(n) * 1000000 / rate_hz;
}
bool fail_open(const machine_config&) {
    return false;
}

const AudioDevice fake_live = {
    "fake",       "test",    fake_open,      fake_close, live,   live, fake_capture_start,
    fake_capture, fake_play, fake_queued_us, nullptr,    nullptr};
// Differs from `fake_live` in its open function alone, so a silent DSP can only come from the
// refused open.
const AudioDevice no_device = {
    "none",       "test",    fail_open,      fake_close, live,   live, fake_capture_start,
    fake_capture, fake_play, fake_queued_us, nullptr,    nullptr};

// Rounds up to whole microseconds: 1024 samples at 22050 Hz last 46439.9 us and give 46440.
uint64_t block_us(uint32_t samples, uint32_t rate_hz) {
    return (uint64_t(samples) * 1000000 + rate_hz - 1) / rate_hz;
}

class SoundCard : public testing::Test {
  protected:
    void SetUp() override { install(&null_audio); }
    // Builds the whole machine anew around the device, so a test may call it again after SetUp to
    // change devices. It also clears `fake` and resets the program's settings: set `fake.arrived`,
    // `wave` or `Len` after it, not before.
    void install(const AudioDevice* device) {
        machine_start_bare();
        arena_reset();
        ports_reset();
        sound_card_install(device, machine_config{});
        fftscope::sbmalloc();
        fake = FakeLive{};
        fftscope::reset_program();
    }
    // Starts a transfer and reads the status until the terminal count, at most `limit`
    // times; returns the number of reads that saw it and the reads before the first.
    struct Reads {
        // `before` means something only when `seen` is not 0; with no terminal count it stays 0
        // too.
        int seen = 0, before = 0;
    };
    // Makes all `limit` reads even after the count was seen, so a terminal count reported twice
    // gives `seen` 2. The caller has to start the transfer first.
    Reads poll_status(int limit) {
        Reads r;
        for (int i = 0; i < limit; ++i) {
            if (fftscope::dmastatus()) {
                if (r.seen++ == 0) r.before = i;
            }
        }
        return r;
    }
};

TEST_F(SoundCard, ResetHandshakeAnswersAA) {
    EXPECT_EQ(inportb(0x22E) & 0x80, 0) << "nothing to read before a reset";
    outportb(0x226, 0); // no pulse, no answer
    EXPECT_EQ(inportb(0x22E) & 0x80, 0);
    outportb(0x226, 1);
    EXPECT_EQ(inportb(0x22E) & 0x80, 0) << "the answer comes after the falling edge";
    outportb(0x226, 0);
    EXPECT_EQ(inportb(0x22E) & 0x80, 0x80);
    EXPECT_EQ(inportb(0x22A), 0xAA);
    EXPECT_EQ(inportb(0x22E) & 0x80, 0) << "the answer is read once";
    EXPECT_EQ(inportb(0x22C) & 0x80, 0) << "ready for a command";
    // With no card sbinit ends the process, so returning from it is the check.
    fftscope::sbinit(); // finds it again
}

TEST_F(SoundCard, NoAudioDeviceLeavesTheDspSilent) {
    install(&no_device);
    EXPECT_EQ(inportb(0x08), 0) << "the DMA controller is on the main board all the same";
    // The statement runs in a child process, so the program's exit does not end the test run.
    EXPECT_EXIT(
        {
            console_set_graphics(true);
            fftscope::sbinit();
        },
        testing::ExitedWithCode(1), "Sound Blaster not found at 0220h\n");
}

// The address and count registers are 16 bits wide behind 8-bit ports, low byte first, and share
// one flip-flop that port 0x0C clears. A pair of writes brings it back to the low byte, so port
// 0x02 can follow 0x03 without another clear.
TEST_F(SoundCard, ControllerRegistersGoThroughTheFlipFlop) {
    outportb(0x0C, 0);
    outportb(0x03, 0x34);
    outportb(0x03, 0x12);
    outportb(0x02, 0xCD);
    outportb(0x02, 0xAB);
    outportb(0x83, 0x07);
    outportb(0x0C, 0);
    EXPECT_EQ(inportb(0x03), 0x34);
    EXPECT_EQ(inportb(0x03), 0x12);
    EXPECT_EQ(inportb(0x02), 0xCD);
    EXPECT_EQ(inportb(0x02), 0xAB);
    EXPECT_EQ(inportb(0x83), 0x07);
    // Half a write changes half the register: 0x1234 becomes 0x1278. Without the clear that
    // follows, the next read would give the high byte first.
    outportb(0x03, 0x78); // the flip-flop is left on the low byte
    outportb(0x0C, 0);
    EXPECT_EQ(inportb(0x03), 0x78);
    EXPECT_EQ(inportb(0x03), 0x12);
}

TEST_F(SoundCard, TimeConstantsSetTheirRates) {
    struct {
        uint8_t tc;
        uint32_t rate_hz;
    } const cases[] = {
        {131, 8000},  {165, 11025}, {193, 16000}, {210, 22050},
        {224, 32000}, {233, 44100}, {235, 48000}, // the standard rates, not 1,000,000 / (256 - tc)
        {0, 3906},    {156, 10000}, {206, 20000}, {255, 1000000},
    };
    // The last four cases follow the formula, cut to whole hertz: 1,000,000 / 256 gives 3906. Time
    // constant 210 would give 21739 by it, but stands for 22050.
    for (const auto& c : cases) EXPECT_EQ(dsp_rate_hz(c.tc), c.rate_hz) << "tc " << int(c.tc);
}

TEST_F(SoundCard, TerminalCountArrivesOncePerTransfer) {
    struct {
        const char* name;
        void (*start)(uint16_t);
    } const cases[] = {
        {"sbrec", fftscope::sbrec}, {"sbrec2", fftscope::sbrec2}, {"sbplay", fftscope::sbplay}};
    for (const auto& c : cases) {
        // The second round would show a terminal count left over from the first.
        for (int transfer = 0; transfer < 2; ++transfer) {
            const uint64_t t0 = machine_now_us();
            fftscope::sbsettc(210);
            c.start(1024);
            // Nothing here sleeps, so the status reads themselves have to carry the virtual clock
            // to the block's end. Later reads must find the bit gone, as reading the status clears
            // it.
            const Reads r = poll_status(20);
            EXPECT_EQ(r.seen, 1) << c.name;
            EXPECT_EQ(r.before, 1) << c.name << ": the first read sees no stale count";
            EXPECT_EQ(fftscope::dmacount(), 0xFFFF) << c.name;
            EXPECT_GE(machine_now_us() - t0, block_us(1024, 22050)) << c.name;
        }
    }
}

TEST_F(SoundCard, BlockTakesItsLengthOverTheRateOfTheClock) {
    struct {
        uint16_t rate_hz;
        uint32_t len;
    } const cases[] = {{22050, 1024}, {11025, 8192}, {44100, 128}, {10000, 1000}};
    for (const auto& c : cases) {
        fftscope::nSamplesPerSec = c.rate_hz;
        fftscope::dLen = c.len;
        uint64_t t0 = machine_now_us();
        fftscope::rec_sample();
        // Equality is possible because only virtual time counts, however slow the host is.
        EXPECT_EQ(machine_now_us() - t0, block_us(c.len, c.rate_hz)) << c.rate_hz;
        fftscope::wave = 1;
        // Playing takes its length from `Len`, where recording takes `dLen`.
        fftscope::Len = c.len;
        t0 = machine_now_us();
        fftscope::play_sample();
        EXPECT_EQ(machine_now_us() - t0, block_us(c.len, c.rate_hz)) << c.rate_hz;
    }
}

TEST_F(SoundCard, CountRunsDownAsTheBlockSounds) {
    fftscope::sbsettc(156); // 10,000 Hz
    fftscope::sbrec(1000);
    // The controller holds the length less one, and wraps to 0xFFFF after the last sample.
    EXPECT_EQ(fftscope::dmacount(), 999);
    machine_sleep_us(25000);
    // 25 ms at 10,000 Hz are 250 samples, which leaves 749.
    EXPECT_EQ(fftscope::dmacount(), 999 - 250);
    machine_sleep_us(75000);
    EXPECT_EQ(fftscope::dmacount(), 0xFFFF);
    // Bit 1 is the terminal count of channel 1.
    EXPECT_EQ(fftscope::dmastatus(), 2);
}

TEST_F(SoundCard, PacedRecordingIsSilenceFromTheNullDevice) {
    // A fill that is not silence (128 in unsigned 8-bit sound) tells written bytes from untouched
    // ones.
    std::memset(fftscope::aligned, 0x55, 2048);
    fftscope::rec_sample();
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(fftscope::aligned[i], 128) << i;
    EXPECT_EQ(fftscope::aligned[1024], 0x55) << "nothing beyond the block";
}

TEST_F(SoundCard, ResetAbandonsATransfer) {
    fftscope::sbsettc(210);
    fftscope::sbrec(1024);
    fftscope::sbinit();
    // Without the reset the second read would see the terminal count. The count still at 1023
    // shows that no sample moved.
    EXPECT_EQ(poll_status(5).seen, 0);
    EXPECT_EQ(fftscope::dmacount(), 1023);
}

TEST_F(SoundCard, MaskedChannelMovesNothing) {
    fftscope::sbsettc(210);
    fftscope::sbrec(1024);
    // Sets the mask bit (4) of channel 1.
    outportb(0x0A, 0x05);
    EXPECT_EQ(poll_status(5).seen, 0);
    EXPECT_EQ(fftscope::dmacount(), 1023);
}

TEST_F(SoundCard, LiveInputThatHasTheBlockAlreadyEndsAtOnce) {
    install(&fake_live);
    fake.arrived = 3000; // more than two blocks waiting
    const uint64_t t0 = machine_now_us();
    fftscope::rec_sample();
    EXPECT_EQ(machine_now_us(), t0) << "no wait for samples already there";
    EXPECT_EQ(fake.block_len, 1024u);
    EXPECT_EQ(fake.rate_hz, 22050u);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(fftscope::aligned[i], uint8_t(i)) << i;
    fftscope::rec_sample();
    // 1024 is a multiple of 256, so the second block repeats the first one's pattern; a few
    // samples lost between the two would shift it.
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(fftscope::aligned[i], uint8_t(1024 + i)) << i;
}

TEST_F(SoundCard, LiveInputThatStopsEndsTheTransferAfterATimeOut) {
    install(&fake_live);
    fake.arrived = 100;
    std::memset(fftscope::aligned, 0x55, 1024);
    testing::internal::CaptureStderr();
    const uint64_t t0 = machine_now_us();
    fftscope::rec_sample();
    const uint64_t waited = machine_now_us() - t0;
    // The 100 samples went to the first transfer, so this one gets none and times out as well.
    fftscope::rec_sample();
    const std::string err = testing::internal::GetCapturedStderr();
    // The time-out comes on top of the block's own 46440 us: between one and three seconds more.
    EXPECT_GE(waited, block_us(1024, 22050) + 1000000);
    EXPECT_LE(waited, block_us(1024, 22050) + 3000000);
    EXPECT_EQ(err, "fftscope: the audio input stopped answering; the transfer ended\n")
        << "one line, however many transfers time out";
    // The first transfer left 0 to 99 here; silence shows that the second wrote over them.
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(fftscope::aligned[i], 128) << "the second block";
    for (uint32_t i = 100; i < 1024; ++i) ASSERT_EQ(fftscope::aligned[i], 128) << i;
}

// A device that goes away in the middle of a block leaves the rest of it to the clock: the
// block ends on time, in silence, with no time-out and no line about one.
TEST_F(SoundCard, LiveDeviceThatGoesAwayHandsTheBlockToTheClock) {
    install(&fake_live);
    fake.arrived = 100;
    std::memset(fftscope::aligned, 0x55, 1024);
    testing::internal::CaptureStderr();
    const uint64_t t0 = machine_now_us();
    fftscope::sbsettc(210);
    fftscope::sbrec(1024);
    // Lets the card take the 100 samples while the device is still there.
    fftscope::dmastatus();
    fake.gone = true;
    while (fftscope::dmastatus() == 0) {
    }
    const uint64_t waited = machine_now_us() - t0;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A time-out would add at least a second, far beyond these 2 ms.
    EXPECT_LE(waited, block_us(1024, 22050) + 2000) << "paced, not timed out";
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(fftscope::aligned[i], uint8_t(i));
    for (uint32_t i = 100; i < 1024; ++i) ASSERT_EQ(fftscope::aligned[i], 128) << i;
}

// A block ends once it is queued with about one block, and never less than 50 ms, left
// to sound.
TEST_F(SoundCard, LivePlaybackIsGaplessAndEndsWithAboutOneBlockQueued) {
    install(&fake_live);
    fftscope::wave = 1;
    for (const uint32_t len : {1024u, 256u}) {
        fftscope::Len = len;
        const uint64_t one_block = block_us(len, 22050);
        // Both lengths come out at 50000 us: 1024 samples last 46440 us and 256 only 11610, so the
        // short blocks keep about four queued.
        const uint64_t lead = std::max<uint64_t>(one_block, 50000);
        const uint64_t t0 = machine_now_us();
        // The second length starts on what the first left queued. Time passed plus the growth of
        // the queue is then the sound played, as long as there was no gap.
        const uint64_t queued_at_start = fake_queued_us();
        for (int i = 0; i < 10; ++i) {
            fftscope::play_sample();
            EXPECT_LE(fake_queued_us(), lead + 50) << len << ", block " << i;
            machine_sleep_us(one_block / 2); // the program's own work between blocks
        }
        // `fake` is not cleared between the lengths, so this also covers the change from one to
        // the other.
        EXPECT_EQ(fake.gaps, 0u) << len;
        // Ten blocks sound in ten block times: the loop is paced by the output.
        const uint64_t elapsed = machine_now_us() - t0 + fake_queued_us() - queued_at_start;
        EXPECT_NEAR(double(elapsed), 10 * double(one_block), double(one_block)) << len;
    }
}

TEST_F(SoundCard, LiveOutputThatStopsDrainingTimesOut) {
    install(&fake_live);
    fftscope::wave = 1;
    fftscope::Len = 1024;
    // Half the range is out of the clock's reach, yet leaves room to add a block's time without
    // overflow.
    fake.queue_end_us = ~uint64_t(0) / 2; // a queue that never drains
    testing::internal::CaptureStderr();
    fftscope::play_sample();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fftscope: the audio output stopped answering; the transfer ended\n");
}

} // namespace
