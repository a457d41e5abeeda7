// The queues between the card and a real device, through the card on the virtual clock,
// with a model of the device that can be starved on purpose: the timing rules of live
// audio (the pace, the drop policy, continuity) that a test of real devices cannot prove
// on a busy machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "host/audio/card_samples.h"
#include "host/audio/resampler.h"
#include "host/sdl/device_queues.h"
#include "platform/arena.h"
#include "platform/audio_device.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/ports.h"
#include "platform/sound_card.h"
#include "state/state.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<int16_t>;

// When the device's buffer number k (from 1) is due, from its start.
uint64_t buffer_due_us(uint64_t k) {
    return (k * device_buffer_frames * 1000000 + device_rate_hz - 1) / device_rate_hz;
}

// A device as SDL runs one, on the machine's virtual clock: a buffer of input comes every
// buffer's time, and from the first block played on, the output takes one as often. The
// callbacks run whenever the card looks, for every buffer that has come due since. A
// stall holds them back (a starved thread, a server that lags), and what came due
// meanwhile comes at once after it, as it does from a real server.
struct ModelDevice {
    CaptureQueue capture;
    PlaybackQueue playback;
    Frames source;                      // what the input hears, from the start
    uint64_t delivered = 0, played = 0; // buffers
    bool playing = false;
    uint64_t playback_start_us = 0;
    uint64_t stall_from_us = 0, stall_until_us = 0;
    Frames heard;
    uint64_t empty_takes = 0; // takes of the card that found nothing

    void stall(uint64_t us) {
        stall_from_us = machine_now_us();
        stall_until_us = stall_from_us + us;
    }
    void run() {
        const uint64_t now = machine_now_us();
        if (now >= stall_from_us && now < stall_until_us) return;
        for (; buffer_due_us(delivered + 1) <= now; ++delivered)
            capture.arrived(&source[delivered * device_buffer_frames], device_buffer_frames, now);
        for (; playing && playback_start_us + buffer_due_us(played) <= now; ++played) {
            int16_t buffer[device_buffer_frames];
            playback.fill(buffer, device_buffer_frames);
            heard.insert(heard.end(), buffer, buffer + device_buffer_frames);
        }
    }
    uint64_t frames_delivered() const { return delivered * device_buffer_frames; }
};
std::unique_ptr<ModelDevice> model;

bool model_open(const machine_config&) {
    model->capture.open();
    model->capture.device_period(buffer_due_us(1));
    model->playback.open();
    return true;
}
void model_close() {
    if (!model) return; // at exit, after the last test
    model->capture.close();
    model->playback.close();
}
bool model_live() {
    model->run();
    return true;
}
void model_capture_start(uint32_t rate_hz, uint32_t block_len) {
    model->run();
    model->capture.start(rate_hz, block_len, machine_now_us());
}
uint32_t model_capture(uint8_t* dst, uint32_t max) {
    model->run();
    const uint32_t n = model->capture.take(dst, max, machine_now_us());
    model->empty_takes += n == 0;
    return n;
}
void model_play(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    model->run();
    const bool starts = !model->playing;
    model->playback.play(src, n, rate_hz, starts);
    if (starts) model->playback_start_us = machine_now_us();
    model->playing = true;
}
uint64_t model_queued_us() {
    model->run();
    return model->playback.queued_us();
}
uint64_t model_due_us() {
    model->run();
    return model->capture.due_us(machine_now_us());
}

const AudioDevice model_audio = {
    "model",
    "a device on virtual time",
    model_open,
    model_close,
    model_live,
    model_live,
    model_capture_start,
    model_capture,
    model_play,
    model_queued_us,
    model_due_us,
    nullptr,
};

// Random card samples, none of them silence, so that silence always means a gap.
Bytes random_samples(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(0, 254);
    Bytes b(n);
    for (uint8_t& s : b) {
        const int v = dist(gen);
        s = uint8_t(v + (v >= 128));
    }
    return b;
}

// The frame the device carries for a card sample, at the card's rate where the stream
// passes samples through untouched.
int16_t frame_of(uint8_t sample) {
    return int16_t((sample - 128) * 256);
}

