// The WAV loader on small files written here and on files made by sox.
#include "audio/read_wav.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "host/audio/ffmpeg_import.h"
#include "host/audio/sndfile_import.h"
#include "host/headless/screen_reader.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/little_endian.h"
#include "platform/machine.h"
#include "platform/sound_import.h"
#include "state/state.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/sound_files.h"
#include "support/wav_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads count characters back from the framebuffer's pixels, starting at pixel (x, y), so the
// tests check what is really drawn and not a string kept on the side.
std::string read_screen(int x, int y, size_t count) {
    return screen_read_text(framebuffer, x, y, static_cast<int>(count));
}

// Each test works in a directory of its own, so that the names it loads are short and the
// whole message fits on its console line.
class ReadWavTest : public ::testing::Test {
  protected:
    // The old directory is saved in home before the body moves into dir. The destructor's body
    // goes back there before the members are destroyed, so the process is no longer inside dir
    // when dir goes.
    ReadWavTest() : home(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path(""));
    }
    ~ReadWavTest() override { std::filesystem::current_path(home); }

    // Tests that loop over cases call this again by hand for each case, because the framework runs
    // it only once per test.
    void SetUp() override {
        reset_machine();
        using namespace fftscope;
        // An empty name makes read_wav do nothing, so no name is left over from an earlier load.
        fname[0] = '\0';
        paint_panel();
    }
    // The panel's background under the description, as the screen draws it.
    static void paint_panel() {
        // The framebuffer keeps the low four bits of the colour: 56 is stored as 8, which is the
        // value the erase check below counts.
        setcolor(56);
        for (int y = 440; y < 480; ++y) line(0, y, 639, y);
    }
    void TearDown() override { closegraph(); }

    const scratch_dir dir;
    const std::filesystem::path home;

    // Writes the file and loads it.
    void load(const Bytes& bytes, const std::string& name = "load.wav") {
        // A failed ASSERT returns from load only, not from the test that called it; the file is
        // then not loaded and the test's own checks run on.
        ASSERT_TRUE(write_file(name, bytes));
        std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", name.c_str());
        fftscope::read_wav();
    }
};

TEST_F(ReadWavTest, CanonicalEightBitMono) {
    // 3000 samples, 10 a column; column j swings j % 60 either side of 128.
    Bytes data(3000);
    // All ten samples of a column lie equally far from 128, so the column's peak is its swing
    // whichever of them are counted. Column 59 holds 69 and 187, both 59 away.
    for (size_t i = 0; i < data.size(); ++i) {
        const int swing = static_cast<int>(i / 10 % 60);
        data[i] = static_cast<uint8_t>(i % 2 ? 128 + swing : 128 - swing);
    }
    const Bytes file = riff({chunk("fmt ", pcm_fmt(1, 11025, 8)), chunk("data", data)});
    // The plain header is 12 bytes of RIFF and WAVE, 8 + 16 of format chunk and 8 of data chunk
    // header, 44 in all; Foffset must point just past it.
    ASSERT_EQ(file.size(), 44u + data.size());
    load(file);

    using namespace fftscope;
    EXPECT_EQ(wave, 1);
    // The name is qualified because POSIX has a global pause() too, which the using directive
    // would make ambiguous.
    EXPECT_EQ(fftscope::pause, 1);
    EXPECT_EQ(numdata, 3000u);
    EXPECT_EQ(Foffset, 44);
    EXPECT_EQ(Stereo, 0);
    EXPECT_EQ(bit16, 0);
    EXPECT_EQ(nSamplesPerSec, 11025);
    EXPECT_FLOAT_EQ(pixlen, 10.0f);
    // Peaks are scaled so that the loudest one in the file is 30, rounding down: swing 59 gives
    // 30, and swing 30 gives 900 / 59 = 15.
    for (int j = 0; j < 300; ++j) EXPECT_EQ(wmax[j], j % 60 * 30 / 59) << "column " << j;
    EXPECT_EQ(read_screen(5, 468, 18), "load.wav 8bit Mono");
    EXPECT_EQ(read_screen(265, 450, 7), "0.27sec");
}

