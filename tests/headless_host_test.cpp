/*
 * Feeds small input scripts to the headless host and checks what comes out: key words, mouse
 * state, screen shots, the time of the close and the messages on stderr. open_script() writes the
 * script to a scratch file and opens the host with it; run() then steps the virtual clock one
 * millisecond at a time, pumps the host and drains the keyboard. The machine, keyboard, mouse
 * driver and host are shared by the whole process, so SetUp() must put them in a known state
 * before a script is opened. A close is seen as an exception thrown through pump(), which ends the
 * run at that millisecond.
 */
#include "host/headless/headless_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/png/png_shot.h"
#include "platform/framebuffer.h"
#include "platform/int86.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/mouse_driver.h"
#include "support/run_program.h"

namespace {

struct close_requested {};
// Unwinds through pump() into the catch in run(), so a close ends only the run and the test can go
// on to check it.
void throw_on_close() {
    throw close_requested{};
}

// Calls the mouse driver through interrupt 0x33 with the other registers zero. The tests use
// function 0 to reset, 3 for buttons and pointer, 5 for presses and 6 for releases; for 5 and 6,
// bx picks the button, 0 being the left.
REGS mouse_call(uint16_t fn, uint16_t bx = 0) {
    REGS in{}, out{};
    in.x.ax = fn;
    in.x.bx = bx;
    int86(0x33, &in, &out);
    return out;
}

// What a run saw, by virtual millisecond.
struct run_result {
    std::vector<std::pair<int, uint16_t>> keys;
    std::optional<int> closed_at_ms;
};

// The host on a bare machine, pumped once a virtual millisecond as the machine's polls
// would; the close handler throws instead of ending the test.
class HeadlessHost : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_start_bare();
        machine_set_close_handler(throw_on_close);
        kbd_reset();
        mouse_driver_install();
        mouse_call(0);
    }
    // Removal may fail for a name that was never created, and that is ignored. std::remove also
    // takes a FIFO or an empty directory, which one test makes.
    void TearDown() override {
        mouse_driver_remove();
        for (const std::string& f : files) std::remove(f.c_str());
    }

    std::string temp_path(const char* name) {
        const std::string path = process_scratch_path(name);
        files.push_back(path);
        return path;
    }

    // Leaves the scratch path as the last entry of files, where a test can find it to check a
    // message. Other settings, such as config.shot, must be made before the call.
    bool open_script(const std::string& text) {
        const std::string path = temp_path("script.txt");
        std::ofstream(path) << text;
        config.script = path;
        return headless_host.open(config);
    }

    // each_ms runs after every pump, as the program would between polls.
    run_result run(int until_ms, const std::function<void(int)>& each_ms = {}) {
        // until_ms is included, so run(5) pumps six times, at 0 to 5 ms. closed_at_ms stays empty
        // when the script has not closed by then.
        run_result r;
        for (int ms = 0; ms <= until_ms; ++ms) {
            machine_sleep_until_us(uint64_t(ms) * 1000);
            try {
                headless_host.pump();
            } catch (const close_requested&) {
                r.closed_at_ms = ms;
                // Returns before the keys are drained and before each_ms, so the closing
                // millisecond adds nothing to what a test collects.
                return r;
            }
            while (const uint16_t k = uint16_t(bioskey(0))) r.keys.push_back({ms, k});
            if (each_ms) each_ms(ms);
        }
        return r;
    }

    std::vector<std::string> files;
    machine_config config;
};

using keys_seen = std::vector<std::pair<int, uint16_t>>;

// The times add up: a at 100, B at 100 + 50 = 150, the close at 150 + 30 = 180. A key word holds
// the scan code in its high byte and the character in its low one, so 0x3042 is key 0x30 typing B.
TEST_F(HeadlessHost, KeysArriveAtTheirVirtualTimesAndTheScriptEndsAfterItsLastWait) {
    ASSERT_TRUE(open_script("wait 100\nkey a\nwait 50\nkey shift+b\nwait 30\n"));
    std::vector<int> keys_could_come;
    const run_result r =
        run(400, [&](int) { keys_could_come.push_back(headless_host.keys_can_come()); });
    EXPECT_EQ(r.keys, (keys_seen{{100, 0x1E61}, {150, 0x3042}}));
    EXPECT_EQ(r.closed_at_ms, 180);
    // each_ms ran for 0 to 179 ms but not for the close at 180. The size is asserted first because
    // the next checks index the vector.
    ASSERT_EQ(keys_could_come.size(), 180u);
    EXPECT_TRUE(keys_could_come[149]);
    EXPECT_FALSE(keys_could_come[150]) << "no key is ahead once the last one is typed";
}