std::string first_difference(const Bytes& got, const Bytes& want) {
    const size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i])
            return "sample " + std::to_string(i) + ": " + std::to_string(got[i]) + ", not " +
                   std::to_string(want[i]);
    if (got.size() != want.size())
        return std::to_string(got.size()) + " samples, not " + std::to_string(want.size());
    return "";
}

class DeviceQueues : public testing::Test {
  protected:
    // The source's samples, as the card sees them at the device's rate.
    Bytes source_samples = random_samples(device_rate_hz * 12, 7);

    // A fresh machine on the model device.
    void start() {
        model = std::make_unique<ModelDevice>();
        for (uint8_t s : source_samples) model->source.push_back(frame_of(s));
        machine_start_bare();
        arena_reset();
        ports_reset();
        sound_card_install(&model_audio, machine_config{});
        fftscope::sbmalloc();
        fftscope::sbinit();
        fftscope::reset_program();
    }
    void TearDown() override { model.reset(); }

    Bytes record(uint32_t rate_hz, uint32_t len) {
        fftscope::nSamplesPerSec = uint16_t(rate_hz);
        fftscope::dLen = len;
        fftscope::rec_sample();
        return Bytes(fftscope::aligned, fftscope::aligned + len);
    }
    void play(const uint8_t* samples, uint32_t rate_hz, uint32_t len) {
        fftscope::wave = 1;
        fftscope::nSamplesPerSec = uint16_t(rate_hz);
        fftscope::Len = len;
        std::memcpy(fftscope::aligned, samples, len);
        fftscope::play_sample();
    }
};

// What the card should record of the source from its start at rate_hz: n samples through
// one stream.
Bytes source_at_rate(const Frames& source, uint32_t rate_hz, size_t n) {
    Resampler stream;
    stream.start(device_rate_hz, rate_hz, Resampler::Use::analysis);
    size_t at = 0;
    Bytes out(n);
    const uint32_t got =
        pull_card_samples(stream, out.data(), uint32_t(n), [&](double* v, size_t max) {
            const size_t k = std::min(max, source.size() - at);
            for (size_t i = 0; i < k; ++i) v[i] = source[at + i] / 32768.0;
            at += k;
            return k;
        });
    out.resize(got);
    return out;
}

