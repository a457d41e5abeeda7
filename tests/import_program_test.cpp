// Sound files of other kinds, made by sox, through the running program: each shows its
// source in the description, its length, its rate and a tone's peak where the tone is; one
// plays byte for byte as sox converts it; a damaged FLAC is refused with nothing changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr double tone_hz = 1500; // in the third band, 1000 to 2000 Hz
constexpr int block_len = 1024;  // the program's block at start-up
const std::string step_button = "click 187 453\n";
const std::string play_button = "click 160 453\n";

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
        {"quad.wav", "-r 32000 -c 4 -b 16", "quad.wav 16bit Stereo", 32000},
        {"high.wav", "-r 96000 -c 2 -b 24", "high.wav 24bit Stereo", 48000},
        {"top.flac", "-r 192000 -c 1 -b 24", "top.flac 24bit Mono", 48000},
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
        const std::string description = c.description;
        EXPECT_EQ(screen_text(shot, 5, 468, static_cast<int>(description.size()) + 1),
                  description + " ");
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

// Damaged in the middle, or cut there: the message stands until its key, and then the
// screen is as it was, live at its own rate with no file.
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
        const std::string message = "Cannot play " + file + ": damaged after ";
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        const int x = console_x(10), y = console_y(10), n = static_cast<int>(message.size());
        EXPECT_EQ(screen_text(before, x, y, n), message);
        EXPECT_EQ(screen_text(after, 5, 468, 20), std::string(20, ' '));
        EXPECT_EQ(screen_text(after, 240, 402, 21), "Sample Rate:  22050Hz");
    }
}

} // namespace
