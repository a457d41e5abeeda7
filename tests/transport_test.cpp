// Moving through a loaded file: blocks read and played, the cursor moves, the strip drawn.
#include "app/startup.h"
#include "audio/transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/card_io.h"
#include "audio/read_wav.h"
#include "audio/sb_lib.h"
#include "host/headless/file_audio.h"
#include "host/headless/screen_reader.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/little_endian.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/ports.h"
#include "platform/sound_card.h"
#include "pointer/msm.h"
#include "state/state.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test a fresh machine whose sound card writes to a WAV file, so that what was played
// can be compared byte for byte. A case loads a file, moves or plays through it, then calls
// played() last, as that closes the card's output. Tests with several cases call SetUp again for
// each one.
class TransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        out_path = dir.path("out" + std::to_string(++runs) + ".wav");
        machine_config config;
        config.audio_out = out_path;
        reset_machine();
        // The card is installed after the machine's reset and before sbinit, with the output path
        // already in its config.
        sound_card_install(&file_audio, config);
        using namespace fftscope;
        sbmalloc();
        sbinit();
        reset_program();
    }
    void TearDown() override {
        file_audio.close(); // its output is in the test's directory, which goes
        closegraph();
        ports_reset();
    }

    void load(const Bytes& file) {
        const std::string path = dir.path("in" + std::to_string(runs) + ".wav");
        ASSERT_TRUE(write_file(path, file));
        // read_wav takes no argument: the file to load is the one named in fname.
        std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", path.c_str());
        fftscope::read_wav();
        // A failed assertion here returns from load only; the test that called it goes on.
        ASSERT_EQ(fftscope::wave, 1);
        fftscope::play = 1;
        fftscope::pause = 0;
    }

    // The main loop's work while a file plays.
    void play_to_the_end() {
        // The loop ends when a block's work clears play; the limit of 1000 turns a play that never
        // stops into a failed check instead of a hang.
        for (int blocks = 0; fftscope::play && blocks < 1000; ++blocks) {
            fftscope::read_sample();
            fftscope::play_sample();
        }
    }

    // What the card played: the file backend's output takes its name when it is closed.
    Bytes played() {
        file_audio.close();
        return wav_data(out_path);
    }

    const scratch_dir dir;
    std::string out_path;
    int runs = 0; // each run of SetUp plays into a file of its own
};

Bytes ramp(size_t n) {
    Bytes b(n);
    // The i / 256 term shifts the pattern by one every 256 bytes, so blocks that are swapped or
    // repeated show: bytes 0, 256 and 1024 are 0, 1 and 4.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return b;
}

TEST_F(TransportTest, EightBitMonoPlaysEverySampleInOrder) {
    // With blocks of 1024 samples, 2500 bytes end in a short block of 452, 2048 end exactly on a
    // block and 100 do not fill one. With fft at 0 a block is 65,000 samples, so 70000 bytes leave
    // 5000 for the second.
    const struct {
        size_t bytes;
        uint8_t fft;
    } cases[] = {{2500, 1}, {2048, 1}, {100, 1}, {70000, 0}};
    for (const auto& c : cases) {
        // The fixture has already run SetUp once, so the first case plays into the second output
        // file.
        SetUp();
        const Bytes data = ramp(c.bytes);
        load(wav_bytes(1, 8, 22050, data));
        fftscope::fft = c.fft;
        play_to_the_end();
        EXPECT_EQ(played(), data) << c.bytes << " bytes";
        EXPECT_EQ(fftscope::offset, 0u);
        EXPECT_EQ(fftscope::play, 0);
        EXPECT_EQ(fftscope::pause, 1);
    }
}

TEST_F(TransportTest, ChunkBehindTheDataIsNotPlayed) {
    const Bytes data = ramp(1500);
    Bytes file = wav_bytes(1, 8, 22050, data);
    append_tag(file, "LIST");
    // The second block starts at byte 1024 with 476 bytes of data left. This chunk is long enough
    // to fill the other 548, so only the data chunk's own size can stop the read in time.
    append_le32(file, 600);
    file.insert(file.end(), 600, 0xEE);
    load(file);
    play_to_the_end();
    EXPECT_EQ(played(), data);
}