TEST_F(ReadWavTest, SixteenBitStereoFeedsBothChannelsIntoTheColumns) {
    // 600 frames: the left channel is loud in the first half, the right in the second.
    std::vector<int16_t> values;
    // 600 frames of 4 bytes are 2400 bytes, or two frames for each of the 300 columns, so the loud
    // side changes exactly at column 150.
    for (int frame = 0; frame < 600; ++frame) {
        values.push_back(frame < 300 ? -32768 : 0);
        values.push_back(frame < 300 ? 0 : 16384);
    }
    load(riff({chunk("fmt ", pcm_fmt(2, 44100, 16)), chunk("data", samples16(values))}),
         "stereo.wav");

    using namespace fftscope;
    EXPECT_EQ(numdata, 2400u);
    EXPECT_EQ(Foffset, 44);
    EXPECT_EQ(Stereo, 1);
    EXPECT_EQ(bit16, 1);
    EXPECT_EQ(nSamplesPerSec, 44100);
    EXPECT_FLOAT_EQ(pixlen, 8.0f); // bytes a column: 4 samples of 2 bytes
    EXPECT_EQ(wmax[0], 30);
    EXPECT_EQ(wmax[149], 30);
    // The right channel's 16384 is half of the left's 32768, so it draws at 15. If only the left
    // channel were scanned, these columns would be 0.
    EXPECT_EQ(wmax[150], 15);
    EXPECT_EQ(wmax[299], 15);
    EXPECT_EQ(read_screen(5, 468, 23), "stereo.wav 16bit Stereo");
    EXPECT_EQ(read_screen(265, 450, 7), "0.01sec");
}

