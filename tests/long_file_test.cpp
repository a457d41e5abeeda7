// Long files through the running program: the strip fills from left to right while the
// file loads, Esc stops a load and quits, a data chunk beyond a file position's reach plays
// through the decoder, times fit their fields at every length, an imported file's memory
// does not grow with its length, and one too long is refused before anything is read. The
// WAV files are sparse: long, yet quick to make.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/png/png_shot.h"
#include "platform/little_endian.h"
#include "support/peak_memory.h"
#include "support/run_program.h"
#include "support/sparse_wav.h"
#include "support/wav_files.h"

namespace {

constexpr uint8_t blue = 1;
constexpr int strip_left = 330, strip_middle = 460;

bool envelope_in(const screen_image& shot, int col) {
    return shot[strip_middle - 10][strip_left + col] == blue;
}

TEST(LongFile, TheStripFillsFromLeftToRightWhileItLoads) {
    scratch_dir dir;
    const std::string wav = dir.path("long.wav");
    ASSERT_TRUE(write_sparse_wav(wav, 512u << 20));
    const std::string during = dir.path("during.png"), after = dir.path("after.png");
    const program_run run =
        run_fftscope(dir, "wait 40\nshot " + during + "\nwait 2000\nshot " + after + "\n", {wav},
                     {{"FFTSCOPE_AUDIO", "null"}});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    static screen_image shot;
    ASSERT_TRUE(png_shot_read(during.c_str(), shot));
    EXPECT_TRUE(envelope_in(shot, 1)) << "the first columns are drawn";
    EXPECT_FALSE(envelope_in(shot, 299)) << "the last are not yet";
    ASSERT_TRUE(png_shot_read(after.c_str(), shot));
    for (int col = 1; col < 300; ++col) ASSERT_TRUE(envelope_in(shot, col)) << col; // 0: the cursor
    EXPECT_EQ(screen_text(after, 5, 468, 19), "long.wav 16bit Mono");
}

// The load stops where Esc finds it, and the program ends: its last screen shows no file.
TEST(LongFile, EscDuringTheLoadQuits) {
    scratch_dir dir;
    const std::string wav = dir.path("long.wav");
    ASSERT_TRUE(write_sparse_wav(wav, 512u << 20));
    const std::string later = dir.path("later.png"), last = dir.path("last.png");
    const program_run run =
        run_fftscope(dir, "wait 20\nkey esc\nwait 5000\nshot " + later + "\n", {wav},
                     {{"FFTSCOPE_AUDIO", "null"}, {"FFTSCOPE_SHOT", last}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists(later)) << "still running after Esc";
    EXPECT_EQ(screen_text(last, 5, 468, 19), std::string(19, ' ')) << "the load went on";
}

// The data chunk behind a 2.1 GB chunk of something else: beyond what the loader's file
// position reaches, it plays through the decoder, which reads at 64-bit offsets.
TEST(LongFile, DataBeyondAFilePositionsReachPlaysThroughTheDecoder) {
    scratch_dir dir;
    const std::string wav = dir.path("far.wav");
    const uint32_t skipped = 2150u << 20;
    std::vector<uint8_t> head = riff({chunk("fmt ", pcm_fmt(1, 8000, 8))});
    put_le32(head.data() + 4, 0xFFFFFFF0u);
    append_tag(head, "junk");
    append_le32(head, skipped);
    std::vector<uint8_t> tail;
    append_tag(tail, "data");
    append_le32(tail, 100);
    const std::vector<uint8_t> sound = pattern(100);
    tail.insert(tail.end(), sound.begin(), sound.end());
    std::FILE* f = std::fopen(wav.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    std::fseek(f, static_cast<long>(skipped), SEEK_CUR); // the junk chunk's body, a hole
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
    const std::string shot = dir.path("shot.png"), played = dir.path("played.wav");
    const program_run run = run_fftscope(
        dir, "wait 100\nclick 160 453\nwait 300\n", {wav},
        {{"FFTSCOPE_SHOT", shot}, {"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_OUT", played}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(screen_text(shot, 5, 468, 18), "far.wav 8bit Mono ");
    EXPECT_EQ(wav_data(played), sound);
}

// The duration beside the strip and the time under it, at the middle: two places after the
// point below 100 s, one below 1000 s, then minutes and seconds below an hour, then hours.
TEST(LongFile, TimesFitTheirFieldsAtEveryLength) {
    scratch_dir dir;
    const struct {
        uint32_t seconds;
        const char* duration;
        const char* middle;
    } cases[] = {
        {60, "60.00sec", "30.00sec"},
        {300, "300.0sec", "150.0sec"},
        {1200, "20:00   ", "600.0sec"},
        {7200, "2:00:00 ", "1:00:00 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        const std::string wav = dir.path("long.wav"), shot = dir.path("shot.png");
        ASSERT_TRUE(write_sparse_wav(wav, c.seconds * 88200)); // 16-bit mono at 44100 Hz
        const program_run run = run_fftscope(dir, "wait 300\nclick 480 460\nwait 300\n", {wav},
                                             {{"FFTSCOPE_AUDIO", "null"}, {"FFTSCOPE_SHOT", shot}});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(screen_text(shot, 265, 450, 8), c.duration);
        EXPECT_EQ(screen_text(shot, 265, 465, 8), c.middle);
    }
}

// A sparse 24-bit WAV, which the machine's decoder reads, as long as this.
std::string long_import(const scratch_dir& dir, const std::string& name, uint32_t seconds) {
    const std::string path = dir.path(name);
    EXPECT_TRUE(write_sparse_wav(path, seconds * 44100 * 3, 24));
    return path;
}

// Loaded, played, sent near its end and played again, each decoded as it plays: half an
// hour costs what a minute does, give or take the decoder's marks, where a whole conversion
// would hold 156 MB more.
TEST(LongFile, AnImportsMemoryDoesNotGrowWithItsLength) {
    scratch_dir dir;
    const std::string script =
        "wait 300\nclick 160 453\nwait 500\nclick 620 460\nwait 100\nclick 160 453\nwait 300\n";
    const long minute = fftscope_peak_kib(dir, script, {long_import(dir, "minute.wav", 60)},
                                          {{"FFTSCOPE_AUDIO", "null"}});
    const long half_hour = fftscope_peak_kib(dir, script, {long_import(dir, "half.wav", 1800)},
                                             {{"FFTSCOPE_AUDIO", "null"}});
    ASSERT_GT(minute, 0);
    ASSERT_GT(half_hour, 0);
    EXPECT_LT(half_hour - minute, 4 * 1024) << minute << " KiB, then " << half_hour << " KiB";
}

// The strip fills while an imported file is decoded, and Esc stops the load and quits.
TEST(LongFile, AnImportsLoadShowsItsProgressAndEscStopsIt) {
    scratch_dir dir;
    const std::string file = long_import(dir, "half.wav", 1800);
    const std::string during = dir.path("during.png"), later = dir.path("later.png"),
                      last = dir.path("last.png");
    const program_run run =
        run_fftscope(dir, "wait 20\nshot " + during + "\nkey esc\nwait 5000\nshot " + later + "\n",
                     {file}, {{"FFTSCOPE_AUDIO", "null"}, {"FFTSCOPE_SHOT", last}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    static screen_image shot;
    ASSERT_TRUE(png_shot_read(during.c_str(), shot));
    EXPECT_TRUE(envelope_in(shot, 1)) << "the first columns are drawn";
    EXPECT_FALSE(envelope_in(shot, 299)) << "the last are not yet";
    EXPECT_FALSE(std::filesystem::exists(later)) << "still running after Esc";
    EXPECT_EQ(screen_text(last, 5, 468, 19), std::string(19, ' ')) << "the load went on";
}

// A 5 GiB RF64 of 8-bit mono samples, sparse: its 5.4 thousand million frames are more than
// a 32-bit position reaches, and it is refused for its length before a byte of its samples
// is read or a byte of memory is taken for them.
TEST(LongFile, AnImportTooLongIsRefusedBeforeItCostsMemory) {
    scratch_dir dir;
    const std::string rf64 = dir.path("huge.rf64");
    const uint64_t data_bytes = 5ull << 30;
    std::vector<uint8_t> head;
    append_tag(head, "RF64");
    append_le32(head, 0xFFFFFFFF);
    append_tag(head, "WAVE");
    append_tag(head, "ds64");
    append_le32(head, 28);
    const uint64_t riff_bytes = 4 + 36 + 24 + 8 + data_bytes;
    for (const uint64_t v : {riff_bytes, data_bytes, data_bytes}) {
        append_le32(head, static_cast<uint32_t>(v));
        append_le32(head, static_cast<uint32_t>(v >> 32));
    }
    append_le32(head, 0); // no table
    const std::vector<uint8_t> format = pcm_fmt(1, 44100, 8);
    append_tag(head, "fmt ");
    append_le32(head, static_cast<uint32_t>(format.size()));
    head.insert(head.end(), format.begin(), format.end());
    append_tag(head, "data");
    append_le32(head, 0xFFFFFFFF);
    ASSERT_TRUE(write_file(rf64, head));
    ASSERT_EQ(truncate(rf64.c_str(), static_cast<off_t>(head.size() + data_bytes)), 0);
    const program_run run = run_fftscope(dir, "", {"--batch", rf64, "--csv", "/dev/null"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.output.find("longer than the 26:57:47 it can play at 44100 Hz in mono"),
              std::string::npos)
        << run.output;
    const long peak = fftscope_peak_kib(dir, "", {"--batch", rf64, "--csv", "/dev/null"}, {}, 1);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 100 * 1024) << "KiB";
}

} // namespace
