// The host's audio behind the card: the file backend on virtual time, the choice of
// backend, and the sdl backend on a real sound server (skipped when none is reachable).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "host/headless/file_audio.h"
#include "host/headless/null_audio.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_host.h"
#include "platform/arena.h"
#include "platform/keyboard.h"
#include "platform/little_endian.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/machine_start.h"
#include "platform/ports.h"
#include "platform/sound_card.h"
#include "state/state.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_files.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

void write_input(const std::string& path, const Bytes& file) {
    ASSERT_TRUE(write_file(path, file)) << path;
}

// The 8-bit mono WAV the file backend writes: its rate and its samples, after checking
// that the header describes the file as it is.
struct WrittenWav {
    uint32_t rate_hz = 0;
    Bytes samples;
};
WrittenWav read_written(const std::string& path) {
    const Bytes b = read_file(path);
    WrittenWav w;
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44) return w;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(&b[4]), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(&b[20]), 0x00010001u) << "PCM, mono";
    EXPECT_EQ(le32(&b[32]), 0x00080001u) << "1 byte a frame, 8 bits";
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(&b[40]), b.size() - 44);
    w.rate_hz = le32(&b[24]);
    w.samples.assign(b.begin() + 44, b.end());
    return w;
}

// Between the bins of every block length and well below half of every rate.
constexpr double tone_test_hz = 1000.3;

Bytes sine_u8(size_t n, double hz, uint32_t rate_hz, size_t phase_from = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(
            128 + std::lround(100 * std::sin(2 * M_PI * hz * double(i + phase_from) / rate_hz)));
    return b;
}

// Frequency from the rising zero crossings, between the first and the last.
double tone_hz(const Bytes& b, uint32_t rate_hz) {
    long first = -1, last = -1, count = 0;
    for (size_t i = 1; i < b.size(); ++i) {
        if (b[i - 1] < 128 && b[i] >= 128) {
            if (first < 0) first = long(i);
            last = long(i);
            ++count;
        }
    }
    if (count < 2) return 0;
    return double(count - 1) * rate_hz / double(last - first);
}

double loudness(const uint8_t* block, uint32_t n) {
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += (block[i] - 128.0) * (block[i] - 128.0);
    return std::sqrt(sum / n);
}

class FileAudio : public testing::Test {
  protected:
    std::string in = process_scratch_path("in.wav");
    std::string out = process_scratch_path("out.wav");

    void TearDown() override {
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
    void start(bool with_in, bool with_out) {
        machine_config config;
        if (with_in) config.audio_in = in;
        if (with_out) config.audio_out = out;
        machine_start_bare();
        arena_reset();
        ports_reset();
        sound_card_install(&file_audio, config);
        fftscope::sbmalloc();
        fftscope::sbinit();
        fftscope::reset_program();
    }
    Bytes record(uint32_t len) {
        fftscope::dLen = len;
        fftscope::rec_sample();
        return Bytes(fftscope::aligned, fftscope::aligned + len);
    }
};

TEST_F(FileAudio, RecordingsTakeTheNextSamplesOfTheInputWithoutLosingAny) {
    const Bytes input = pattern(5000);
    write_input(in, wav_bytes(1, 8, 22050, input));
    start(true, false);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(record(1024), Bytes(input.begin() + k * 1024, input.begin() + (k + 1) * 1024))
            << "block " << k;
        machine_sleep_us(100000); // time between blocks does not skip samples
    }
    const Bytes last = record(1024);
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 904), Bytes(input.begin() + 4096, input.end()));
    EXPECT_EQ(Bytes(last.begin() + 904, last.end()), Bytes(120, 128)) << "silence after the end";
}

TEST_F(FileAudio, BlocksOfOtherLengthsFollowEachOther) {
    const Bytes input = pattern(3000);
    write_input(in, wav_bytes(1, 8, 22050, input));
    start(true, false);
    Bytes got;
    for (uint32_t len : {128u, 1000u, 1u, 512u}) {
        const Bytes b = record(len);
        got.insert(got.end(), b.begin(), b.end());
    }
    EXPECT_EQ(got, Bytes(input.begin(), input.begin() + got.size()));
}

