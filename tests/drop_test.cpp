// Files dropped on the window, through the running program: each is taken when it comes,
// whatever the program waits for, and in the order they came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

class DropProgram : public ::testing::Test {
  protected:
    DropProgram() {
        write_wav8(first_, 22050, std::vector<uint8_t>(4000, 128));
        write_wav8(dropped_, 8000, std::vector<uint8_t>(4000, 128));
    }
    // The script ends with a key after the quit: until then a message waits for a key.
    program_run run(const std::string& script) {
        return run_fftscope(dir_, script + "shot " + shot_ + "\nquit\nkey x\n", {first_},
                            {{"FFTSCOPE_AUDIO", "null"}});
    }
    std::string loaded() const { return screen_text(shot_, 5, 468, 21); }

    scratch_dir dir_;
    const std::string first_ = dir_.path("first.wav"), dropped_ = dir_.path("dropped.wav"),
                      shot_ = dir_.path("shot.png");
};

// A pause holds until a key or a click, and the end of the file or of a selected range
// pauses too: a drop ends the hold and loads at once.
TEST_F(DropProgram, ADropDuringAPauseLoadsAtOnce) {
    const struct {
        const char* name;
        std::string pauses;
    } cases[] = {
        {"paused by P", "key p\n"},
        {"played to its end", "click 160 453\nwait 1000\n"},
        {"a range played to its end",
         "move 400 460\npress\nwait 100\nmove 450 460\nwait 100\nrelease\nwait 200\n"
         "click 160 453\nwait 1000\n"},
    };
    for (const auto& c : cases) {
        const program_run r =
            run("wait 200\n" + c.pauses + "wait 200\ndrop " + dropped_ + "\nwait 300\n");
        EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.output;
        EXPECT_EQ(loaded(), "dropped.wav 8bit Mono") << c.name;
    }
}

// A refused file's message waits for a key; the next drop ends it, and the drops are taken
// first come, first served.
TEST_F(DropProgram, DropsEndAMessageAndLoadInTheirOrder) {
    const std::string missing1 = dir_.path("missing-1.wav"), missing2 = dir_.path("missing-2.wav");
    const program_run r = run("wait 200\ndrop " + missing1 + "\ndrop " + missing2 + "\ndrop " +
                              dropped_ + "\nwait 500\n");
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(loaded(), "dropped.wav 8bit Mono") << r.output;
    // The screen's message keeps a long name's end.
    const size_t first = r.output.find("missing-1.wav"), second = r.output.find("missing-2.wav");
    ASSERT_NE(first, std::string::npos) << r.output;
    ASSERT_NE(second, std::string::npos) << r.output;
    EXPECT_LT(first, second) << r.output;
}

} // namespace
