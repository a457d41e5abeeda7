// The host's audio behind the card: the file backend on virtual time, the choice of
// backend, and the sdl backend on a real sound server (skipped when none is reachable).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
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

// Only a regular file is opened: a FIFO without a writer would hold the start for ever.
TEST_F(FileAudio, AnInputItCannotReadIsSilenceWithOneLine) {
    struct {
        const char* name;
        const char* contents; // nullptr: no file, or the kind below
        size_t size;
        const char* says;
        mode_t kind = 0;
    } const cases[] = {
        {"missing", nullptr, 0, "cannot be opened (no such file or directory)"},
        {"FIFO", nullptr, 0, "cannot be opened (a FIFO)", S_IFIFO},
        {"directory", nullptr, 0, "cannot be opened (a directory)", S_IFDIR},
        {"not RIFF", "RIFX....WAVEfmt ", 16, "is not a RIFF WAVE file"},
        {"no chunks", "RIFF\x04\0\0\0WAVE", 12, "has no fmt chunk"},
    };
    for (const auto& c : cases) {
        std::remove(in.c_str());
        if (c.kind == S_IFIFO) {
            ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        }
        if (c.kind == S_IFDIR) {
            ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
        }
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

// The output appears whole when the backend closes; until then a file at its path stays.
TEST_F(FileAudio, PlayedBlocksAppearByteForByteInAValidWav) {
    write_input(out, Bytes{'o', 'l', 'd'});
    start(false, true);
    fftscope::wave = 1;
    const Bytes played = pattern(3000);
    Bytes expected;
    for (uint32_t len : {1024u, 1024u, 952u, 0u}) {
        std::memcpy(fftscope::aligned, played.data() + expected.size(), len);
        fftscope::Len = len;
        fftscope::play_sample();
        expected.insert(expected.end(), fftscope::aligned, fftscope::aligned + len);
        EXPECT_EQ(read_file(out), (Bytes{'o', 'l', 'd'})) << "after a block of " << len;
    }
    file_audio.close();
    const WrittenWav w = read_written(out);
    EXPECT_EQ(w.rate_hz, 22050u);
    EXPECT_EQ(w.samples, expected) << "every block once, an empty one playing nothing";
}

TEST_F(FileAudio, OutputTakesTheRateOfItsFirstBlock) {
    start(false, true);
    fftscope::wave = 1;
    fftscope::Len = 100;
    fftscope::nSamplesPerSec = 44100;
    fftscope::play_sample();
    fftscope::nSamplesPerSec = 11025;
    testing::internal::CaptureStderr();
    fftscope::play_sample();
    fftscope::play_sample();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fftscope: the card's rate changed to 11025 Hz; FFTSCOPE_AUDIO_OUT keeps 44100 Hz\n");
    file_audio.close();
    EXPECT_EQ(read_written(out).rate_hz, 44100u);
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
    config.audio = "null";
    sound_card_install(config, backends); // the file backend, closed, has put its file in place
    EXPECT_EQ(read_written(out).samples.size(), 0u) << "the file backend wrote its header";
    std::remove(out.c_str());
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

// The sdl backend on a real sound server (tools/pulse-null.sh). A busy machine may delay
// anything here, so these tests hold the card only to what load cannot change: what it does
// with the samples it gets, and that it says when it dropped any. The timing rules are
// proven on virtual time (device_queues_test).
bool sound_server_reachable() {
    return std::system("pactl info >/dev/null 2>&1") == 0 &&
           std::system("command -v parec >/dev/null") == 0;
}

// The server's own steady tones, which never stall or skip: its default source, and the
// one to choose by name. Each has a whole number of samples a period at 44100 Hz.
struct ServerTone {
    const char* input_name; // FFTSCOPE_AUDIO_INPUT, or "" for the default
    uint32_t hz;
};
constexpr ServerTone default_tone = {"", 1050};
constexpr ServerTone named_tone = {"OtherMic", 1470};
// Half of full scale, as the card's samples.
constexpr double server_tone_loudness = 64 / M_SQRT2;

// The machine on the sdl host (dummy video) with the sdl backend: real time, real audio.
void start_real_machine(const char* input_name = "", const char* output_name = "") {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    machine_config config;
    config.audio = "sdl";
    config.audio_input = input_name;
    config.audio_output = output_name;
    static const Host* const hosts[] = {&sdl_host, nullptr};
    machine_start(config, hosts, backends);
    arena_reset();
    fftscope::sbmalloc();
    fftscope::sbinit();
}

// In a child process: what the program writes to stderr goes to a file, so that the child
// can tell in which block the program said something; the child's verdict goes to the
// real stderr.
class Said {
  public:
    Said() : path_(process_scratch_path("said.txt")), stderr_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    off_t size() const {
        struct stat st {};
        fstat(STDERR_FILENO, &st);
        return st.st_size;
    }
    // The lines said that are not of the kinds given.
    std::string lines_but(std::initializer_list<const char*> kinds) const {
        const Bytes text = read_file(path_);
        std::istringstream lines(std::string(text.begin(), text.end()));
        std::string others;
        for (std::string line; std::getline(lines, line);)
            if (std::none_of(kinds.begin(), kinds.end(),
                             [&](const char* k) { return line.find(k) != std::string::npos; }))
                others += line + "\n";
        return others;
    }
    [[noreturn]] void finish(bool ok, const std::string& why) {
        dup2(stderr_, STDERR_FILENO);
        std::fprintf(stderr, "%s\n", why.c_str());
        std::fflush(stderr);
        _exit(ok ? 0 : 1);
    }

  private:
    std::string path_;
    int stderr_;
};

// The samples a period of a tone of hz takes at rate_hz, as a whole number.
uint32_t period_samples(uint32_t hz, uint32_t rate_hz) {
    return rate_hz / std::gcd(rate_hz, hz);
}

// The first sample (from `from` on) that differs by more than a step of rounding from the
// one a period before it; b.size() where there is none.
size_t off_period(const Bytes& b, uint32_t period, size_t from) {
    for (size_t i = std::max<size_t>(from, period); i < b.size(); ++i)
        if (std::abs(int(b[i]) - int(b[i - period])) > 1) return i;
    return b.size();
}

// In a child process: the card records about two seconds of blocks of len at rate_hz from
// the server's tone. Once the tone has come (within half a second), every block has its
// level, and each sample is the one a period before it, across every block's start: no
// sample lost, none twice, none out of place. A block in which the program dropped
// samples or said something (a drop, a device that stopped answering) starts afresh.
[[noreturn]] void record_server_tone(const ServerTone& tone, uint32_t rate_hz, uint32_t len) {
    Said said;
    start_real_machine(tone.input_name);
    fftscope::nSamplesPerSec = uint16_t(rate_hz);
    fftscope::dLen = len;
    const uint32_t period = period_samples(tone.hz, rate_hz);
    const uint32_t blocks = std::max(6u, 2 * rate_hz / len), start_within = blocks / 4 + 1;
    Bytes last; // the last block held to the tone, empty before the tone or after a fresh start
    uint32_t held = 0;
    char why[200];
    for (uint32_t i = 0; i < blocks; ++i) {
        const off_t said_before = said.size();
        const uint64_t dropped_before = sdl_audio_input_dropped();
        bioskey(1); // the main loop's poll of the keyboard
        fftscope::rec_sample();
        const Bytes b(fftscope::aligned, fftscope::aligned + len);
        if (said.size() != said_before || sdl_audio_input_dropped() != dropped_before) {
            last.clear();
            continue;
        }
        const double level = loudness(b.data(), len);
        const bool tone_level = std::fabs(level - server_tone_loudness) < 2;
        if (last.empty() && held == 0) { // before the tone
            if (tone_level && off_period(b, period, 0) == b.size())
                last = b;
            else if (i >= start_within)
                said.finish(false, "no tone after " + std::to_string(i) + " blocks");
            continue;
        }
        Bytes joined = last;
        joined.insert(joined.end(), b.begin(), b.end());
        const size_t off = off_period(joined, period, last.size());
        if (!tone_level || off < joined.size()) {
            std::snprintf(why, sizeof why, "block %u: loudness %.1f, sample %zu off the tone", i,
                          level, off - last.size());
            said.finish(false, why);
        }
        last = b;
        ++held;
    }
    const std::string other = said.lines_but({"dropped its oldest", "stopped answering"});
    std::snprintf(why, sizeof why, "%u of %u blocks held to the tone, %llu samples dropped%s%s",
                  held, blocks, static_cast<unsigned long long>(sdl_audio_input_dropped()),
                  other.empty() ? "" : "; said: ", other.c_str());
    said.finish(held >= blocks / 2 && other.empty(), why);
}

TEST(SdlAudio, CardRecordsTheServersToneWholeAtEveryRate) {
    if (!sound_server_reachable()) GTEST_SKIP() << "no sound server (tools/pulse-null.sh)";
    for (const auto& [rate, len] : {std::pair{44100u, 128u}, {22050u, 1024u}, {11025u, 8192u}})
        EXPECT_EXIT(record_server_tone(default_tone, rate, len), testing::ExitedWithCode(0),
                    "held to the tone")
            << rate << " Hz, " << len;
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

// Waits until ready() or for at most ten seconds, looking every 10 ms; whether it came.
template <class Ready> bool wait_until(Ready&& ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        usleep(10000);
    }
    return ready();
}

// The cycles of a tone in card samples: its rises from below -20 to above +20, the quiet
// runs of a period or more inside it (how many, how long in all), and the pitch over the
// run with the most cycles.
struct Cycles {
    size_t rises = 0, gaps = 0, gap_samples = 0;
    double pitch = 0; // in cycles a sample
};
Cycles cycles(const Bytes& b, uint32_t period) {
    Cycles c;
    bool low = false;
    size_t quiet = 0, most = 0;
    size_t run_rises = 0, run_first = 0,
           run_last = 0; // rises in the run, where the first and last were
    for (size_t i = 0; i < b.size(); ++i) {
        const int v = int(b[i]) - 128;
        if (std::abs(v) <= 20) {
            ++quiet;
            continue;
        }
        if (quiet >= period && c.rises > 0) {
            ++c.gaps;
            c.gap_samples += quiet;
            run_rises = 0;
        }
        quiet = 0;
        if (v < 0) low = true;
        if (v < 0 || !low) continue;
        low = false;
        ++c.rises;
        if (run_rises++ == 0) run_first = i;
        run_last = i;
        if (run_rises > most) {
            most = run_rises;
            c.pitch = double(run_rises - 1) / double(run_last - run_first);
        }
    }
    return c;
}

// In a child process: the card plays a steady tone (21 samples a period at 22050 Hz) block
// by block, while parec records the sink's monitor. A busy machine may leave a gap where a
// block came late: the server plays silence there, and of what came late it may skip as
// much as the gap lasted. All the same, nothing played is heard twice, nothing is lost
// beyond the gaps, the tone keeps its pitch and its end is not held back: the cycles heard
// are the cycles played, give or take one at each gap and each end, less at most the
// cycles of the gaps.
[[noreturn]] void play_tone(const char* output_name, const char* sink, uint32_t len,
                            uint32_t blocks) {
    Said said;
    const std::string heard = process_scratch_path("heard.raw");
    const pid_t recorder = spawn({"sh", "-c",
                                  std::string("exec parec -d ") + sink +
                                      ".monitor --rate=22050 --channels=1 "
                                      "--format=u8 --latency-msec=10 --raw > '" +
                                      heard + "'"});
    if (!wait_until([&] { return !read_file(heard).empty(); }))
        said.finish(false, "the recorder did not start");
    start_real_machine("", output_name);
    constexpr uint32_t hz = 1050, rate_hz = 22050;
    const Bytes played = sine_u8(size_t(len) * blocks, hz, rate_hz);
    fftscope::wave = 1;
    fftscope::nSamplesPerSec = rate_hz;
    fftscope::Len = len;
    for (uint32_t i = 0; i < blocks; ++i) {
        std::memcpy(fftscope::aligned, &played[size_t(i) * len], len);
        fftscope::play_sample();
    }
    // The tone has ended on the monitor when a tenth of a second of quiet follows it.
    const uint32_t period = period_samples(hz, rate_hz);
    const bool ended = wait_until([&] {
        const Bytes b = read_file(heard);
        const auto loud = std::find_if(b.rbegin(), b.rend(),
                                       [](uint8_t v) { return std::abs(int(v) - 128) > 20; });
        return loud != b.rend() && loud - b.rbegin() > long(rate_hz / 10);
    });
    stop(recorder);
    const Cycles want = cycles(played, period), got = cycles(read_file(heard), period);
    const double pitch = got.pitch * rate_hz;
    char why[200];
    std::snprintf(why, sizeof why,
                  "%zu cycles heard of %zu played, %zu gaps of %zu samples in all, %.1f Hz in the "
                  "longest run%s",
                  got.rises, want.rises, got.gaps, got.gap_samples, pitch,
                  ended ? "" : "; the tone did not end");
    // A device that stopped answering for two seconds loses what it did not take, and says so.
    const std::string said_lines = said.lines_but({});
    const bool told_loss = !said_lines.empty() && said.lines_but({"stopped answering"}).empty();
    const size_t slack = got.gaps + 2, skipped = got.gap_samples / period;
    said.finish(ended && (got.rises + slack + skipped >= want.rises || told_loss) &&
                    got.rises <= want.rises + slack && std::fabs(pitch - hz) < hz * 0.01 &&
                    (said_lines.empty() || told_loss),
                std::string(why) + (said_lines.empty() ? "" : "; said: " + said_lines));
}

// Blocks shorter than the device's buffer as well as longer ones.
TEST(SdlAudio, BlocksPlayedByTheCardAreHeardOnceInOrder) {
    if (!sound_server_reachable()) GTEST_SKIP() << "no sound server (tools/pulse-null.sh)";
    for (const auto& [len, blocks] : {std::pair{1024u, 30u}, {256u, 100u}})
        EXPECT_EXIT(play_tone("", "nullsink", len, blocks), testing::ExitedWithCode(0),
                    "cycles heard")
            << len;
}

// A source and a sink chosen by name: the named source's own tone is recorded (the
// default's would not keep its period), and the card's blocks are heard on the named
// sink's monitor.
TEST(SdlAudio, DevicesChosenByNameRecordAndPlay) {
    if (!sound_server_reachable()) GTEST_SKIP() << "no sound server (tools/pulse-null.sh)";
    if (std::system("pactl list short sinks | grep -q othersink") != 0)
        GTEST_SKIP() << "no second sink (tools/pulse-null.sh makes one)";
    EXPECT_EXIT(record_server_tone(named_tone, 22050, 1024), testing::ExitedWithCode(0),
                "held to the tone");
    EXPECT_EXIT(play_tone("OtherSink", "othersink", 1024, 30), testing::ExitedWithCode(0),
                "cycles heard");
}

} // namespace
