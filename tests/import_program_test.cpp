// Sound files of other kinds, made by sox, through the running program: each shows its
// source in the description, its length, its rate and a tone's peak where the tone is; one
// plays byte for byte as sox converts it; a damaged FLAC is refused with nothing changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sndfile.h>

#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/sound_files.h"
#include "support/wav_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr double tone_hz = 1500; // in the third band, 1000 to 2000 Hz
constexpr int block_len = 1024;  // the program's block at start-up
const std::string step_button = "click 187 453\n";
const std::string play_button = "click 160 453\n";
const std::string stop_button = "click 79 453\nwait 100\n";
const std::string rewind_button = "click 106 453\nwait 100\n";
const std::string forward_button = "click 133 453\nwait 100\n";

class ImportProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is missing";
    }
    // Runs sox with these arguments; the test fails when sox does.
    static void sox(const std::string& arguments) {
        const std::string command = "sox " + arguments + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const scratch_dir dir;
};

// The description's text, and nothing behind it where the field has room.
void expect_description(const std::string& shot, const std::string& description) {
    constexpr size_t field = 32;
    const size_t n = std::min(description.size() + 1, field);
    EXPECT_EQ(screen_text(shot, 5, 468, static_cast<int>(n)), (description + " ").substr(0, n));
}

// The peak frequency the statistics table shows for a band.
double band_peak_hz(const std::string& shot, int band) {
    return std::atof(screen_text(shot, 516, 305 + 23 * band, 8).c_str());
}

// Each file is a second of the tone; MP3 is not here, since this sox does not write it.
TEST_F(ImportProgram, EachKindShowsItsSourceLengthRateAndTone) {
    const struct {
        const char* name;
        const char* format; // sox's output options
        const char* description;
        unsigned rate_hz; // what the program plays it at
    } cases[] = {
        {"deep.wav", "-r 44100 -c 2 -b 24", "deep.wav 24bit Stereo", 44100},
        {"float.wav", "-r 22050 -c 1 -e floating-point -b 32", "float.wav float Mono", 22050},
        {"take5.flac", "-r 44100 -c 2 -b 24", "take5.flac 24bit Stereo", 44100},
        {"tone.ogg", "-r 44100 -c 2", "tone.ogg Vorbis Stereo", 44100},
        {"tone.aiff", "-r 11025 -c 1 -b 16", "tone.aiff 16bit Mono", 11025},
        {"tone.w64", "-r 8000 -c 1 -b 16", "tone.w64 16bit Mono", 8000},
        {"quad.wav", "-r 32000 -c 4 -b 16", "quad.wav 16bit 1-2 of 4ch", 32000},
        {"high.wav", "-r 96000 -c 2 -b 24", "high.wav 24bit Stereo 96kHz", 48000},
        {"top.flac", "-r 192000 -c 1 -b 24", "top.flac 24bit Mono 192kHz", 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path(c.name), shot = dir.path("shot.png");
        sox("-n " + std::string(c.format) + " " + file + " synth 1 sine " +
            std::to_string(tone_hz) + " vol 0.5");
        const program_run run =
            run_fftscope(dir, "wait 300\nkey s\nwait 200\n" + step_button + "wait 300\n", {file},
                         {{"FFTSCOPE_AUDIO", "null"}, {"FFTSCOPE_SHOT", shot}});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        expect_description(shot, c.description);
        EXPECT_EQ(screen_text(shot, 265, 450, 7), "1.00sec");
        char rate[32];
        std::snprintf(rate, sizeof rate, "Sample Rate: %6uHz", c.rate_hz);
        EXPECT_EQ(screen_text(shot, 240, 402, 21), rate);
        EXPECT_NEAR(band_peak_hz(shot, 2), tone_hz, double(c.rate_hz) / block_len);
    }
}

// 24-bit samples that are whole multiples of 65536, which every correct conversion to 8
// bits takes to the same bytes: the card plays the second channel as sox converts it.
TEST_F(ImportProgram, AFlacPlaysByteForByteAsSoxConvertsIt) {
    Bytes frames;
    for (int i = 0; i < 3000; ++i)
        frames.insert(frames.end(),
                      {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13 + 5)});
    const std::string source = dir.path("source.wav"), flac = dir.path("take.flac");
    const std::string expected = dir.path("expected.wav"), played = dir.path("played.wav");
    ASSERT_TRUE(write_file(source, wav_bytes(2, 8, 22050, frames)));
    sox(source + " -b 24 " + flac);
    sox("-D " + flac + " -b 8 -e unsigned-integer " + expected + " remix 2");
    const program_run run =
        run_fftscope(dir, "wait 300\n" + play_button + "wait 1000\n", {flac},
                     {{"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_OUT", played}});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const Bytes sox_bytes = wav_data(expected);
    ASSERT_EQ(sox_bytes.size(), 3000u);
    EXPECT_EQ(wav_data(played), sox_bytes);
}