// Block after block, with the device on time or stalled for 0.2 s once: the blocks are the
// input's samples one after another, nothing dropped, the card waits for the device's
// buffers rather than asking over and over, and it keeps the device's pace.
TEST_F(DeviceQueues, RecordingsAreTheInputOneAfterAnotherAtTheDevicesPace) {
    struct {
        uint32_t rate_hz, len;
        uint64_t stall_us;
    } const cases[] = {
        {44100, 128, 0},      {22050, 1024, 0},      {11025, 8192, 0},      {8000, 256, 0},
        {44100, 128, 200000}, {22050, 1024, 200000}, {11025, 8192, 200000},
    };
    for (const auto& c : cases) {
        start();
        const std::string name = std::to_string(c.rate_hz) + " Hz, " + std::to_string(c.len) +
                                 (c.stall_us ? ", stalled" : "");
        testing::internal::CaptureStderr();
        Bytes got = record(c.rate_hz, c.len);
        const uint64_t first_end_us = machine_now_us(), empty_before = model->empty_takes;
        uint32_t blocks = 1;
        while (machine_now_us() - first_end_us < 3000000) {
            if (blocks == 4 && c.stall_us) model->stall(c.stall_us);
            const Bytes b = record(c.rate_hz, c.len);
            got.insert(got.end(), b.begin(), b.end());
            ++blocks;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_EQ(model->capture.dropped(), 0u) << name;
        EXPECT_EQ(first_difference(got, source_at_rate(model->source, c.rate_hz, got.size())), "")
            << name;
        if (c.stall_us) continue;
        const double device_buffers = double(machine_now_us() - first_end_us) / buffer_due_us(1);
        EXPECT_LE(double(model->empty_takes - empty_before), 2 * device_buffers + 2) << name;
        const double sounded_us = double(blocks - 1) * c.len * 1e6 / c.rate_hz;
        EXPECT_NEAR(double(machine_now_us() - first_end_us), sounded_us,
                    double(buffer_due_us(1)) + double(c.len) * 1e6 / c.rate_hz)
            << name;
    }
}

// Where each recorded sample lies in the source, at the device's own rate: the jumps
// forward from one sample to the next, and the source position after the last.
struct Walk {
    std::vector<size_t> jumps;
    size_t next = 0;
};
Walk walk(const Bytes& source, const Bytes& recorded) {
    constexpr size_t window = 8; // random samples: eight in a row are found once
    Walk w;
    for (size_t i = 0; i < recorded.size(); ++i, ++w.next) {
        if (w.next < source.size() && recorded[i] == source[w.next]) continue;
        const size_t n = std::min(window, recorded.size() - i);
        const auto at = std::search(source.begin() + long(w.next), source.end(),
                                    recorded.begin() + long(i), recorded.begin() + long(i + n));
        if (at == source.end()) {
            w.jumps.push_back(0); // not in the source at all
            return w;
        }
        w.jumps.push_back(size_t(at - source.begin()) - w.next);
        w.next = size_t(at - source.begin());
    }
    return w;
}

// A program that falls behind, or a device that stalls, by more than two blocks and a
// quarter of a second loses the oldest samples, so that the display stays live; the first
// such drop while the card records is told, one after a break (a pause, a file played) is
// not. Everything else stays one sample after another.
TEST_F(DeviceQueues, OnlyAnInputFarBehindDropsItsOldestAndTheFirstDropIsTold) {
    constexpr uint32_t rate_hz = 44100, len = 1024;
    // Two blocks and a quarter of a second, and the device's buffer beyond them.
    constexpr uint64_t keep = 2 * len + rate_hz / 4 + device_buffer_frames;
    struct Event {
        uint64_t program_away_us, device_stall_us;
    };
    struct {
        const char* name;
        std::vector<Event> events;
        size_t drops, told;
    } const cases[] = {
        {"the program 0.2 s late", {{200000, 0}}, 0, 0},
        {"the program 0.6 s late", {{600000, 0}}, 1, 1},
        {"the program 0.6 s late twice", {{600000, 0}, {600000, 0}}, 2, 1},
        {"a pause of 3 s", {{3000000, 0}}, 1, 0},
        {"the device stalled 1.5 s", {{0, 1500000}}, 1, 1},
    };
    for (const auto& c : cases) {
        start();
        testing::internal::CaptureStderr();
        Bytes got;
        size_t drops = 0, blocks = 0;
        const auto record_blocks = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const uint64_t dropped_before = model->capture.dropped();
                const size_t jumps_before = walk(source_samples, got).jumps.size();
                const Bytes b = record(rate_hz, len);
                got.insert(got.end(), b.begin(), b.end());
                const uint64_t dropped = model->capture.dropped() - dropped_before;
                const Walk w = walk(source_samples, got);
                const size_t jump = w.jumps.size() > jumps_before ? w.jumps.back() : 0;
                EXPECT_EQ(jump, dropped) << c.name << ", block " << blocks
                                         << ": a jump is a drop of its size, in its block";
                if (dropped) {
                    ++drops;
                    EXPECT_LE(model->frames_delivered() - w.next, keep)
                        << c.name << ": where the card lands after a drop";
                }
                ++blocks;
            }
        };
        record_blocks(8);
        for (const Event& e : c.events) {
            machine_sleep_us(e.program_away_us);
            if (e.device_stall_us) model->stall(e.device_stall_us);
            record_blocks(10);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(drops, c.drops) << c.name;
        EXPECT_EQ(size_t(std::count(err.begin(), err.end(), '\n')), c.told) << c.name << err;
        if (c.told) {
            EXPECT_TRUE(err.starts_with("fftscope: the analysis fell behind the audio input and "
                                        "dropped its oldest "))
                << err;
        }
    }
}