struct ConversionCase {
    const char* name;
    Bytes file;
    Bytes expected; // the first samples the card records
};

TEST_F(FileAudio, InputIsConvertedToTheCardsFormat) {
    const ConversionCase cases[] = {
        {"16-bit, by its top byte rounded",
         wav_bytes(1, 16, 22050, samples16({0, 256, -256, 32767, -32768, 128, -128, 383})),
         {128, 129, 127, 255, 0, 129, 127, 129}},
        {"8-bit stereo mixed",
         wav_bytes(2, 8, 22050, {100, 200, 50, 206, 128, 128}),
         {150, 128, 128}},
        {"24-bit", wav_bytes(1, 24, 22050, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}), {192, 64}},
        {"32-bit", wav_bytes(1, 32, 22050, {0, 0, 0, 0x40, 0, 0, 0, 0x80}), {192, 0}},
        {"extensible PCM after a LIST chunk of odd size",
         riff({chunk("LIST", {'a', 'b', 'c'}), chunk("fmt ", extensible_body(1, 22050, 8, 1)),
               chunk("data", {1, 2, 3})}),
         {1, 2, 3, 128}},
    };
    for (const ConversionCase& c : cases) {
        write_input(in, c.file);
        start(true, false);
        fftscope::nSamplesPerSec = 22050; // the file's rate
        const Bytes got = record(uint32_t(c.expected.size()));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// A tone of a file at another rate keeps its pitch, its loudness and its length at the
// card's rate, block after block.
TEST_F(FileAudio, InputAtAnotherRateIsResampledToTheCardsRate) {
    for (const uint32_t file_rate_hz : {11025u, 44100u, 48000u}) {
        const size_t file_samples = file_rate_hz * 3 / 4;
        write_input(
            in, wav_bytes(1, 8, file_rate_hz, sine_u8(file_samples, tone_test_hz, file_rate_hz)));
        start(true, false);
        fftscope::nSamplesPerSec = 22050;
        Bytes got;
        for (int k = 0; k < 20; ++k) {
            const Bytes b = record(1024);
            got.insert(got.end(), b.begin(), b.end());
        }
        const double expected_len = double(file_samples) * 22050 / file_rate_hz;
        size_t last_loud = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(int(got[i]) - 128) > 50) last_loud = i;
        const Bytes tone(got.begin(), got.begin() + long(last_loud));
        // Its last loud sample comes within half a period of its end.
        EXPECT_NEAR(double(last_loud), expected_len, 11) << file_rate_hz << " Hz: its length";
        EXPECT_NEAR(tone_hz(tone, 22050), tone_test_hz, 0.5) << file_rate_hz << " Hz: its pitch";
        EXPECT_NEAR(loudness(tone.data(), uint32_t(tone.size())), 100 / std::sqrt(2), 1)
            << file_rate_hz << " Hz: its loudness";
        EXPECT_EQ(Bytes(got.end() - 1000, got.end()), Bytes(1000, 128)) << "then silence";
    }
}

TEST_F(FileAudio, AnInputItCannotReadIsSilenceWithOneLine) {
    struct {
        const char* name;
        const char* contents; // nullptr: no file
        size_t size;
        const char* says;
    } const cases[] = {
        {"missing", nullptr, 0, "cannot be opened"},
        {"not RIFF", "RIFX....WAVEfmt ", 16, "is not a RIFF WAVE file"},
        {"no chunks", "RIFF\x04\0\0\0WAVE", 12, "has no fmt chunk"},
    };
    for (const auto& c : cases) {
        std::remove(in.c_str());
        if (c.contents) {
            FILE* f = std::fopen(in.c_str(), "wb");
            std::fwrite(c.contents, 1, c.size, f);
            std::fclose(f);
        }
        testing::internal::CaptureStderr();
        start(true, false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err,
                  "fftscope: FFTSCOPE_AUDIO_IN=" + in + " " + c.says + "; the input is silent\n")
            << c.name;
        EXPECT_EQ(record(64), Bytes(64, 128)) << c.name;
    }
    write_input(in, riff({chunk("fmt ", fmt_body(3, 1, 22050, 32)), chunk("data", Bytes(16, 0))}));
    testing::internal::CaptureStderr();
    start(true, false);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not integer PCM"), std::string::npos);
}