// Each block sample is the high byte of the frame's last channel; 16-bit ones are signed.
TEST_F(TransportTest, FormatsPlayTheSecondChannelsHighByte) {
    const int16_t right[] = {0, -32768, 32767, 0x1234, -1, 0x7F00, -0x100};
    // The high byte with its top bit flipped, which turns signed into unsigned: 0x1234 gives 0x12
    // ^ 0x80 = 0x92, and -1 (0xFFFF) gives 0x7F.
    const uint8_t heard16[] = {0x80, 0x00, 0xFF, 0x92, 0x7F, 0xFF, 0x7F};
    const struct { uint16_t channels, bits; } formats[] = {{2, 16}, {1, 16}, {2, 8}};
    for (const auto& format : formats) {
        SetUp();
        Bytes data, expected;
        for (int k = 0; k < 1500; ++k) {
            const int16_t value = right[k % 7];
            if (format.bits == 16) {
                // Were this channel heard instead, it would give 0xDA, which is not among the
                // expected values.
                if (format.channels == 2) append_le16(data, 0x5A5A); // the first channel
                append_le16(data, static_cast<uint16_t>(value));
                expected.push_back(heard16[k % 7]);
            } else {
                data.push_back(0x11); // the first channel
                data.push_back(static_cast<uint8_t>(k));
                expected.push_back(static_cast<uint8_t>(k));
            }
        }
        load(wav_bytes(format.channels, format.bits, 22050, data));
        const uint32_t frame = format.channels * format.bits / 8u;
        fftscope::read_sample();
        EXPECT_EQ(fftscope::Len, 1024u);
        // Len counts samples but offset counts bytes: a block of 16-bit stereo moves it by 1024 *
        // 4 = 4096.
        EXPECT_EQ(fftscope::offset, 1024u * frame);
        // The block read above has to be played here, because play_to_the_end starts by reading
        // the next one.
        fftscope::play_sample();
        play_to_the_end();
        EXPECT_EQ(played(), expected) << format.channels << " channels, " << format.bits << " bits";
    }
}

TEST_F(TransportTest, RangePlaysOnlyItselfAndReturnsToItsStart) {
    const struct {
        uint16_t channels, bits;
        uint32_t strtoff, endoff;
    } cases[] = {
        {1, 8, 1000, 1300},  // shorter than a block
        {2, 16, 4000, 4400}, // 100 frames
        {1, 8, 0, 3000},     // three blocks, the last one cut
        {1, 8, 976, 2000},   // exactly one block
    };
    for (const auto& c : cases) {
        SetUp();
        const Bytes data = ramp(8000);
        load(wav_bytes(c.channels, c.bits, 22050, data));
        using namespace fftscope;
        rangedef = 1;
        // Play starts from offset, not from strtoff, so both are set.
        strtoff = offset = c.strtoff;
        endoff = c.endoff;
        play_to_the_end();
        const uint32_t frame = c.channels * c.bits / 8u;
        Bytes expected;
        // Samples are little-endian, so the last byte of a frame is the high byte of its last
        // channel: for 16-bit stereo at 4000 that is byte 4003.
        for (uint32_t at = c.strtoff; at < c.endoff; at += frame)
            expected.push_back(data[at + frame - 1] ^ (c.bits == 16 ? 0x80 : 0));
        EXPECT_EQ(played(), expected) << c.strtoff << ".." << c.endoff;
        EXPECT_EQ(offset, c.strtoff);
        EXPECT_EQ(play, 0);
        EXPECT_EQ(fftscope::pause, 1);
    }
}

TEST_F(TransportTest, SingleStepPlaysOneBlockAndNoneAtTheEnd) {
    const Bytes data = ramp(70000);
    load(wav_bytes(1, 8, 22050, data));
    using namespace fftscope;
    fft = 0; // the spectrum's part is not under test here: blocks of 65,000
    // One call reads a block, plays it and leaves the program paused, although load had set play
    // to 1.
    still();
    EXPECT_EQ(offset, 65000u);
    EXPECT_EQ(play, 0);
    EXPECT_EQ(fftscope::pause, 1);
    EXPECT_EQ(Len, 65000u);

    // From here still() reads nothing: Len becomes 0 and offset goes back to the start. The output
    // must still hold only the first 65,000 samples.
    offset = numdata; // the first read is already at the end
    still();
    EXPECT_EQ(Len, 0u);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(play, 0);
    EXPECT_EQ(fftscope::pause, 1);
    const Bytes block(data.begin(), data.begin() + 65000);
    EXPECT_EQ(played(), block) << "one block, and an empty one not played";
}