// What the device heard of the blocks played: each stream of blocks converted as a whole,
// in order, after silence, with nothing but silence between the streams and after them.
// False, with the reason in *why, when it is anything else.
bool heard_as(const Frames& heard, const std::vector<Frames>& streams, std::string* why) {
    size_t at = 0;
    for (size_t s = 0; s < streams.size(); ++s) {
        const Frames& want = streams[s];
        const auto found =
            std::search(heard.begin() + long(at), heard.end(), want.begin(), want.end());
        if (found == heard.end()) {
            *why = "stream " + std::to_string(s) + " was not heard whole";
            return false;
        }
        const size_t start = size_t(found - heard.begin());
        if (std::any_of(heard.begin() + long(at), found, [](int16_t f) { return f != 0; })) {
            *why = "sound before stream " + std::to_string(s);
            return false;
        }
        if (s > 0 && start == at) {
            *why = "no gap before stream " + std::to_string(s);
            return false;
        }
        at = start + want.size();
    }
    if (std::any_of(heard.begin() + long(at), heard.end(), [](int16_t f) { return f != 0; })) {
        *why = "sound after the last stream";
        return false;
    }
    return true;
}

// The device's frames for blocks played at rate_hz as one stream, ended.
Frames as_one_stream(const Bytes& samples, uint32_t rate_hz) {
    Resampler stream;
    stream.start(rate_hz, device_rate_hz, Resampler::Use::listening);
    Frames out;
    const auto give = [&](const double* v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            out.push_back(int16_t(std::clamp(std::lround(v[i] * 32768), -32768L, 32767L)));
    };
    std::vector<double> values;
    for (uint8_t s : samples) values.push_back(card_value(s));
    stream.push(values.data(), values.size(), give);
    stream.finish(give);
    return out;
}

// Blocks played back to back reach the device as one stream without a gap, its held-back
// end included, at the pace of the sound. A program late by 0.3 s between two blocks leaves
// a gap and a new stream after it; a device that stalls takes what was queued after the
// stall. Either way nothing played is lost or heard twice.
TEST_F(DeviceQueues, PlayedBlocksAreHeardWholeAndInOrder) {
    struct {
        uint32_t rate_hz, len;
        uint64_t program_late_us, device_stall_us;
    } const cases[] = {
        {44100, 1024, 0, 0},      {22050, 1024, 0, 0},     {11025, 256, 0, 0},
        {22050, 1024, 300000, 0}, {44100, 256, 300000, 0}, {44100, 1024, 0, 300000},
    };
    for (const auto& c : cases) {
        start();
        const std::string name = std::to_string(c.rate_hz) + " Hz, " + std::to_string(c.len) +
                                 (c.program_late_us ? ", the program late" : "") +
                                 (c.device_stall_us ? ", the device stalled" : "");
        constexpr int blocks = 20, late_after = 10;
        const Bytes played = random_samples(size_t(blocks) * c.len, 11);
        testing::internal::CaptureStderr();
        const uint64_t t0 = machine_now_us();
        for (int i = 0; i < blocks; ++i) {
            if (i == late_after) machine_sleep_us(c.program_late_us);
            if (i == late_after && c.device_stall_us) model->stall(c.device_stall_us);
            play(&played[size_t(i) * c.len], c.rate_hz, c.len);
        }
        const uint64_t played_us = machine_now_us() - t0;
        machine_sleep_us(1000000); // the model device takes the rest
        model->run();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        std::string why;
        if (c.device_stall_us) {
            // A burst after the stall finds the queue short: silence, and a fresh stream.
            Frames sound;
            for (int16_t f : model->heard)
                if (f != 0) sound.push_back(f);
            Frames want;
            for (uint8_t s : played) want.push_back(frame_of(s));
            EXPECT_EQ(sound, want) << name << ": nothing lost, nothing twice";
            continue;
        }
        const Bytes::const_iterator split = played.begin() + long(late_after * c.len);
        std::vector<Frames> streams;
        if (c.program_late_us) {
            streams.push_back(as_one_stream(Bytes(played.begin(), split), c.rate_hz));
            streams.push_back(as_one_stream(Bytes(split, played.end()), c.rate_hz));
        } else {
            streams.push_back(as_one_stream(played, c.rate_hz));
            const double sound_us = double(played.size()) * 1e6 / c.rate_hz;
            EXPECT_NEAR(double(played_us), sound_us, 100000) << name << ": paced by the sound";
        }
        EXPECT_TRUE(heard_as(model->heard, streams, &why)) << name << ": " << why;
    }
}

} // namespace
