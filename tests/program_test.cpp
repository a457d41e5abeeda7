// The whole program, run headless: start-up, the settings it shows, and the way out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_files.h"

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

// The script's keys reach the program, and the run ends with the script: the shot taken
// at the end shows the key's step.
TEST(Program, EndsWithItsScript) {
    scratch_dir dir;
    const std::string shot = dir.path("shot.png");
    const program_run run =
        run_fftscope(dir, "wait 200\nkey right\nwait 200\n", {}, {{"FFTSCOPE_SHOT", shot}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    expect_texts(shot, {{20, 425, "End Frequency:    3249Hz"}});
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

// Live input on virtual time at the card's highest rate in its shortest blocks: every pass
// of the second counts, past what 8 bits hold.
TEST(Program, UpdateRateHoldsThePassesOfASecond) {
    scratch_dir dir;
    const std::string shot = dir.path("shot.png");
    const program_run run =
        run_fftscope(dir, "key pgup\nkey end\nkey end\nkey end\nwait 3000\nshot " + shot + "\n");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    expect_texts(shot, {{240, 402, "Sample Rate:  44100Hz"},
                        {240, 425, "Sample Size:    128"},
                        {460, 405, "Update rate:  344/sec"}});
}

// A file named at start-up shows its own rate, and its details survive the statistics
// panel going on and off.
TEST(Program, FileAtStartUpShowsItsRateAndKeepsItsDetails) {
    scratch_dir dir;
    const std::string wav = dir.path("tone48k.wav");
    ASSERT_TRUE(write_file(wav, wav_bytes(1, 8, 48000, std::vector<uint8_t>(48000, 128))));
    const std::string shown = dir.path("shown.png"), after_s = dir.path("after_s.png");
    const program_run run = run_fftscope(
        dir,
        "wait 300\nshot " + shown + "\nkey s\nwait 200\nkey s\nwait 200\nshot " + after_s + "\n",
        {wav});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    for (const std::string& shot : {shown, after_s}) {
        SCOPED_TRACE(shot);
        expect_texts(shot, {{240, 402, "Sample Rate:  48000Hz"},
                            {5, 468, "tone48k.wav 8bit Mono"},
                            {265, 450, "1.00sec"}});
    }
}

// A refusal stands over the screen until its key is taken, and is gone after it.
TEST(Program, RefusalIsClearedOnceItsKeyIsTaken) {
    scratch_dir dir;
    const std::string bad = dir.write("bad.wav", "RIFF....WAVEjunk");
    const struct {
        std::string file, message;
    } cases[] = {
        {dir.path("missing.wav"), "Unable to open file ..."}, // a long name keeps its end
        {bad, "Cannot play " + bad + ": no format chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = dir.path("before.png"), after = dir.path("after.png");
        const program_run run = run_fftscope(
            dir, "wait 300\nshot " + before + "\nkey space\nwait 300\nshot " + after + "\n",
            {c.file});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const int x = console_x(10), y = console_y(10), n = static_cast<int>(c.message.size());
        EXPECT_EQ(screen_text(before, x, y, n), c.message);
        // The spectrum view is back: blank cells, or the grid's dots, where the text stood.
        const std::string left = screen_text(after, x, y, n);
        EXPECT_EQ(left.find_first_not_of(" ?"), std::string::npos) << left;
        expect_texts(after, {{20, 402, "Start Frequency:     0Hz"}});
    }
}

// The messages drawn over the screen reach stderr as lines of their own, each naming the
// program, although the screen's text ends without a newline.
TEST(Program, MessagesReachStderrAsWholeLines) {
    scratch_dir dir;
    const std::string bad = dir.write("bad.wav", "RIFF....WAVEjunk"),
                      missing = dir.path("none.wav");
    const program_run run = run_fftscope(
        dir, "wait 300\ndrop " + missing + "\ndrop " + bad + "\nwait 300\nkey space\n", {bad});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    std::vector<std::string> lines;
    for (size_t at = 0; at < run.output.size();) {
        const size_t end = run.output.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a line without its newline: " << run.output;
        lines.push_back(run.output.substr(at, end - at));
        at = end + 1;
    }
    // The screen's messages keep a long name's end.
    const std::string named[] = {"bad.wav", "none.wav", "bad.wav"};
    ASSERT_EQ(lines.size(), std::size(named)) << run.output;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("fftscope: ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(named[i]), std::string::npos) << lines[i];
    }
}

// A FIFO named as the script or the audio input is refused at once, by its kind, and not
// waited on for a writer: without a script the run cannot start; without its input it
// goes on in silence.
TEST(Program, ScriptAndAudioInputThatAreNotFilesAreRefusedAtOnce) {
    scratch_dir dir;
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        int status;
        std::string says;
    } cases[] = {
        {"script",
         {{"FFTSCOPE_SCRIPT", fifo}},
         1,
         "fftscope: cannot read the input script " + fifo + ": a FIFO\n"},
        {"audio input",
         {{"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_IN", fifo}},
         0,
         "fftscope: FFTSCOPE_AUDIO_IN=" + fifo +
             " cannot be opened (a FIFO); the input is silent\n"},
    };
    for (const auto& c : cases) {
        const program_run run = run_fftscope(dir, "wait 200\n", {}, c.env);
        EXPECT_EQ(run.exit_status, c.status) << c.name << ": " << run.output;
        EXPECT_EQ(run.output, c.says) << c.name;
    }
}

// With no display the window would open on SDL's invisible driver: the program says so
// and stops instead.
TEST(Program, WindowWithoutADisplayStopsWithOneLine) {
    scratch_dir dir;
    const program_run run = run_fftscope(dir, "", {DEMO_WAV},
                                         {{"FFTSCOPE_VIDEO", "sdl"},
                                          {"FFTSCOPE_AUDIO", "null"},
                                          {"DISPLAY", ""},
                                          {"WAYLAND_DISPLAY", ""},
                                          {"SDL_VIDEODRIVER", ""}});
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find("no display to open a window on"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("FFTSCOPE_VIDEO=headless"), std::string::npos) << run.output;
}

// An output that cannot be written is told in one line; the run still does what it was
// asked (its last shot is there), then ends with status 1.
TEST(Program, OutputsThatCannotBeWrittenEndWithStatus1) {
    scratch_dir dir;
    const std::string done = dir.path("done.png");
    const struct {
        const char* name;
        std::string script;
        std::map<std::string, std::string> env;
        std::string says;
    } cases[] = {
        {"what is played",
         "click 160 453\nwait 500\n",
         {{"FFTSCOPE_AUDIO_OUT", "/dev/full"}},
         "FFTSCOPE_AUDIO_OUT=/dev/full cannot be written (no space left on device)"},
        {"the last screen",
         "",
         {{"FFTSCOPE_SHOT", "/dev/full"}},
         "fftscope: cannot write the screenshot /dev/full: no space left on device"},
        {"a scripted shot",
         "shot /dev/full\n",
         {},
         "fftscope: cannot write the screenshot /dev/full: no space left on device"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(done);
        const program_run run = run_fftscope(
            dir, "wait 200\n" + c.script + "shot " + done + "\nwait 100\n", {DEMO_WAV}, c.env);
        EXPECT_EQ(run.exit_status, 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
        EXPECT_TRUE(std::filesystem::exists(done)) << c.name << ": the run went on";
    }
}

} // namespace
