// A user's session with a file, scripted: load, play, stop, step, select, and what is heard.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

// Every sample tells where it came from.
std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> samples(n);
    // The period of 251 does not divide a block of 1024, so a block from the wrong place shows:
    // sample 1024 is 20, not 0.
    for (size_t i = 0; i < n; ++i) samples[i] = static_cast<uint8_t>(i % 251);
    return samples;
}

// Half open: from is included, to is not. Nothing is checked, so from <= to <= v.size() must hold.
std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to)};
}

// Centres of the transport buttons.
constexpr const char* quit_button = "17 453";
constexpr const char* file_button = "44 453";
constexpr const char* stop_button = "79 453";
constexpr const char* rewind_button = "106 453";
constexpr const char* forward_button = "133 453";
constexpr const char* play_button = "160 453";
constexpr const char* step_button = "187 453";
constexpr const char* bars_button = "241 453";

// Ends in a newline, so the results can be joined end to end into one script.
std::string click(const char* where) {
    return std::string("click ") + where + "\nwait 200\n";
}

class Session : public ::testing::Test {
  protected:
    Session() { write_wav8(wav_, 22050, samples_); }
    // Runs the script with the file loaded; returns what the card played.
    std::vector<uint8_t> run(const std::string& script) {
        // The script must be empty or end in a newline, because the closing wait is appended
        // straight to it.
        last_ = run_fftscope(dir_, "wait 200\n" + script + "wait 500\n", {wav_},
                             {{"FFTSCOPE_AUDIO_OUT", out_}, {"FFTSCOPE_SHOT", shot_}});
        EXPECT_EQ(last_.exit_status, 0) << last_.output;
        return wav_data(out_);
    }
    // Replaces the file and the expected samples together; call it before run.
    void use_samples(std::vector<uint8_t> samples) {
        samples_ = std::move(samples);
        write_wav8(wav_, 22050, samples_);
    }
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order they are declared.
    scratch_dir dir_;
    std::string wav_ = dir_.path("ramp.wav"), out_ = dir_.path("out.wav"),
                shot_ = dir_.path("shot.png");
    std::vector<uint8_t> samples_ = ramp(5000);
    program_run last_;
};

// 5000 samples at 22050 Hz last about 0.23 s, so the 1000 ms wait outlasts the file, and exact
// equality shows that nothing sounds after its end.
TEST_F(Session, PlayingAWholeFileSoundsEverySampleInOrderThenStops) {
    EXPECT_EQ(run(click(play_button) + "wait 1000\n"), samples_);
    EXPECT_EQ(screen_text(shot_, 265, 465, 7), "0.00sec") << "back at the start";
}

TEST_F(Session, SingleStepPlaysOneBlockAtATime) {
    EXPECT_EQ(run(click(step_button)), slice(samples_, 0, 1024));
    // The program starts afresh for each run, so the two steps begin at 0 again and the second
    // goes on at 1024.
    EXPECT_EQ(run(click(step_button) + click(step_button)), slice(samples_, 0, 2048));
}

TEST_F(Session, StopEndsPlayingPartWay) {
    // About 4.5 s of sound, stopped after some 1.2 s, or roughly 26000 samples. The bounds are
    // wide because the exact moment is not fixed; the upper one also keeps the slice inside
    // samples_.
    use_samples(ramp(100000));
    const std::vector<uint8_t> heard =
        run(click(play_button) + "wait 1000\n" + click(stop_button) + "wait 1000\n");
    ASSERT_GT(heard.size(), 10000u);
    ASSERT_LT(heard.size(), 60000u);
    EXPECT_EQ(heard, slice(samples_, 0, heard.size()));
}

// pixlen = 5000 / 300 bytes a column: x 400 is byte 1166, x 500 byte 2833.
TEST_F(Session, ADraggedRangePlaysOnlyItselfEitherWay) {
    // Column 0 is x 330: 70 columns of 16.67 bytes give 1166 and 170 give 2833, fractions dropped.
    // Another file length would move both.
    const std::vector<uint8_t> range = slice(samples_, 1166, 2833);
    const std::string play = click(play_button) + "wait 1000\n";
    EXPECT_EQ(run("move 400 460\npress\nwait 100\nmove 450 460\nwait 100\nmove 500 460\n"
                  "wait 100\nrelease\nwait 200\n" +
                  play),
              range);
    EXPECT_EQ(run("move 500 460\npress\nwait 100\nmove 450 460\nwait 100\nmove 400 460\n"
                  "wait 100\nrelease\nwait 200\n" +
                  play),
              range);
}

TEST_F(Session, AClickInTheWaveformMovesThePositionAndDropsTheRange) {
    // The step plays one full block from the clicked column: 1166 + 1024 = 2190.
    EXPECT_EQ(run("click 400 460\nwait 200\n" + click(step_button)), slice(samples_, 1166, 2190));
}

TEST_F(Session, FastForwardAndRewindStepByColumns) {
    use_samples(ramp(220500)); // 10 s
    run("move 133 453\npress\nwait 1000\nrelease\nwait 200\n");
    const std::string forward = screen_text(shot_, 265, 465, 7);
    EXPECT_NE(forward, "0.00sec");
    // Goes forward again in a new run, then holds rewind twice as long, so the position must stop
    // at 0 and not run below it.
    run("move 133 453\npress\nwait 1000\nrelease\nwait 200\n" + click(rewind_button) +
        "move 106 453\npress\nwait 2000\nrelease\nwait 200\n");
    EXPECT_EQ(screen_text(shot_, 265, 465, 7), "0.00sec");
}

TEST_F(Session, TheFileButtonPutsTheFileAwayAndBringsItBack) {
    // Each run starts with the file loaded, so the number of clicks on the file button decides the
    // state: none or two show it, one puts it away.
    run("");
    EXPECT_EQ(screen_text(shot_, 5, 468, 18), "ramp.wav 8bit Mono");
    run(click(file_button));
    EXPECT_NE(screen_text(shot_, 5, 468, 18), "ramp.wav 8bit Mono");
    EXPECT_TRUE(run(click(file_button) + click(play_button)).empty()) << "live input plays nothing";
    run(click(file_button) + click(file_button));
    EXPECT_EQ(screen_text(shot_, 5, 468, 18), "ramp.wav 8bit Mono");
}

TEST_F(Session, ABandEdgeRisesToTheFirstStepAtOrAboveTheRate) {
    write_wav8(wav_, 11025, samples_);
    run("key s\nwait 300\nmove 145 303\npress\nwait 8000\nrelease\nwait 200\n");
    EXPECT_EQ(screen_text(shot_, 90, 305, 5), "11030");
}

TEST_F(Session, TheWholeRoundAndOut) {
    // The single step comes first, so only its block is compared exactly; of the later playing
    // just the presence is checked. The quit button is tested through the exit status in run.
    const std::vector<uint8_t> heard =
        run(click(step_button) + click(forward_button) + click(rewind_button) + click(bars_button) +
            "key s\nwait 300\n" + click(play_button) + "wait 1000\n" + "key s\nwait 300\n" +
            click(bars_button) + click(stop_button) + "move " + quit_button +
            "\npress\nwait 100\nrelease\nwait 5000\n");
    EXPECT_EQ(slice(heard, 0, 1024), slice(samples_, 0, 1024));
    EXPECT_GT(heard.size(), 1024u);
}

} // namespace