TEST_F(FileAudio, PlayedBlocksAppearByteForByteInAValidWav) {
    start(false, true);
    EXPECT_EQ(read_written(out).samples, Bytes()) << "a valid, empty file from the start";
    fftscope::wave = 1;
    const Bytes played = pattern(3000);
    Bytes expected;
    for (uint32_t len : {1024u, 1024u, 952u}) {
        std::memcpy(fftscope::aligned, played.data() + expected.size(), len);
        fftscope::Len = len;
        fftscope::play_sample();
        expected.insert(expected.end(), fftscope::aligned, fftscope::aligned + len);
        const WrittenWav w = read_written(out); // valid after every block
        EXPECT_EQ(w.rate_hz, 22050u);
        EXPECT_EQ(w.samples, expected);
    }
    fftscope::Len = 0;
    fftscope::play_sample();
    EXPECT_EQ(read_written(out).samples.size(), 3000u) << "an empty block plays nothing";
}

TEST_F(FileAudio, OutputTakesTheRateOfItsFirstBlock) {
    start(false, true);
    fftscope::wave = 1;
    fftscope::Len = 100;
    fftscope::nSamplesPerSec = 44100;
    fftscope::play_sample();
    EXPECT_EQ(read_written(out).rate_hz, 44100u);
    fftscope::nSamplesPerSec = 11025;
    testing::internal::CaptureStderr();
    fftscope::play_sample();
    fftscope::play_sample();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fftscope: the card's rate changed to 11025 Hz; FFTSCOPE_AUDIO_OUT keeps 44100 Hz\n");
    EXPECT_EQ(read_written(out).samples.size(), 300u);
}

const AudioDevice* const backends[] = {&sdl_audio, &null_audio, &file_audio, nullptr};

TEST(BackendChoice, HeadlessVideoDefaultsToFiles) {
    const std::string out = process_scratch_path("choice.wav");
    machine_config config;
    config.video = "headless";
    config.audio_out = out;
    machine_start_bare();
    arena_reset();
    ports_reset();
    sound_card_install(config, backends);
    EXPECT_EQ(read_written(out).samples.size(), 0u) << "the file backend wrote its header";
    std::remove(out.c_str());
    config.audio = "null";
    sound_card_install(config, backends);
    EXPECT_TRUE(read_file(out).empty()) << "null writes nothing";
}

TEST(BackendChoice, UnknownNameListsTheChoices) {
    machine_config config;
    config.audio = "bogus";
    EXPECT_EXIT(sound_card_install(config, backends), testing::ExitedWithCode(1),
                "FFTSCOPE_AUDIO=bogus is not an audio backend; choose one of:\n  sdl .*\n  null "
                ".*\n  file ");
}

// Where no sound server answers SDL falls back to ALSA; on a machine without the sound card
// asked for, the start ends with one line of the program's own (naming the way to run
// without sound), not the library's screenful of errors.
TEST(Program, NoSoundDeviceIsOneLineWithoutTheLibrarysNoise) {
    scratch_dir dir;
    const program_run run = run_fftscope(dir, "", {},
                                         {{"FFTSCOPE_AUDIO", "sdl"},
                                          {"PULSE_SERVER", dir.path("no-server")},
                                          {"SDL_AUDIODRIVER", "alsa"},
                                          {"ALSA_CARD", "no-such-card"},
                                          {"HOME", dir.path("")}});
    EXPECT_EQ(run.exit_status, 1);
    std::istringstream lines(run.output);
    int naming_null = 0;
    for (std::string line; std::getline(lines, line);) {
        naming_null += line.find("FFTSCOPE_AUDIO=null") != std::string::npos;
        EXPECT_TRUE(line.starts_with("fftscope: ") || line == "Sound Blaster not found at 0220h")
            << line;
    }
    EXPECT_EQ(naming_null, 1) << run.output;
}

