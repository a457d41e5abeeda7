// Keys and buttons through the running program: scripted input, the screen read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/png/png_shot.h"
#include "support/run_program.h"

namespace {

struct placed_text {
    int x, y;
    std::string text;
};

// Runs the script against the program (live input unless a file is given) and returns the
// screenshot it leaves. The program takes one key a pass, and a pass of 8192 samples lasts
// 371 ms: the run goes on well after the script's last key.
class Dispatch : public ::testing::Test {
  protected:
    std::string run(const std::string& script, const std::vector<std::string>& args = {},
                    std::map<std::string, std::string> env = {}) {
        env["FFTSCOPE_SHOT"] = shot_;
        last_ = run_fftscope(dir_, "wait 200\n" + script + "wait 1500\n", args, env);
        EXPECT_EQ(last_.exit_status, 0) << last_.output;
        return shot_;
    }
    void expect_texts(const std::vector<placed_text>& texts) {
        for (const placed_text& t : texts)
            EXPECT_EQ(screen_text(shot_, t.x, t.y, static_cast<int>(t.text.size())), t.text)
                << "at (" << t.x << ", " << t.y << ")";
    }
    scratch_dir dir_;
    std::string shot_ = dir_.path("shot.png");
    program_run last_;
};

// One key after another, far enough apart that the keyboard buffer never fills.
std::string keys(const std::string& name, int times = 1) {
    std::string script;
    for (int i = 0; i < times; ++i) script += "key " + name + "\nwait 100\n";
    return script;
}

const placed_text start_0{20, 402, "Start Frequency:     0Hz"};
const placed_text end_3199{20, 425, "End Frequency:    3199Hz"};
const placed_text rate_22050{240, 402, "Sample Rate:  22050Hz"};
const placed_text size_1024{240, 425, "Sample Size:   1024"};
const placed_text amplitude_1{460, 425, "Amplitude:  1.000"};

struct key_case {
    const char* name;
    std::string script;
    std::vector<placed_text> texts; // what the panel shows afterwards
};

void PrintTo(const key_case& c, std::ostream* os) {
    *os << c.name;
}

class KeyTable : public Dispatch, public ::testing::WithParamInterface<key_case> {};

TEST_P(KeyTable, ChangeWhatTheyShouldAndNothingElse) {
    run(GetParam().script);
    expect_texts(GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        key_case{"nothing", "", {start_0, end_3199, rate_22050, size_1024, amplitude_1}},
        key_case{"start_down_at_0", keys("ctrl+left"), {start_0, end_3199}},
        key_case{"start_up", keys("ctrl+right"), {{20, 402, "Start Frequency:    50Hz"}, end_3199}},
        key_case{"end_up_five_times",
                 keys("right", 5),
                 {start_0, {20, 425, "End Frequency:    3449Hz"}}},
        key_case{"end_down", keys("left"), {start_0, {20, 425, "End Frequency:    3149Hz"}}},
        key_case{"block_up", keys("home"), {rate_22050, {240, 425, "Sample Size:   2048"}}},
        key_case{"block_down", keys("end"), {rate_22050, {240, 425, "Sample Size:    512"}}},
        key_case{"block_at_8192", keys("home", 4), {{240, 425, "Sample Size:   8192"}}},
        key_case{"block_at_128", keys("end", 4), {{240, 425, "Sample Size:    128"}}},
        key_case{"rate_up", keys("pgup"), {{240, 402, "Sample Rate:  44100Hz"}, size_1024}},
        key_case{"rate_at_44100", keys("pgup", 2), {{240, 402, "Sample Rate:  44100Hz"}}},
        key_case{"rate_down", keys("pgdn"), {{240, 402, "Sample Rate:  11025Hz"}, size_1024}},
        key_case{"rate_down_halves_8192",
                 keys("home", 3) + keys("pgdn"),
                 {{240, 402, "Sample Rate:  11025Hz"}, {240, 425, "Sample Size:   4096"}}},
        key_case{"rate_back_up_keeps_4096",
                 keys("home", 3) + keys("pgdn") + keys("pgup"),
                 {rate_22050, {240, 425, "Sample Size:   4096"}}},
        key_case{"taller_twice", keys("up", 2), {{460, 425, "Amplitude:  4.000"}}},
        key_case{"lower", keys("down"), {{460, 425, "Amplitude:  0.500"}}},
        key_case{"keypad_8_is_up", keys("kp8"), {{460, 425, "Amplitude:  2.000"}}},
        key_case{
            "shifted_letters_too", keys("shift+right"), {{20, 425, "End Frequency:    3249Hz"}}},
        key_case{"a_key_without_action",
                 keys("q") + keys("7"),
                 {start_0, end_3199, rate_22050, size_1024, amplitude_1}}),
    [](const auto& p) { return std::string(p.param.name); });

const screen_image& pixels_of(const std::string& shot_path) {
    static screen_image image;
    EXPECT_TRUE(png_shot_read(shot_path.c_str(), image));
    return image;
}

constexpr uint8_t black = 0;

// The zero line, drawn on every pass while the spectrum display is on, shows between the
// bars of a silent spectrum (or under the band markers, which lie on it then).
bool spectrum_drawn(const std::string& shot_path, int zeroline = 370) {
    const screen_image& pixels = pixels_of(shot_path);
    int drawn = 0;
    for (int x = 10; x <= 630; ++x) drawn += pixels[zeroline][x] != black;
    return drawn > 300;
}

TEST_F(Dispatch, EveryFormOfFTogglesTheSpectrum) {
    for (const char* key : {"f", "shift+f", "ctrl+f", "alt+f"}) {
        run(keys(key));
        EXPECT_FALSE(spectrum_drawn(shot_)) << key;
    }
    run(keys("f", 2));
    EXPECT_TRUE(spectrum_drawn(shot_));
}

TEST_F(Dispatch, STogglesTheStatisticsPanelAndBack) {
    run(keys("s"));
    // The table's rules cross the heading; its first and last words stand clear of them.
    expect_texts({{20, 282, "   Range  (hz)"},
                  {516, 282, "Frequency (hz)"},
                  {20, 305, "    0"},
                  {90, 305, "  500"},
                  {20, 374, " 2000"},
                  {90, 374, " 5000"},
                  {460, 425, "Amplitude:  1.440"}});
    EXPECT_TRUE(spectrum_drawn(shot_, 260));
    run(keys("s", 2));
    expect_texts({amplitude_1});
    EXPECT_NE(screen_text(shot_, 20, 282, 14), "   Range  (hz)");
    EXPECT_TRUE(spectrum_drawn(shot_, 370));
    // The band buttons are gone: their place belongs to the spectrum view again.
    EXPECT_EQ(pixels_of(shot_)[298][70], black);
}

TEST_F(Dispatch, AKeyDuringAPauseOnlyEndsThePause) {
    run(keys("p") + keys("right") + keys("right"));
    expect_texts({{20, 425, "End Frequency:    3249Hz"}});
}

TEST_F(Dispatch, TheTailSpacesTheGridByTheShownSpan) {
    // 3199 Hz shown: labels every 400 Hz; 49 Hz shown: every 25 Hz.
    run("");
    expect_texts({{89, 375, "400"}, {167, 375, "800"}});
    run(keys("left", 63));
    expect_texts({{20, 425, "End Frequency:      49Hz"}, {328, 375, "25"}});
}

// Button centres.
std::string click_button(int x, int y) {
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\nwait 300\n";
}

// Press and release at once, as a trackpad taps.
std::string tap_button(int x, int y, int times = 1) {
    std::string script = "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    for (int i = 0; i < times; ++i) script += "press\nrelease\n";
    return script + "wait 300\n";
}

struct button_case {
    const char* name;
    std::string script;
    std::vector<placed_text> texts;
};

void PrintTo(const button_case& c, std::ostream* os) {
    *os << c.name;
}

class ButtonClicks : public Dispatch, public ::testing::WithParamInterface<button_case> {};

TEST_P(ButtonClicks, StepTheSettings) {
    run(GetParam().script);
    expect_texts(GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonClicks,
    ::testing::Values(
        button_case{"start_up", click_button(225, 399), {{20, 402, "Start Frequency:    50Hz"}}},
        button_case{"start_down", click_button(225, 410), {start_0}},
        button_case{"rate_up", click_button(425, 399), {{240, 402, "Sample Rate:  44100Hz"}}},
        button_case{"rate_down", click_button(425, 410), {{240, 402, "Sample Rate:  11025Hz"}}},
        button_case{"end_up", click_button(225, 422), {{20, 425, "End Frequency:    3249Hz"}}},
        button_case{"end_down", click_button(225, 433), {{20, 425, "End Frequency:    3149Hz"}}},
        button_case{"block_up", click_button(425, 422), {{240, 425, "Sample Size:   2048"}}},
        button_case{"block_down", click_button(425, 433), {{240, 425, "Sample Size:    512"}}},
        button_case{"taller", click_button(625, 422), {{460, 425, "Amplitude:  2.000"}}},
        button_case{"lower", click_button(625, 433), {{460, 425, "Amplitude:  0.500"}}},
        button_case{"file_without_a_name",
                    click_button(44, 453),
                    {start_0, end_3199, rate_22050, size_1024, amplitude_1}},
        button_case{
            "start_up_tapped", tap_button(225, 399), {{20, 402, "Start Frequency:    50Hz"}}},
        button_case{"start_up_tapped_thrice",
                    tap_button(225, 399, 3),
                    {{20, 402, "Start Frequency:   150Hz"}}},
        button_case{"block_up_tapped", tap_button(425, 422), {{240, 425, "Sample Size:   2048"}}},
        button_case{"between_buttons",
                    click_button(225, 416),
                    {start_0, end_3199, rate_22050, size_1024, amplitude_1}}),
    [](const auto& p) { return std::string(p.param.name); });

// The first step's time is pinned in the program's own process (button_hold_test).
TEST_F(Dispatch, HoldingAStepButtonRepeatsItsStepWhileHeld) {
    run("move 225 399\npress\nwait 1000\nrelease\nwait 300\n");
    // 150 ms, then a step each 50 ms: about 18 steps of 50 Hz in the second held.
    const std::string text = screen_text(shot_, 20, 402, 24);
    const int start = std::stoi(text.substr(17, 5));
    EXPECT_GE(start, 800) << text;
    EXPECT_LE(start, 1000) << text;
}

TEST_F(Dispatch, SlidingOffAStepButtonStopsItsSteps) {
    run("move 225 399\npress\nwait 400\nmove 300 430\nwait 1000\nrelease\nwait 300\n");
    // Steps come only in the 400 ms on the button: from 150 ms, one each 50 ms.
    const std::string text = screen_text(shot_, 20, 402, 24);
    const int start = std::stoi(text.substr(17, 5));
    EXPECT_GE(start, 50) << text;
    EXPECT_LE(start, 350) << text;
}

TEST_F(Dispatch, TheQuitButtonQuitsWhereverItIsReleased) {
    const std::string later_shot = dir_.path("later.png");
    run("move 17 453\npress\nwait 300\nmove 400 200\nrelease\nwait 500\nshot " + later_shot + "\n");
    EXPECT_FALSE(std::filesystem::exists(later_shot)) << "still running after the release";
}

} // namespace