// The same host is opened three times in a row, and each opening must be able to ask for a close
// again.
TEST_F(HeadlessHost, ScriptWithoutCommandsEndsAtTheFirstPump) {
    for (const char* text : {"", "# nothing to do\n\n"}) {
        ASSERT_TRUE(open_script(text));
        EXPECT_EQ(run(10).closed_at_ms, 0) << "script: " << text;
    }
    ASSERT_TRUE(headless_host.open(machine_config{}));
    EXPECT_FALSE(headless_host.keys_can_come());
    EXPECT_EQ(run(10).closed_at_ms, 0) << "no script at all";
}

// The program needs one poll to take what the last command gave it.
TEST_F(HeadlessHost, ScriptEndsOnThePumpAfterItsLastCommand) {
    // The last line has no newline and must still run. Unlike a final wait, which closes in the
    // millisecond it ends, a final key at 20 closes at 21.
    ASSERT_TRUE(open_script("wait 20\nkey esc"));
    const run_result r = run(100);
    EXPECT_EQ(r.keys, (keys_seen{{20, 0x011B}}));
    EXPECT_EQ(r.closed_at_ms, 21);
}

// quit closes in the very pump that reaches it, at 10 and not 11, and key b never gets to the
// buffer.
TEST_F(HeadlessHost, QuitClosesAtOnceAndNothingAfterItRuns) {
    ASSERT_TRUE(open_script("key a\nwait 10\nquit\nkey b\n"));
    const run_result r = run(100);
    EXPECT_EQ(r.closed_at_ms, 10);
    EXPECT_EQ(r.keys, (keys_seen{{0, 0x1E61}}));
    EXPECT_FALSE(headless_host.keys_can_come());
    // A second close request would throw here, outside run(), and fail the test.
    headless_host.pump(); // a poll from the program's own exit path asks nothing again
}

// The click is pressed at 10 ms and released at 60 ms whenever the program reads the
// mouse; a program that reads only once, late, still sees the press.
TEST_F(HeadlessHost, ClickKeepsItsTimesAndIsSeenHoweverLateTheProgramReads) {
    for (const int read_at_ms : {5, 10, 59, 60, 200}) {
        // run() counts from 0 in each pass while the last pass left the clock later, so the
        // machine is started afresh.
        SetUp();
        ASSERT_TRUE(open_script("wait 10\nclick 100 200\nwait 100\nkey a\n"));
        std::optional<int> released_at;
        const run_result r = run(500, [&](int ms) {
            if (ms == 10) {
                const REGS press = mouse_call(5, 0);
                EXPECT_EQ(press.x.bx, 1) << "one press of the left button";
                EXPECT_EQ(press.x.cx, 100);
                EXPECT_EQ(press.x.dx, 200);
            }
            if (ms == read_at_ms) {
                // Read at 5 the button is still up. Read at 60 it is already released, yet this
                // first call of function 3 must still report it down.
                EXPECT_EQ(mouse_call(3).x.bx, ms < 10 ? 0 : 1) << ms;
            }
            // Function 6 returns the buttons now down in ax. That is also 0 before the press,
            // hence the test for 10 ms; only the first such time is kept.
            if (!released_at && mouse_call(6, 0).x.ax == 0 && ms >= 10) released_at = ms;
        });
        EXPECT_EQ(released_at, 60) << "read at " << read_at_ms;
        ASSERT_FALSE(r.keys.empty());
        // The click takes 50 ms of script time, so the wait starts at 60 and the key comes at 60 +
        // 100 = 160.
        EXPECT_EQ(r.keys[0].first, 160) << "read at " << read_at_ms;
        EXPECT_EQ(r.closed_at_ms, 161) << "read at " << read_at_ms;
        TearDown();
    }
}