TEST_F(TransportTest, MissingFileStopsPlayWithOneMessage) {
    load(wav_bytes(1, 8, 22050, ramp(3000)));
    using namespace fftscope;
    read_sample();
    ASSERT_EQ(offset, 1024u);
    // The next read has to look the file up by name again to notice this; on POSIX systems a
    // handle kept open would still read a removed file.
    std::remove(fname);
    read_sample();
    EXPECT_EQ(play, 0);
    EXPECT_EQ(fftscope::pause, 1);
    // The failed read leaves offset and Len as the first block set them.
    EXPECT_EQ(offset, 1024u);
    EXPECT_EQ(Len, 1024u);
    EXPECT_EQ(screen_read_text(framebuffer, console_x(1), console_y(1), 14), "File not found");
}

// The end of a file cut while it plays comes where the cut is, as the end would, and
// stderr says so once however often the cut is met again.
TEST_F(TransportTest, AFileCutWhileItPlaysEndsThereSayingSoOnce) {
    load(wav_bytes(1, 8, 22050, ramp(5000)));
    using namespace fftscope;
    read_sample();
    play_sample();
    // One block of 1024 has been played, so 476 bytes are left before the cut.
    std::filesystem::resize_file(fname, 44 + 1500);
    // The capture spans both passes, so a second message in the replay would fail the comparison
    // below.
    testing::internal::CaptureStderr();
    play_to_the_end();
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(fftscope::pause, 1);
    EXPECT_TRUE(sound_cut);
    // Plays again from offset 0, meeting the same cut a second time.
    play = 1;
    play_to_the_end();
    // The time is that of the start of the block that met the cut, 1024 / 22050 = 0.046 s; the cut
    // itself, at 1500 / 22050, would read 0.07.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("fftscope: ") + fname +
                  " was cut while it was read at 0.05 s: it is shorter than it was\n");
    const Bytes once = ramp(1500);
    Bytes twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(played(), twice) << "what the file holds, played to its cut each time";
}

// One move and the state it starts from. The positions from, strtoff, endoff and to are byte
// offsets into the data, while pointer_x is a screen column.
struct MoveCase {
    const char* name;
    void (*move)();
    uint16_t channels, bits;
    uint32_t numdata; // pixlen is numdata / 300
    uint32_t from;
    int16_t pointer_x;
    uint8_t rangedef;
    uint32_t strtoff, endoff;
    uint32_t to;
};

TEST_F(TransportTest, CursorMovesLandOnFrames) {
    using fftscope::ff, fftscope::rwd, fftscope::move_curs;
    // A step is one strip column, numdata / 300 bytes, and the result is rounded down to a whole
    // frame: 29999 + 100 = 30099 gives 30096 with frames of 4 bytes. ff may pass the end of the
    // data once, and from there returns to it. With a range defined, its ends limit the step: 5950
    // + 100 passes 6002, which rounds down to 6000. The pointer counts from column 330, so 331 on
    // 100000 bytes gives 333, rounded to 332.
    const MoveCase cases[] = {
        {"ff past the end", ff, 2, 16, 30000, 29999, 0, 0, 0, 0, 30096},
        {"ff back to the end", ff, 2, 16, 30000, 30096, 0, 0, 0, 0, 30000},
        {"ff", ff, 2, 8, 30000, 1001, 0, 0, 0, 0, 1100},
        {"ff to endoff", ff, 2, 16, 30000, 5950, 0, 1, 0, 6002, 6000},
        {"rwd", rwd, 2, 16, 30000, 250, 0, 0, 0, 0, 148},
        {"rwd to 0", rwd, 2, 16, 30000, 100, 0, 0, 0, 0, 0},
        {"rwd to strtoff", rwd, 2, 16, 30000, 5050, 0, 1, 5000, 9000, 5000},
        {"rwd mono", rwd, 1, 8, 30000, 250, 0, 0, 0, 0, 150},
        {"pointer at 331", move_curs, 2, 16, 300000, 0, 331, 0, 0, 0, 1000},
        {"pointer on 8-bit stereo", move_curs, 2, 8, 100000, 0, 331, 0, 0, 0, 332},
        {"pointer at the view's start", move_curs, 1, 16, 30000, 7, 330, 0, 0, 0, 0},
        {"pointer left of the view", move_curs, 1, 8, 30000, 7, 300, 0, 0, 0, 0},
        {"pointer at the last column", move_curs, 1, 16, 30000, 0, 629, 0, 0, 0, 29900},
    };
    for (const MoveCase& c : cases) {
        SetUp();
        using namespace fftscope;
        // No file is loaded here; these assignments stand in for what loading one would set.
        wave = 1;
        Stereo = c.channels == 2;
        bit16 = c.bits == 16;
        numdata = c.numdata;
        pixlen = static_cast<float>(c.numdata / 300.0);
        offset = c.from;
        msm_xpos = c.pointer_x;
        rangedef = c.rangedef;
        strtoff = c.strtoff;
        endoff = c.endoff;
        c.move();
        EXPECT_EQ(offset, c.to) << c.name;
        // move_curs leaves the program unpaused, while ff and rwd leave it paused.
        EXPECT_EQ(fftscope::pause, c.move == move_curs ? 0 : 1) << c.name;
        EXPECT_EQ(oldoff, offset) << c.name;
    }
}