// Damaged in the middle, or cut there: the message stands until its key, the reason on a
// row of its own when it is too long to share one with the name, and then the screen is as
// it was, live at its own rate with no file.
TEST_F(ImportProgram, ADamagedFlacIsRefusedWithNothingChanged) {
    const std::string good = dir.path("good.flac");
    sox("-n -r 44100 -c 2 -b 24 " + good + " synth 2 sine 1000");
    Bytes bytes = read_file(good);
    ASSERT_GT(bytes.size(), 10000u);
    Bytes damaged = bytes;
    for (size_t k = bytes.size() / 2; k < bytes.size() / 2 + 200; ++k) damaged[k] ^= 0x5A;
    bytes.resize(bytes.size() / 2);
    const struct {
        std::string name;
        Bytes file;
    } cases[] = {{"bad.flac", damaged}, {"cut.flac", bytes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path(c.name);
        ASSERT_TRUE(write_file(file, c.file));
        const std::string before = dir.path("before.png"), after = dir.path("after.png");
        const program_run run = run_fftscope(
            dir, "wait 300\nshot " + before + "\nkey space\nwait 300\nshot " + after + "\n",
            {file});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const std::string message = "Cannot play " + file + ":", why = "damaged after ";
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        const int x = console_x(10), n = static_cast<int>(message.size());
        EXPECT_EQ(screen_text(before, x, console_y(10), n + 1), message + " ");
        EXPECT_EQ(screen_text(before, x, console_y(11), 14), why);
        EXPECT_EQ(screen_text(after, 5, 468, 20), std::string(20, ' '));
        EXPECT_EQ(screen_text(after, 240, 402, 21), "Sample Rate:  22050Hz");
    }
}

// Kinds libsndfile refuses, made by ffmpeg, through FFmpeg's libraries: each names its codec,
// its channels beyond two and the rate it was resampled from, and shows its length, its rate
// and the tone in the third band. A coder's length is its own: WMA's is 0.98 s.
TEST_F(ImportProgram, FfmpegsKindsNameTheirCodecAndShowLengthRateAndTone) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is missing";
    const std::string six = "-af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a aac";
    const struct {
        const char* name;
        std::string options; // ffmpeg's output options
        int source_hz;
        const char* description;
    } cases[] = {
        {"talk.m4a", "-ac 1 -c:a aac", 48000, "talk.m4a AAC Mono"},
        {"take.m4a", "-ac 2 -c:a alac", 48000, "take.m4a ALAC Stereo"},
        {"tone.wma", "-ac 2 -c:a wmav2", 48000, "tone.wma WMA Stereo"},
        {"voice.mp4", "-ac 2 -c:a libopus", 48000, "voice.mp4 Opus Stereo"},
        {"film.m4a", six, 48000, "film.m4a AAC 1-2 of 6ch"},
        {"high.m4a", "-ac 1 -c:a alac", 96000, "high.m4a ALAC Mono 96kHz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path(c.name), shot = dir.path("shot.png");
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(int(tone_hz)) +
            ":sample_rate=" + std::to_string(c.source_hz) + ":duration=1 " + c.options + " " +
            file + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const program_run run =
            run_fftscope(dir, "wait 300\nkey s\nwait 200\n" + step_button + "wait 300\n", {file},
                         {{"FFTSCOPE_AUDIO", "null"}, {"FFTSCOPE_SHOT", shot}});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        expect_description(shot, c.description);
        EXPECT_NEAR(std::atof(screen_text(shot, 265, 450, 4).c_str()), 1.0, 0.03);
        EXPECT_EQ(screen_text(shot, 240, 402, 21), "Sample Rate:  48000Hz");
        EXPECT_NEAR(band_peak_hz(shot, 2), tone_hz, 48000.0 / block_len);
    }
}

// Moves through a file: played from the start, a click in the strip, rewind and fast
// forward, a range played twice, then clicks far ahead, near the end, and play to the end.
const std::string moves = "wait 300\n" + play_button + "wait 600\n" + stop_button +
                          "click 480 460\nwait 100\n" + play_button + "wait 400\n" + stop_button +
                          rewind_button + rewind_button + rewind_button + play_button +
                          "wait 300\n" + stop_button + forward_button + forward_button +
                          play_button + "wait 300\n" + stop_button +
                          "move 400 460\npress\nwait 100\nmove 430 460\nwait 100\nrelease\n" +
                          "wait 100\n" + play_button + "wait 1500\n" + play_button +
                          "wait 1500\nclick 612 460\nwait 100\n" + play_button + "wait 200\n" +
                          stop_button + "click 627 460\nwait 100\n" + play_button + "wait 600\n";

// The same moves through a file the decoder reads and through a WAV of the same audio play
// the same samples: the WAV is the source of a FLAC, and for the coders that seek to a page
// or a frame and decode on (Vorbis, whose seeks into the last pages of a file made by sox
// land late; MP3) the decoder's own reading from the start, where a sample may differ by one
// for a rounding. 441 frames a column: a column's step is whole frames in both.
TEST_F(ImportProgram, SeeksPlayTheSamplesAWavOfTheSameAudioPlays) {
    constexpr int rate_hz = 22050, frames = 300 * 441;
    std::vector<float> noise;
    uint32_t state = 7;
    for (int i = 0; i < 2 * frames; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(static_cast<float>(static_cast<int32_t>(state) / 4294967296.0));
    }
    const std::string source = dir.path("source.flac");
    ASSERT_TRUE(write_sound(source, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, rate_hz, noise));
    const struct {
        const char* name;
        int format; // 0: made by sox from the source
        int tolerance;
    } cases[] = {
        {"noise.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
        {"noise.ogg", 0, 1},
        {"noise.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path(c.name), wav = dir.path("same.wav");
        if (c.format)
            ASSERT_TRUE(write_sound(file, c.format, 2, rate_hz, noise));
        else
            sox(source + " " + file);
        const decoded_sound reading = decode_sound(file);
        ASSERT_TRUE(reading.made) << reading.why;
        ASSERT_EQ(reading.samples.size(), 2u * frames);
        ASSERT_TRUE(write_file(wav, wav_bytes(2, 16, rate_hz, samples16(reading.samples))));
        std::vector<Bytes> played;
        for (const std::string& input : {wav, file}) {
            const std::string out = dir.path("played.wav");
            const program_run run = run_fftscope(
                dir, moves, {input}, {{"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_OUT", out}});
            ASSERT_EQ(run.exit_status, 0) << run.output;
            played.push_back(wav_data(out));
        }
        ASSERT_GT(played[0].size(), 40000u);
        ASSERT_EQ(played[1].size(), played[0].size());
        size_t off = 0;
        for (size_t k = 0; k < played[0].size(); ++k)
            off += std::abs(played[1][k] - played[0][k]) > c.tolerance;
        EXPECT_EQ(off, 0u) << "samples that differ from the WAV's";
    }
}

} // namespace