// The sdl backend on a real sound server: tools/pulse-null.sh gives a null sink whose
// monitor is the default source, so what is played into the server can be recorded.
bool sound_server_reachable() {
    return std::system("pactl info >/dev/null 2>&1") == 0 &&
           std::system("command -v paplay >/dev/null && command -v parec >/dev/null") == 0;
}

pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGINT);
    waitpid(pid, nullptr, 0);
}

// Where the server's sound goes: the default devices on the sink "nullsink", or the pair
// tools/pulse-null.sh adds to be chosen by name.
struct sound_route {
    const char* sink;        // where a player plays what the card records
    const char* input_name;  // FFTSCOPE_AUDIO_INPUT, or "" for the default
    const char* output_name; // FFTSCOPE_AUDIO_OUTPUT
};
constexpr sound_route default_route = {"nullsink", "", ""};
constexpr sound_route named_route = {"othersink", "OtherMic", "OtherSink"};

// The machine on the sdl host (dummy video) with the sdl backend: real time, real audio.
void start_real_machine(const sound_route& route = default_route) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    machine_config config;
    config.audio = "sdl";
    config.audio_input = route.input_name;
    config.audio_output = route.output_name;
    static const Host* const hosts[] = {&sdl_host, nullptr};
    machine_start(config, hosts, backends);
    arena_reset();
    fftscope::sbmalloc();
    fftscope::sbinit();
}

[[noreturn]] void finish(bool ok, const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    _exit(ok ? 0 : 1);
}

// In a child process: the machine on the sdl host records while the server plays a tone.
[[noreturn]] void record_tone(const std::string& tone, const sound_route& route = default_route) {
    start_real_machine(route);
    const pid_t player = spawn({"paplay", "-d", route.sink, tone});
    fftscope::nSamplesPerSec = 22050;
    fftscope::dLen = 2048;
    // The tone reaches the monitor, and a new stream settles, in the first blocks.
    constexpr int blocks = 40, settle = 10;
    std::chrono::steady_clock::time_point t0;
    Bytes got;
    for (int i = 0; i < blocks; ++i) {
        fftscope::rec_sample();
        if (i == settle) t0 = std::chrono::steady_clock::now();
        if (i > settle) got.insert(got.end(), fftscope::aligned, fftscope::aligned + 2048);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stop(player);
    const double hz = tone_hz(got, 22050);
    const double limit = 22050.0 / 2048;
    const double blocks_per_s = (blocks - 1 - settle) / seconds;
    char why[160];
    std::snprintf(why, sizeof why, "tone %.1f Hz, %.2f blocks/s (rate / dLen = %.2f)", hz,
                  blocks_per_s, limit);
    finish(std::fabs(hz - 1000) < 10 && blocks_per_s > limit * 0.95 && blocks_per_s < limit * 1.3,
           why);
}

// In a child process: the machine on the sdl host plays a continuous tone block by block
// while parec records the server's monitor.
[[noreturn]] void play_blocks(const std::string& heard, uint32_t block_len, int blocks,
                              const sound_route& route = default_route) {
    const pid_t recorder = spawn({"sh", "-c",
                                  std::string("exec parec -d ") + route.sink +
                                      ".monitor --rate=22050 --channels=1 "
                                      "--format=u8 --latency-msec=10 --raw > '" +
                                      heard + "'"});
    start_real_machine(route);
    machine_sleep_us(300000); // the recorder connects
    fftscope::wave = 1;
    fftscope::nSamplesPerSec = 22050;
    fftscope::Len = block_len;
    for (int i = 0; i < blocks; ++i) {
        const Bytes b = sine_u8(block_len, 1000, 22050, size_t(i) * block_len);
        std::memcpy(fftscope::aligned, b.data(), block_len);
        fftscope::play_sample();
    }
    machine_sleep_us(500000); // the last blocks sound
    stop(recorder);
    const Bytes b = read_file(heard);
    // The tone from its first loud sample to its last, and the longest quiet run inside.
    size_t first = b.size(), last = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        if (std::abs(int(b[i]) - 128) <= 20) continue;
        first = std::min(first, i);
        last = i;
    }
    size_t quiet = 0, longest_quiet = 0;
    for (size_t i = first; i <= last && i < b.size(); ++i) {
        quiet = std::abs(int(b[i]) - 128) <= 20 ? quiet + 1 : 0;
        longest_quiet = std::max(longest_quiet, quiet);
    }
    const double length = last > first ? double(last - first + 1) : 0;
    const double expected = double(blocks) * block_len;
    char why[160];
    std::snprintf(why, sizeof why, "tone %.0f samples of %.0f, longest quiet run %zu", length,
                  expected, longest_quiet);
    // The end of the last block is not held back: at most 2 ms of it are missing.
    const bool whole = expected - length < 0.002 * 22050;
    finish(std::fabs(length - expected) < 0.02 * expected && whole && longest_quiet < 6 &&
               std::fabs(tone_hz(b, 22050) - 1000) < 10,
           why);
}