// The strip over the panel's background, as the screen lays it out.
class TransportStripTest : public TransportTest {
  protected:
    // Sets up 3 seconds of 8-bit mono with no file behind it. At 100 bytes a column and 10000
    // bytes a second, offset 15000 is column 150 of the strip, x = 480, and reads 1.50 s.
    void SetUp() override {
        TransportTest::SetUp();
        using namespace fftscope;
        // The framebuffer holds this as 56 % 16 = 8, the value the tests expect where nothing is
        // drawn on the strip.
        setcolor(56);
        for (int y = 440; y < 480; ++y) line(0, y, 639, y);
        wave = 1;
        Stereo = 0;
        bit16 = 0;
        nSamplesPerSec = 10000;
        numdata = 30000;
        pixlen = 100;
        std::fill(wmax, wmax + 300, 0);
    }
    // Looks for the cursor's colour, 58 % 16 = 10, along the strip's top row only; -1 when no
    // column has it.
    static int cursor_column() {
        int found = -1;
        for (int x = fftscope::vpstart; x < fftscope::vpend; ++x)
            if (framebuffer[fftscope::vptop][x] == 58 % 16) found = found < 0 ? x : -2;
        return found;
    }
};

TEST_F(TransportStripTest, TimeAndCursorFollowThePosition) {
    // Past the end of the data the cursor stays in the last column, 629, while the time goes on to
    // 15.00sec. The order matters: the shorter 0.01sec comes straight after that longest text, so
    // a leftover last character would show.
    const struct {
        uint32_t offset;
        int column;
        const char* time;
    } cases[] = {
        {0, 330, "0.00sec"},     {15000, 480, "1.50sec"}, {29999, 629, "3.00sec"},
        {30000, 629, "3.00sec"}, {30099, 629, "3.01sec"}, {150000, 629, "15.00sec"},
        {100, 331, "0.01sec"},
    };
    for (const auto& c : cases) {
        fftscope::offset = c.offset;
        fftscope::draw_wav();
        EXPECT_EQ(cursor_column(), c.column) << c.offset;
        const std::string time = c.time;
        // The cells up to the strip's frame are blank behind the text: a longer old time
        // is gone.
        const std::string cells = time + std::string(8 - time.size(), ' ');
        // Reads all 8 cells, the width of the longest time in the table; the padding above relies
        // on no time being longer.
        EXPECT_EQ(screen_read_text(framebuffer, 265, 465, 8), cells) << c.offset;
    }
}