// Uses opposite corners of the 640 by 480 screen, so a pointer clamped too early shows up. The
// second move comes while the button is held and must leave it down.
TEST_F(HeadlessHost, MoveAndPressCarryThePointer) {
    ASSERT_TRUE(open_script("move 639 0\npress\nwait 5\nmove 3 479\n"));
    std::vector<std::string> seen;
    run(5, [&](int ms) {
        const REGS r = mouse_call(3);
        if (ms == 0 || ms == 5)
            seen.push_back(std::to_string(r.x.bx) + " " + std::to_string(r.x.cx) + " " +
                           std::to_string(r.x.dx));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1 639 0", "1 3 479"}));
}

// Marks two opposite corners with colours of their own, so a shot that is flipped or mirrored does
// not pass shot_shows().
void paint(uint8_t colour) {
    for (auto& row : framebuffer)
        for (uint8_t& p : row) p = colour;
    framebuffer[0][0] = 15;
    framebuffer[479][639] = 9;
}

bool shot_shows(const std::string& path, uint8_t colour) {
    // Static, since an image of this size is a heavy load for the stack. It is looked at only
    // after a successful read, so pixels of an earlier shot cannot count.
    static screen_image pixels;
    if (!png_shot_read(path.c_str(), pixels)) return false;
    return pixels[0][0] == 15 && pixels[479][639] == 9 && pixels[240][320] == colour;
}

TEST_F(HeadlessHost, ShotsShowTheScreenWhenTheyAreTaken) {
    const std::string scripted = temp_path("scripted.png");
    const std::string at_close = temp_path("at_close.png");
    config.shot = at_close;
    ASSERT_TRUE(open_script("wait 10\nshot " + scripted + "\nwait 10\n"));
    // Painting follows the pump, so the shot taken in the pump at 10 ms still sees colour 2 from 9
    // ms; the screen turns to 4 just after it.
    const run_result r = run(100, [](int ms) { paint(ms < 10 ? 2 : 4); });
    EXPECT_EQ(r.closed_at_ms, 20);
    EXPECT_TRUE(shot_shows(scripted, 2));
    EXPECT_FALSE(std::ifstream(at_close)) << "the last shot waits for the close";
    // The request to close at 20 ms writes no shot; this call does, from the screen as it stands
    // now.
    headless_host.close();
    EXPECT_TRUE(shot_shows(at_close, 4));
}

// No script larger than any real one is read into memory: it is refused at once.
TEST_F(HeadlessHost, ScriptsBeyondAnyRealOneAreRefusedAtOnce) {
    const std::string huge = temp_path("huge.txt");
    std::FILE* f = std::fopen(huge.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("key a\n", f);
    std::fclose(f);
    // 100 << 20 is 104,857,600 bytes, above the limit of 67,108,864. The file begins with a valid
    // command, so only its size can be the reason to refuse it.
    ASSERT_EQ(truncate(huge.c_str(), 100ll << 20), 0); // 100 MB, sparse
    const std::string long_line = temp_path("long.txt");
    // The file is far below the size limit and its first line is valid, so the line limit alone is
    // tested, and lines count from 1.
    std::ofstream(long_line) << "key a\n" << std::string(10000, 'x') << "\n";
    const struct {
        std::string path, says;
    } cases[] = {
        {long_line, ", line 2 is longer than 8192 characters"},
        {huge, " is larger than the 64 MiB a script may be"},
    };
    for (const auto& c : cases) {
        config.script = c.path;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(headless_host.open(config));
        // Compares all that was printed, so an extra message fails too.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "fftscope: input script " + c.path + c.says + "\n");
    }
}

// Only a regular file is read: a FIFO without a writer would hold the start for ever, and
// a device never ends. The name is printed as a terminal can show it.
TEST_F(HeadlessHost, OpenFailsNamingTheFileAndLine) {
    const std::string fifo = temp_path("fifo"), dir = temp_path("dir");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string missing = temp_path("no/such/script.txt");
    // Never created, so it needs no entry in files. The escape byte in the name must come out as
    // the four characters \x1b, not reach the terminal raw.
    const std::string escaped = process_scratch_path("a\x1b[2Jb.txt");
    const struct {
        std::string path, says;
    } cases[] = {
        {missing, missing + ": no such file or directory"},
        {fifo, fifo + ": a FIFO"},
        {dir, dir + ": a directory"},
        {"/dev/zero", "/dev/zero: a device"},
        {escaped, process_scratch_path("a\\x1b[2Jb.txt") + ": no such file or directory"},
    };
    for (const auto& c : cases) {
        config.script = c.path;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(headless_host.open(config));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "fftscope: cannot read the input script " + c.says + "\n");
    }

    ::testing::internal::CaptureStderr();
    // The valid first line shows that the message counts lines. open() itself must fail, before a
    // pump has run any command.
    EXPECT_FALSE(open_script("wait 10\njump 3\n"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "fftscope: input script " + files.back() +
                  ", line 2: unknown command 'jump'; the commands are wait, key, move, press, "
                  "release, click, shot, drop and quit\n");
}

} // namespace