// Runs play_blocks in a child: whether it passed, and what it said.
std::pair<bool, std::string> play_blocks_in_child(const std::string& heard, uint32_t block_len,
                                                  int blocks, const sound_route& route) {
    int out[2];
    if (pipe(out) != 0) return {false, "no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        play_blocks(heard, block_len, blocks, route);
    }
    close(out[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, said};
}

// A machine busier than its cores can starve the sound server for longer than any lead
// covers; a gap of the card's own shows in every try.
void expect_blocks_heard_whole(const std::string& heard, uint32_t block_len, int blocks,
                               const sound_route& route = default_route) {
    std::string tries;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto [ok, said] = play_blocks_in_child(heard, block_len, blocks, route);
        if (ok) return;
        tries += said;
    }
    ADD_FAILURE() << block_len << "-sample blocks, three tries:\n" << tries;
}

// The phase of a steady tone at a sample of a block, from a least-squares fit of
// a cos wn + b sin wn to count samples from first on: the tone's phase tells each
// sample's place, so a block that does not begin where the last one ended shows as a jump.
double phase_at(const uint8_t* block, uint32_t first, uint32_t count, double w, uint32_t at) {
    double cc = 0, cs = 0, ss = 0, yc = 0, ys = 0;
    for (uint32_t n = 0; n < count; ++n) {
        const double c = std::cos(w * n), s = std::sin(w * n), y = block[first + n] - 128.0;
        cc += c * c, cs += c * s, ss += s * s, yc += y * c, ys += y * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    return std::atan2(-b, a) + w * (double(at) - first);
}

double wrapped(double angle) {
    return std::remainder(angle, 2 * M_PI);
}

// In a child process: the card records block after block for 10 s, polled as the main loop
// polls it, while the server plays a tone. Each block must begin one sample after the last one
// ended (a gap or a repeated sample of g samples turns the phase by g w), at 98% or more of rate /
// dLen.
[[noreturn]] void record_continuously(const std::string& tone, uint32_t rate, uint32_t len) {
    start_real_machine();
    const pid_t player = spawn({"paplay", "-d", "nullsink", tone});
    fftscope::nSamplesPerSec = uint16_t(rate);
    fftscope::dLen = len;
    const double w = 2 * M_PI * tone_test_hz / rate;
    const uint32_t fit = std::min(len, 128u);
    using clock = std::chrono::steady_clock;
    clock::time_point first_at{}, last_at{};
    uint32_t blocks = 0, loud_in_a_row = 0;
    double previous_end = 0, worst = 0;
    while (blocks == 0 || last_at - first_at < std::chrono::seconds(10)) {
        bioskey(1); // the main loop's poll of the keyboard, which holds a loop that never waits
        fftscope::rec_sample();
        const uint8_t* b = fftscope::aligned;
        const bool loud = loudness(b, len) > 50;
        loud_in_a_row = loud ? loud_in_a_row + 1 : 0;
        if (blocks > 0 && !loud)
            finish(false, "the tone dropped out after block " + std::to_string(blocks));
        if (loud_in_a_row < 3) continue; // the tone reaches the monitor
        if (blocks++ == 0)
            first_at = clock::now();
        else
            worst =
                std::max(worst, std::fabs(wrapped(phase_at(b, 0, fit, w, 0) - previous_end - w)));
        last_at = clock::now();
        previous_end = phase_at(b, len - fit, fit, w, len - 1);
    }
    stop(player);
    const double per_s = (blocks - 1) / std::chrono::duration<double>(last_at - first_at).count();
    char why[200];
    std::snprintf(why, sizeof why,
                  "%u blocks at %.2f a second (rate / dLen = %.2f); worst phase step off by "
                  "%.3f rad, one sample is %.3f",
                  blocks, per_s, double(rate) / len, worst, w);
    finish(per_s >= 0.98 * rate / len && worst < w / 2, why);
}

TEST(SdlAudio, CardRecordsConsecutiveBlocksAtEveryRate) {
    if (!sound_server_reachable()) GTEST_SKIP() << "no sound server (tools/pulse-null.sh)";
    const std::string tone = process_scratch_path("steady.wav");
    write_input(tone, wav_bytes(1, 8, 44100, sine_u8(44100 * 14, tone_test_hz, 44100)));
    for (const auto& [rate, len] : {std::pair{44100u, 128u}, {22050u, 1024u}, {11025u, 8192u}})
        EXPECT_EXIT(record_continuously(tone, rate, len), testing::ExitedWithCode(0), "blocks")
            << rate << " Hz, " << len;
    std::remove(tone.c_str());
}

TEST(SdlAudio, CardRecordsAToneAtTheRightRate) {
    if (!sound_server_reachable()) GTEST_SKIP() << "no sound server (tools/pulse-null.sh)";
    const std::string tone = process_scratch_path("tone.wav");
    write_input(tone, wav_bytes(1, 8, 44100, sine_u8(44100 * 6, 1000, 44100)));
    EXPECT_EXIT(record_tone(tone), testing::ExitedWithCode(0), "tone");
    std::remove(tone.c_str());
}

TEST(SdlAudio, BlocksPlayedByTheCardArriveWithoutAGap) {
    if (!sound_server_reachable()) GTEST_SKIP() << "no sound server (tools/pulse-null.sh)";
    const std::string heard = process_scratch_path("heard.raw");
    // Blocks shorter than the device's buffer as well as longer ones.
    for (const auto& [block_len, blocks] : {std::pair{1024u, 30}, std::pair{256u, 100}})
        expect_blocks_heard_whole(heard, block_len, blocks);
    std::remove(heard.c_str());
}

// A source and a sink chosen by name: the tone played into the other sink is recorded
// through its source, and the card's blocks are heard on the other sink's monitor.
TEST(SdlAudio, DevicesChosenByNameRecordAndPlay) {
    if (!sound_server_reachable()) GTEST_SKIP() << "no sound server (tools/pulse-null.sh)";
    if (std::system("pactl list short sinks | grep -q othersink") != 0)
        GTEST_SKIP() << "no second sink (tools/pulse-null.sh makes one)";
    const std::string tone = process_scratch_path("tone.wav"),
                      heard = process_scratch_path("heard.raw");
    write_input(tone, wav_bytes(1, 8, 44100, sine_u8(44100 * 6, 1000, 44100)));
    EXPECT_EXIT(record_tone(tone, named_route), testing::ExitedWithCode(0), "tone");
    expect_blocks_heard_whole(heard, 1024, 30, named_route);
    std::remove(tone.c_str());
    std::remove(heard.c_str());
}

} // namespace