TEST_F(TransportStripTest, ColumnsRangeAndFrame) {
    using namespace fftscope;
    // A column reaches half its value above and below row 460: 30 covers rows 445 to 475, 10
    // covers 455 to 465, and 1 only row 460 itself.
    wmax[0] = 30;
    wmax[1] = 10;
    wmax[2] = 1;
    rangedef = 1;
    // Offsets become screen columns as 330 + offset / 100, so the range runs from x = 405 to x =
    // 480 and the cursor stands at x = 600.
    strtoff = 7500; // column 75
    endoff = 15000; // column 150
    offset = 27000; // column 270
    draw_wav();
    // Takes x first, whereas the framebuffer is indexed by row first.
    auto at = [](int x, int y) { return framebuffer[y][x]; };
    // The envelope is blue around the middle row, 460.
    EXPECT_EQ(at(330, 445), 1);
    EXPECT_EQ(at(330, 475), 1);
    EXPECT_EQ(at(331, 454), 8);
    EXPECT_EQ(at(331, 455), 1);
    EXPECT_EQ(at(331, 465), 1);
    EXPECT_EQ(at(331, 466), 8);
    EXPECT_EQ(at(332, 459), 8);
    EXPECT_EQ(at(332, 460), 1);
    EXPECT_EQ(at(332, 461), 8);
    // The range is magenta from column 75 to column 150, both included.
    EXPECT_EQ(at(404, 450), 8);
    // Each end of the range is checked on both sides: 404 and 481 are outside it, 405 and 480
    // inside.
    EXPECT_EQ(at(405, 450), 5);
    EXPECT_EQ(at(480, 450), 5);
    EXPECT_EQ(at(481, 450), 8);
    EXPECT_EQ(at(600, 450), 10);
    // The bevel: dark at the top and left, white at the right and bottom.
    EXPECT_EQ(at(329, 444), 0);
    EXPECT_EQ(at(480, 444), 0);
    EXPECT_EQ(at(329, 470), 0);
    EXPECT_EQ(at(631, 444), 15);
    EXPECT_EQ(at(631, 470), 15);
    EXPECT_EQ(at(480, 476), 15);
    // The bottom-left corner goes with the white bottom edge, not with the dark left one.
    EXPECT_EQ(at(329, 476), 15);
}

TEST_F(TransportStripTest, LiveInputBlanksTheStrip) {
    using namespace fftscope;
    std::fill(wmax, wmax + 300, 30);
    offset = 15000;
    // Drawn once with the file's envelope, cursor and time, so that the second call has something
    // to clear.
    draw_wav();
    wave = 0;
    draw_wav();
    for (int y = vptop; y <= vpbot; ++y)
        for (int x = vpstart; x < vpend; ++x) ASSERT_EQ(framebuffer[y][x], 8) << x << "," << y;
    EXPECT_EQ(screen_read_text(framebuffer, 265, 465, 8), "        ");
}

TEST_F(TransportStripTest, EmptyDataKeepsTheCursorAtTheStart) {
    using namespace fftscope;
    numdata = 0;
    // Zero bytes a column: a position cannot be found by dividing by it, so this case needs an
    // answer of its own.
    pixlen = 0;
    rangedef = 1;
    offset = 12;
    draw_wav();
    EXPECT_EQ(cursor_column(), vpstart);
    // Looks one column to the right of the start, as the cursor stands in column 0.
    EXPECT_EQ(framebuffer[450][vpstart + 1], 8) << "the range collapses to column 0";
}

// The whole program, headless: the play button plays the file through the card.
TEST(TransportProgram, PlayButtonPlaysTheWholeFile) {
    const scratch_dir dir;
    const Bytes data = ramp(3000);
    // Each sample becomes a 16-bit stereo frame with a constant first channel and v ^ 0x80 as the
    // second's high byte. Playing flips that bit back, so both files must be heard as the same
    // data.
    const Bytes stereo = [&] {
        Bytes b;
        for (uint8_t v : data)
            b.insert(b.end(), {0x33, 0x33, 0x00, static_cast<uint8_t>(v ^ 0x80)});
        return b;
    }();
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {{"mono8.wav", wav_bytes(1, 8, 22050, data)},
                 {"stereo16.wav", wav_bytes(2, 16, 22050, stereo)}};
    for (const auto& c : cases) {
        const std::string path = dir.path(c.name), out = dir.path(std::string("out-") + c.name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.file.data(), 1, c.file.size(), f);
        std::fclose(f);
        // Runs the program as a process of its own: the script clicks the play button, and the
        // environment sends the card's output to a file that is read after the program has ended.
        const program_run run =
            run_fftscope(dir, "wait 300\nclick 160 453\nwait 1000\n", {path},
                         {{"FFTSCOPE_AUDIO", "file"}, {"FFTSCOPE_AUDIO_OUT", out}});
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(wav_data(out), data) << c.name;
    }
}

} // namespace
