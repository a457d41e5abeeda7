// Loads refused through the running program: what is not a regular file is refused for its
// kind at once, a FIFO never waited on; the message stays inside the screen's 80 columns
// however long the name, a name's control characters reach neither screen nor terminal, and
// a damaged MP3 is called one.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/sound_files.h"
#include "support/wav_files.h"

namespace {

TEST(LoadProgram, WhatIsNotARegularFileIsRefusedForItsKindAtOnce) {
    scratch_dir dir;
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string file, kind;
    } cases[] = {{fifo, "a FIFO"}, {dir.path(""), "a directory"}, {"/dev/zero", "a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string message = "Unable to open file " + c.file + ": " + c.kind;
        const std::string shot = dir.path("shot.png");
        const program_run run =
            run_fftscope(dir, "wait 300\n", {c.file}, {{"FFTSCOPE_SHOT", shot}});
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        const program_run batch = run_fftscope(dir, "", {"--batch", c.file, "--csv", "/dev/null"});
        EXPECT_EQ(batch.exit_status, 1) << batch.output;
        EXPECT_NE(batch.output.find("fftscope: cannot open " + c.file + ": " + c.kind),
                  std::string::npos)
            << batch.output;
    }
}

// The screen's row 10 from column 10: the message, with a name too long kept by its end;
// nothing wraps round to column 1. The names are given from the test's directory.
TEST(LoadProgram, MessagesStayInsideTheScreen) {
    scratch_dir dir;
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path(""));
    const std::string deep = std::string(60, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    dir.write(deep + "/notes.txt", "no sound");
    dir.write("red\x1b[31m.wav", "RIFF....WAVEjunk");
    std::vector<float> tone(2 * 44100, 0.25f);
    ASSERT_TRUE(write_sound("cut.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, tone));
    std::vector<uint8_t> mp3 = read_file("cut.mp3");
    mp3.resize(600); // its header and the start of a frame
    ASSERT_TRUE(write_file("cut.mp3", mp3));
    const std::string gone = deep + "/gone.wav", notes = deep + "/notes.txt";
    const struct {
        std::string file, row;
    } cases[] = {
        {gone,
         "Unable to open file ..." + gone.substr(gone.size() - 21) + ": no such file or directory"},
        {notes,
         "Cannot play ..." + notes.substr(notes.size() - 26) + ": not a sound file it can read"},
        {"red\x1b[31m.wav", "Cannot play red\\x1b[31m.wav: no format chunk"},
        {"cut.mp3", "Cannot play cut.mp3: damaged MP3: no audio frame can be read from it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_LE(c.row.size(), 71u);
        const std::string shot = dir.path("shot.png");
        const program_run run =
            run_fftscope(dir, "wait 300\nshot " + shot + "\nkey space\nwait 100\n", {c.file});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "an escape reached the terminal";
        EXPECT_EQ(screen_text(shot, console_x(10), console_y(10), static_cast<int>(c.row.size())),
                  c.row);
        const std::string wrapped = screen_text(shot, console_x(1), console_y(11), 9);
        EXPECT_EQ(wrapped.find_first_not_of(" ?"), std::string::npos) << wrapped;
    }
    std::filesystem::current_path(home);
}

} // namespace
