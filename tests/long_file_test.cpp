// Long files through the running program: the strip fills from left to right while the
// file loads, Esc stops a load and quits, and a data chunk beyond a file position's reach
// plays through the decoder. The files are sparse: long, yet quick to make.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/png/png_shot.h"
#include "platform/little_endian.h"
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

} // namespace
