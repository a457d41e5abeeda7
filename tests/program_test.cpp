// The whole program, run headless: start-up, the settings it shows, and the way out.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"

namespace {

struct placed_text {
    int x, y;
    std::string text;
};

void expect_texts(const std::string& shot, const std::vector<placed_text>& texts) {
    for (const placed_text& t : texts)
        EXPECT_EQ(screen_text(shot, t.x, t.y, static_cast<int>(t.text.size())), t.text)
            << "at (" << t.x << ", " << t.y << ")";
}

TEST(Program, StartsLiveAndQuitsOnEsc) {
    scratch_dir dir;
    const std::string shot = dir.path("shot.png");
    const program_run run =
        run_fftscope(dir, "wait 300\nkey esc\nwait 1000\n", {}, {{"FFTSCOPE_SHOT", shot}});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    ASSERT_TRUE(std::filesystem::exists(shot));
    expect_texts(shot, {{20, 402, "Start Frequency:     0Hz"},
                        {20, 425, "End Frequency:    3199Hz"},
                        {240, 402, "Sample Rate:  22050Hz"},
                        {240, 425, "Sample Size:   1024"},
                        {460, 425, "Amplitude:  1.000"}});
}

TEST(Program, EndsWithItsScript) {
    scratch_dir dir;
    const program_run run = run_fftscope(dir, "wait 200\n");
    EXPECT_EQ(run.exit_status, 0) << run.output;
}

TEST(Program, LoadsTheFileNamedOnItsCommandLine) {
    scratch_dir dir;
    const std::string shot = dir.path("shot.png");
    const program_run run = run_fftscope(dir, "wait 300\n", {DEMO_WAV}, {{"FFTSCOPE_SHOT", shot}});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    expect_texts(shot, {{5, 468, "demo.wav 16bit Mono"}});
}

TEST(Program, RefusesAFileNameLongerThanAnyPath) {
    scratch_dir dir;
    const program_run run = run_fftscope(dir, "", {std::string(5000, 'x')});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.output.find("File name too long"), std::string::npos) << run.output;
}

} // namespace