// A sample that opens a new column is counted in none, as the view has always drawn it.
TEST_F(ReadWavTest, ColumnOpeningSampleCountsNowhere) {
    // 3000 bytes make 10 a column, so index 10 is the first of column 1 and index 25 falls in the
    // middle of column 2, which covers 20 to 29.
    Bytes data(3000, 128);
    data[10] = 255;   // opens column 1
    data[25] = 0;     // inside column 2
    data[2999] = 200; // the last sample, inside the last column
    load(riff({chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", data)}));
    using namespace fftscope;
    EXPECT_EQ(wmax[1], 0);
    // The 0 lies 128 from silence, the largest distance in the file, and sets the scale. The last
    // sample is 72 away: 72 * 30 / 128 = 16.
    EXPECT_EQ(wmax[2], 30);
    EXPECT_EQ(wmax[299], 72 * 30 / 128);
}

struct LayoutCase {
    const char* name;
    std::vector<Chunk> chunks;
    int32_t foffset;
    uint32_t numdata;
};

// Chunks other than "fmt " and "data" are skipped by their sizes, pad bytes included.
TEST_F(ReadWavTest, ChunkLayouts) {
    const Bytes data(900, 140);
    Bytes fmt18 = pcm_fmt(1, 8000, 8);
    // An extension size of zero makes the format body 18 bytes, which moves the data from 44 to
    // 46.
    append_le16(fmt18, 0);
    // An odd body takes a pad byte that its size field does not count: 13 bytes occupy 14. The
    // data then starts at 12 + 8 + 14 + 24 + 8 = 66; a loader that forgot the pad would look for
    // the next chunk one byte early.
    const Bytes odd_list(13, 'L');
    Bytes truncated = riff({chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", data)});
    // Offset 40 is the data chunk's size field, after 12 + 24 bytes and the 4 of its name. It is
    // little-endian, so 10h 27h reads as 2710h, or 10000.
    truncated[40] = 0x10; // says 10000 bytes: more than the file holds
    truncated[41] = 0x27;
    const LayoutCase cases[] = {
        {"LIST before fmt",
         {chunk("LIST", odd_list), chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", data)},
         12 + 8 + 14 + 24 + 8,
         900},
        {"fmt of 18 bytes", {chunk("fmt ", fmt18), chunk("data", data)}, 46, 900},
        {"fact between",
         {chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("fact", Bytes(4, 0)), chunk("data", data)},
         56,
         900},
        {"extensible PCM",
         {chunk("fmt ", extensible_body(1, 8000, 8, 1)), chunk("data", data)},
         68,
         900},
        {"trailing LIST",
         {chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", data), chunk("LIST", Bytes(50, 255))},
         44,
         900},
    };
    for (const LayoutCase& c : cases) {
        SetUp();
        load(riff(c.chunks));
        EXPECT_EQ(fftscope::wave, 1) << c.name;
        EXPECT_EQ(fftscope::Foffset, c.foffset) << c.name;
        EXPECT_EQ(fftscope::numdata, c.numdata) << c.name;
        // 900 bytes over 300 columns. The loud LIST behind the data in the last case must add
        // nothing to this length.
        EXPECT_FLOAT_EQ(fftscope::pixlen, 3.0f) << c.name;
        EXPECT_EQ(fftscope::wmax[0], 30) << c.name; // every sample sits 12 above silence
    }
    SetUp();
    load(truncated);
    // The length is cut to the bytes that are really there, and the file still loads.
    EXPECT_EQ(fftscope::numdata, 900u) << "data chunk cut short";
}

// Peaks are scaled by the loudest one, and here there is none: all 300 columns must come out as 0,
// and the file must still count as loaded, even with no data at all.
TEST_F(ReadWavTest, SilenceAndEmptyDataDrawNoEnvelope) {
    const Bytes silence8(3000, 128);
    const Bytes silence16(6000, 0);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"8-bit silence", riff({chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", silence8)})},
        {"16-bit silence", riff({chunk("fmt ", pcm_fmt(1, 8000, 16)), chunk("data", silence16)})},
        {"empty data", riff({chunk("fmt ", pcm_fmt(2, 8000, 16)), chunk("data", {})})},
        // A 16-bit scan that ran on past the data would find the loud chunk behind it.
        {"silence before a loud chunk",
         riff({chunk("fmt ", pcm_fmt(1, 8000, 16)), chunk("data", silence16),
               chunk("junk", Bytes(600, 0x7F))})},
    };
    for (const auto& c : cases) {
        SetUp();
        // A value that no case should leave behind, so that zeros afterwards show the loader wrote
        // every column and did not just find them clear.
        std::fill(fftscope::wmax, fftscope::wmax + 300, 7);
        load(c.file);
        EXPECT_EQ(fftscope::wave, 1) << c.name;
        EXPECT_EQ(std::count(fftscope::wmax, fftscope::wmax + 300, 0), 300) << c.name;
    }
}

// What a refused file must leave alone: everything the loader writes.
struct Fields {
    uint32_t numdata;
    int32_t Foffset;
    int16_t Stereo;
    uint8_t bit16;
    float pixlen;
    uint16_t rate;
    uint8_t wave, pause;
    // One column stands for the whole envelope: a refused file must not have begun to overwrite
    // it.
    uint16_t wmax0;
    // The float is compared exactly, which works because the expected value is either set directly
    // or copied from the loader's own result.
    bool operator==(const Fields&) const = default;
};

Fields fields() {
    using namespace fftscope;
    // The values are matched to the members of Fields by position, so a new member needs its place
    // here as well as a line in set_fields.
    return {numdata,        Foffset, Stereo,          bit16,  pixlen,
            nSamplesPerSec, wave,    fftscope::pause, wmax[0]};
}

void set_fields(const Fields& f) {
    using namespace fftscope;
    numdata = f.numdata;
    Foffset = f.Foffset;
    Stereo = f.Stereo;
    bit16 = f.bit16;
    pixlen = f.pixlen;
    nSamplesPerSec = f.rate;
    wave = f.wave;
    fftscope::pause = f.pause;
    wmax[0] = f.wmax0;
}

struct RefusalCase {
    const char* name;
    Bytes file;
    const char* reason;
};

TEST_F(ReadWavTest, RefusesWhatItCannotPlayAndChangesNothing) {
    const Bytes data(600, 100);
    Bytes short_fmt = pcm_fmt(1, 8000, 8);
    // 14 bytes end just before the bits per sample, so the sample size cannot be known.
    short_fmt.resize(14);
    const Bytes good = riff({chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", data)});
    // The cut leaves 10 of the 16 format bytes: 12 of RIFF header and 8 of chunk header come
    // before them.
    Bytes cut_fmt(good.begin(), good.begin() + 30);
    Chunk huge_fmt = chunk("fmt ", pcm_fmt(1, 8000, 8));
    // A size this large wraps in 32-bit arithmetic: the body starts at 20, and 20 + FFFFFFF0h
    // would come out as 4, an offset that looks as if it were inside the file.
    huge_fmt.stated_size = 0xFFFFFFF0;
    // Puts a good data chunk behind the format under test, so that only the format can be the
    // reason for the refusal.
    auto with_fmt = [&](const Bytes& body) {
        return riff({chunk("fmt ", body), chunk("data", data)});
    };
    const RefusalCase cases[] = {
        {"empty file", {}, "not a RIFF WAVE file"},
        {"RIFF only", Bytes(good.begin(), good.begin() + 8), "not a RIFF WAVE file"},
        {"not RIFF",
         [&] {
             Bytes b = good;
             b[0] = 'X';
             return b;
         }(),
         "not a RIFF WAVE file"},
        {"not WAVE", riff({chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", data)}, "AVI "),
         "not a RIFF WAVE file"},
        {"no chunks", riff({}), "no format chunk"},
        {"data only", riff({chunk("data", data)}), "no format chunk"},
        {"data before fmt", riff({chunk("data", data), chunk("fmt ", pcm_fmt(1, 8000, 8))}),
         "no format chunk"},
        {"fmt of 14 bytes", with_fmt(short_fmt), "no format chunk"},
        {"fmt cut by the end", cut_fmt, "no format chunk"},
        {"fmt larger than the file", riff({huge_fmt}), "no format chunk"},
        {"no data", riff({chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("LIST", Bytes(4, 0))}),
         "no data chunk"},
        {"float", with_fmt(fmt_body(3, 1, 8000, 32)), "not PCM"},
        {"mu-law", with_fmt(fmt_body(7, 1, 8000, 8)), "not PCM"},
        {"extensible float", with_fmt(extensible_body(1, 8000, 16, 3)), "not PCM"},
        {"extensible of 18 bytes",
         [&] {
             // The tag FFFEh says that the real format is named in the extension, but 18 bytes
             // have no room for one, so the samples cannot be taken for PCM.
             Bytes b = fmt_body(0xFFFE, 1, 8000, 16);
             append_le16(b, 0);
             return with_fmt(b);
         }(),
         "not PCM"},
        {"no channels", with_fmt(pcm_fmt(0, 8000, 8)), "not 1 or 2 channels"},
        {"three channels", with_fmt(pcm_fmt(3, 8000, 8)), "not 1 or 2 channels"},
        {"24 bits", with_fmt(pcm_fmt(1, 8000, 24)), "not 8 or 16 bits per sample"},
        {"12 bits", with_fmt(pcm_fmt(1, 8000, 12)), "not 8 or 16 bits per sample"},
        {"extensible 24 bits", with_fmt(extensible_body(2, 48000, 24, 1)),
         "not 8 or 16 bits per sample"},
        {"rate 0", with_fmt(pcm_fmt(1, 0, 8)), "rate not 1 to 65535 Hz"},
        {"rate 65536", with_fmt(pcm_fmt(1, 65536, 8)), "rate not 1 to 65535 Hz"},
        {"rate 96000", with_fmt(pcm_fmt(2, 96000, 16)), "rate not 1 to 65535 Hz"},
    };
    // These differ from what a successful load leaves, such as wave and pause both 1, so a loader
    // that stored a field before it had finished checking would show up.
    const Fields before = {1234, 56, 1, 1, 7.5f, 11025, 0, 0, 9};
    for (const RefusalCase& c : cases) {
        SetUp();
        // This has to follow SetUp, which resets the machine and would otherwise run over the
        // values under test.
        set_fields(before);
        load(c.file, "bad.wav");
        EXPECT_TRUE(fields() == before) << c.name;
        const std::string expected =
            "Cannot play " + std::string(fftscope::fname) + ": " + c.reason;
        EXPECT_EQ(read_screen(console_x(10), console_y(10), expected.size()), expected) << c.name;
    }
}

TEST_F(ReadWavTest, RefusalKeepsAFileAlreadyLoaded) {
    load(riff({chunk("fmt ", pcm_fmt(2, 8000, 16)), chunk("data", Bytes(1200, 9))}), "a.wav");
    const Fields loaded = fields();
    ASSERT_EQ(loaded.wave, 1);
    // A successful load sets pause to 1. With 0 here, the check also proves that the refusal does
    // not stop a file that is playing.
    fftscope::pause = 0;
    load(riff({chunk("fmt ", pcm_fmt(1, 8000, 24)), chunk("data", Bytes(1200, 9))}), "a.wav");
    Fields expected = loaded;
    expected.pause = 0;
    EXPECT_TRUE(fields() == expected);
}

TEST_F(ReadWavTest, MissingFileAndEmptyName) {
    const Fields before = {1234, 56, 1, 1, 7.5f, 11025, 0, 0, 9};
    set_fields(before);
    uint8_t screen_before[screen_height][screen_width];
    // The whole screen is kept, so that a message drawn anywhere by the call without a name would
    // be noticed.
    std::memcpy(screen_before, framebuffer, sizeof framebuffer);
    fftscope::read_wav(); // no name: nothing at all
    EXPECT_TRUE(fields() == before);
    EXPECT_EQ(std::memcmp(screen_before, framebuffer, sizeof framebuffer), 0);

    const std::string path = "no/such.wav";
    std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", path.c_str());
    fftscope::read_wav();
    EXPECT_TRUE(fields() == before);
    const std::string expected = "Unable to open file " + path;
    EXPECT_EQ(read_screen(console_x(10), console_y(10), expected.size()), expected);
}

TEST_F(ReadWavTest, DescriptionShowsTheBaseNameAndErases) {
    const struct {
        const char* path;
        uint8_t bit16;
        int16_t stereo;
        const char* text;
    } cases[] = {
        {"C:\\SOUND\\TEST.WAV", 1, 1, "TEST.WAV 16bit Stereo"},
        {"/home/user/sounds/a.wav", 0, 0, "a.wav 8bit Mono"},
        {"dir\\sub/b.wav", 1, 0, "b.wav 16bit Mono"},
        {"dir/sub\\c.wav", 0, 1, "c.wav 8bit Stereo"},
        {"plain.wav", 0, 0, "plain.wav 8bit Mono"},
    };
    for (const auto& c : cases) {
        SetUp();
        using namespace fftscope;
        // show_det works from these globals alone, so no file of this name has to exist.
        std::snprintf(fname, sizeof fname, "%s", c.path);
        bit16 = c.bit16;
        Stereo = c.stereo;
        numdata = 88200;
        nSamplesPerSec = 22050;
        wave = 1;
        show_det();
        const std::string text = c.text;
        // The extra blank at the end proves that nothing follows the text, such as the tail of a
        // longer description.
        EXPECT_EQ(read_screen(5, 468, text.size() + 1), text + " ") << c.path;
        // Bytes become seconds by way of the rate, the sample's bytes and the channels: 88200
        // bytes at 22050 Hz last 4.00 seconds as 8-bit mono and 1.00 as 16-bit stereo.
        const double seconds = 88200.0 / 22050 / (c.bit16 + 1) / (c.stereo + 1);
        char duration[32];
        std::snprintf(duration, sizeof duration, "%2.2fsec", seconds);
        EXPECT_EQ(read_screen(265, 450, std::strlen(duration)), duration) << c.path;
        // With no file loaded the same call erases: all 40 rows from 440 to 479 must be back to
        // the panel's colour.
        wave = 0;
        show_det();
        EXPECT_EQ(std::count(framebuffer[440], framebuffer[440] + 40 * screen_width, 56 & 15),
                  40 * screen_width)
            << c.path;
    }
}

// Files from a tool that no one here wrote.
class ReadWavSoxTest : public ReadWavTest {
  protected:
    void SetUp() override {
        ReadWavTest::SetUp();
        // A skip raised during set-up keeps the test's body from running, so a machine without sox
        // reports these tests as skipped, not failed.
        if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is missing";
    }
    void load_sox(const std::string& name, const std::string& options) {
        // The options stand before the output name, so they set the output's format; -n means
        // there is no input file, and the half second of tone comes from synth.
        const std::string command = "sox -n " + options + " " + name + " synth 0.5 sine 440";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", name.c_str());
        fftscope::read_wav();
    }
};

TEST_F(ReadWavSoxTest, SixteenBitStereo) {
    load_sox("sox16.wav", "-r 22050 -c 2 -b 16");
    using namespace fftscope;
    EXPECT_EQ(wave, 1);
    // Half a second at 22050 Hz is 11025 frames, and each has 4 bytes. Divided by 300 columns,
    // that gives the 147 bytes below.
    EXPECT_EQ(numdata, 44100u);
    EXPECT_EQ(Foffset, 44);
    EXPECT_EQ(Stereo, 1);
    EXPECT_EQ(bit16, 1);
    EXPECT_EQ(nSamplesPerSec, 22050);
    EXPECT_FLOAT_EQ(pixlen, 147.0f);
    // A full-scale sine: each column of about 37 frames comes near its peak.
    EXPECT_EQ(*std::max_element(wmax, wmax + 300), 30);
    // One period of 440 Hz is about 50 frames here, so a column of some 37 frames spans more than
    // half a period and has to contain a crest or a trough.
    EXPECT_GE(*std::min_element(wmax, wmax + 300), 27);
    EXPECT_EQ(read_screen(5, 468, 22), "sox16.wav 16bit Stereo");
    EXPECT_EQ(read_screen(265, 450, 7), "0.50sec");
}

TEST_F(ReadWavSoxTest, EightBitMono) {
    load_sox("sox8.wav", "-r 8000 -c 1 -b 8");
    using namespace fftscope;
    EXPECT_EQ(wave, 1);
    EXPECT_EQ(numdata, 4000u);
    EXPECT_EQ(Foffset, 44);
    EXPECT_EQ(Stereo, 0);
    EXPECT_EQ(bit16, 0);
    // The column width may be a fraction: 4000 bytes do not divide evenly among 300 columns.
    EXPECT_FLOAT_EQ(pixlen, 4000.0f / 300);
    EXPECT_EQ(*std::max_element(wmax, wmax + 300), 30);
    // The limit is lower than for the 16-bit file because a column has only about 13 samples, each
    // some 20 degrees of the sine after the last, so the peak is met less closely.
    EXPECT_GE(*std::min_element(wmax, wmax + 300), 20);
    EXPECT_EQ(read_screen(5, 468, 18), "sox8.wav 8bit Mono");
}

// This fixture installs no decoders, so what the loader cannot take itself is refused. With
// decoders, a 24-bit WAV does load, as the import tests show.
TEST_F(ReadWavSoxTest, RefusesWiderAndFloatSamples) {
    const struct {
        const char* options;
        const char* reason;
    } cases[] = {
        {"-r 8000 -c 1 -b 24", "not 8 or 16 bits per sample"},
        {"-r 8000 -c 1 -e floating-point -b 32", "not PCM"},
        {"-r 8000 -c 4 -b 16", "not 1 or 2 channels"},
        {"-r 96000 -c 1 -b 16", "rate not 1 to 65535 Hz"},
    };
    for (const auto& c : cases) {
        // The base set-up is named directly: it resets the machine for the case without running
        // the sox check again.
        ReadWavTest::SetUp();
        load_sox("soxbad.wav", c.options);
        EXPECT_EQ(fftscope::wave, 0) << c.options;
        const std::string expected =
            "Cannot play " + std::string(fftscope::fname) + ": " + c.reason;
        EXPECT_EQ(read_screen(console_x(10), console_y(10), expected.size()), expected)
            << c.options;
    }
}

// Files the loader hands to the machine's decoders, made by sox.
class ReadWavImportTest : public ReadWavSoxTest {
  protected:
    void SetUp() override {
        ReadWavSoxTest::SetUp();
        // A skip in the call above returns only from that function, so this line runs even without
        // sox; TearDown runs then too and takes the decoders out.
        sound_import_install(decoders);
    }
    void TearDown() override {
        // The installed list would otherwise outlast the test, and the tests that expect a refusal
        // would find a decoder.
        sound_import_install(nullptr);
        ReadWavSoxTest::TearDown();
    }
    // The list ends with a null pointer in place of a count. It is static, so the installed
    // pointer stays valid when the fixture object is gone.
    static constexpr const SoundDecoder* decoders[] = {&sndfile_decoder, &ffmpeg_decoder, nullptr};
};

// The loader reads the decoder's frames as 8-bit samples, and describes the source.
TEST_F(ReadWavImportTest, AnImportedFileLoadsThroughItsDecoder) {
    load_sox("take5.flac", "-r 22050 -c 2 -b 24");
    using namespace fftscope;
    EXPECT_EQ(wave, 1);
    // 11025 frames of two channels at one byte each: the length counts the decoder's 8-bit output,
    // not the 24-bit source and not the size of the FLAC file.
    EXPECT_EQ(numdata, 22050u);
    // The offset is counted in the decoded samples, which have no header before them.
    EXPECT_EQ(Foffset, 0);
    EXPECT_EQ(Stereo, 1);
    EXPECT_EQ(bit16, 0);
    EXPECT_FLOAT_EQ(pixlen, 73.5f);
    ASSERT_NE(sound_format(), nullptr);
    EXPECT_EQ(*std::max_element(wmax, wmax + 300), 30);
    // The description names the source's 24 bits, although bit16 is 0 for the samples as they are
    // read.
    EXPECT_EQ(read_screen(5, 468, 23), "take5.flac 24bit Stereo");
    EXPECT_EQ(read_screen(265, 450, 7), "0.50sec");
}

// An imported file stays loaded, decoder and all, when a damaged one is refused.
TEST_F(ReadWavImportTest, ADamagedFileChangesNothing) {
    load_sox("good.flac", "-r 22050 -c 2 -b 24");
    const Fields loaded = fields();
    Bytes damaged = read_file("good.flac");
    // Flipping bits in 100 bytes in the middle leaves the start of the file intact, so it opens as
    // a good FLAC and fails only once decoding gets that far.
    for (size_t k = damaged.size() / 2; k < damaged.size() / 2 + 100; ++k) damaged[k] ^= 0x5A;
    load(damaged, "bad.flac");
    EXPECT_TRUE(fields() == loaded);
    // The first file still needs its decoder, so trying the second one must not have replaced or
    // dropped it.
    ASSERT_NE(sound_format(), nullptr);
    EXPECT_EQ(sound_format()->source, "24bit");
    // Only the beginning is compared; the rest of the message depends on where the damage is met.
    const std::string expected = "Cannot play bad.flac: damaged after ";
    EXPECT_EQ(read_screen(console_x(10), console_y(10), expected.size()), expected);
}

// The decoder goes with the file: when a file the loader takes itself comes, and when the
// file is put away.
TEST_F(ReadWavImportTest, TheDecoderGoesWithTheNextLoadAndWithPuttingTheFileAway) {
    // 24 bits are too wide for the loader itself, so this WAV goes through a decoder, while the
    // 16-bit one after it does not.
    load_sox("deep.wav", "-r 8000 -c 1 -b 24");
    ASSERT_NE(sound_format(), nullptr);
    load_sox("plain.wav", "-r 8000 -c 1 -b 16");
    EXPECT_EQ(sound_format(), nullptr);
    EXPECT_EQ(read_screen(5, 468, 20), "plain.wav 16bit Mono");
    load_sox("deep.wav", "-r 8000 -c 1 -b 24");
    // This text is one character shorter than the one before, so the 20th cell shows whether the
    // old description was erased first.
    EXPECT_EQ(read_screen(5, 468, 20), "deep.wav 24bit Mono ") << "the one before is erased";
    ASSERT_NE(sound_format(), nullptr);
    fftscope::put_file_away();
    EXPECT_EQ(sound_format(), nullptr);
    EXPECT_EQ(read_screen(5, 468, 20), std::string(20, ' ')) << "the description is erased";
}

// A run that never shows the strip loads without its peaks: a WAV and a FLAC, whose lengths
// are known without reading them through, and an MP3, whose length is counted.
TEST_F(ReadWavImportTest, WithoutTheEnvelopeAFileLoadsWithItsLengthAndNoPeaks) {
    // 11025 frames of two channels, or one second. As 8-bit samples that makes the 22050 bytes
    // expected of the MP3.
    const std::vector<float> tone(2 * 11025, 0.5f);
    ASSERT_TRUE(write_sound("tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 11025, tone));
    const struct {
        const char* name;
        const char* sox_options; // none: written here
        uint32_t numdata;
    } cases[] = {
        {"plain.wav", "-r 8000 -c 1 -b 16", 8000},
        {"take.flac", "-r 22050 -c 2 -b 24", 22050},
        {"tone.mp3", nullptr, 22050},
    };
    // Set once before the loop, so the cases rely on SetUp leaving this flag as it is.
    fftscope::envelope_wanted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadWavImportTest::SetUp();
        // Without options the file is already there: its bytes are read first, and load writes the
        // same ones back before loading them.
        if (c.sox_options)
            load_sox(c.name, c.sox_options);
        else
            load(read_file(c.name), c.name);
        EXPECT_EQ(fftscope::wave, 1);
        EXPECT_EQ(fftscope::numdata, c.numdata);
        EXPECT_EQ(std::count(fftscope::wmax, fftscope::wmax + 300, 0), 300);
    }
    // The flag is a global that SetUp does not put back, and the other tests need their peaks.
    fftscope::envelope_wanted = 1;
}

} // namespace
