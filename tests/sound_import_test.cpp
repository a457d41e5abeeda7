// The machine's sound files on decoders of the test's own: a load decided by keeping or
// dropping the new stream, the decoders tried in turn, and reads that find every frame as a
// reading from the start gives it, however far the decoder's seeks land from it.
#include "platform/sound_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What the fake decoders do, set by each test before it opens a file.
struct Fake {
    uint64_t frames = 300000;
    uint16_t channels = 2;
    bool seeks_exactly = false;
    int64_t seek_error = 0;            // frames a seek lands behind (+) or before (-) its frame
    int value_error = 0;               // added to every value after a seek
    uint64_t exact_below = UINT64_MAX; // seeks to frames from here on land wrong
    uint64_t silent_from = 0, silent_to = 0;
    int opened = 0, closed = 0;
};
Fake fake;

int16_t value(uint64_t frame, int channel) {
    if (frame >= fake.silent_from && frame < fake.silent_to) return 0;
    uint64_t mixed = (frame * 2 + static_cast<uint64_t>(channel)) * 0x9E3779B97F4A7C15u;
    mixed = (mixed ^ (mixed >> 31)) * 0xBF58476D1CE4E5B9u;
    return static_cast<int16_t>(static_cast<int>((mixed >> 40) % 16384) - 8192);
}

struct FakeStream {
    uint64_t at = 0;
    bool sought = false;
};

void* fake_open(int, const char* name, SoundFormat& format, std::string& why) {
    if (std::string(name).rfind("bad", 0) == 0) {
        why = name + 3; // "bad: why" refuses with a reason, "bad" without one
        if (!why.empty()) why.erase(0, 2);
        return nullptr;
    }
    ++fake.opened;
    format.channels = fake.channels;
    format.rate_hz = 8000;
    format.frames = fake.frames;
    format.seeks_exactly = fake.seeks_exactly;
    format.source = name;
    return new FakeStream;
}

long fake_read(void* stream, int16_t* to, size_t n, std::string&) {
    auto* s = static_cast<FakeStream*>(stream);
    const size_t frames =
        static_cast<size_t>(std::min<uint64_t>(n, fake.frames - std::min(s->at, fake.frames)));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < fake.channels; ++c)
            to[f * fake.channels + c] =
                static_cast<int16_t>(value(s->at + f, c) + (s->sought ? fake.value_error : 0));
    s->at += frames;
    return static_cast<long>(frames);
}

bool fake_seek(void* stream, uint64_t frame) {
    auto* s = static_cast<FakeStream*>(stream);
    const int64_t error = frame >= fake.exact_below ? fake.seek_error : 0;
    s->at = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(frame) + error));
    s->sought = true;
    return true;
}

void fake_close(void* stream) {
    ++fake.closed;
    delete static_cast<FakeStream*>(stream);
}

const SoundDecoder first = {"first", fake_open, fake_read, fake_seek, fake_close};
// Refuses every file, with the reason its name gives after "second:".
void* second_open(int, const char* name, SoundFormat&, std::string& why) {
    const std::string n = name;
    if (n.rfind("second:", 0) == 0) why = n.substr(7);
    return nullptr;
}
const SoundDecoder second = {"second", second_open, fake_read, fake_seek, fake_close};
const SoundDecoder* const decoders[] = {&first, nullptr};
const SoundDecoder* const refusing_first[] = {&second, &first, nullptr};

class SoundImport : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = Fake{};
        sound_import_install(decoders);
    }
    void TearDown() override {
        sound_import_install(nullptr);
        ::close(fd_);
    }
    bool open(const char* name, std::string& why) { return sound_open(fd_, name, why); }
    // Reads the file through once from the start, as the load does.
    static void read_through() {
        std::vector<int16_t> block(8192 * 2);
        std::string why;
        uint64_t at = 0;
        while (const long got = sound_read(at, block.data(), 8192, why)) {
            ASSERT_GT(got, 0) << why;
            at += static_cast<uint64_t>(got);
        }
        ASSERT_EQ(at, fake.frames);
    }
    // Frames from frame on, compared with what a reading from the start gives, within the
    // tolerance.
    static void expect_frames_at(uint64_t frame, int tolerance = 0, size_t n = 3000) {
        std::vector<int16_t> got(n * fake.channels);
        std::string why;
        const long read = sound_read(frame, got.data(), n, why);
        const uint64_t expected = std::min<uint64_t>(n, fake.frames - std::min(frame, fake.frames));
        ASSERT_EQ(read, static_cast<long>(expected)) << "at " << frame << ": " << why;
        for (size_t f = 0; f < expected; ++f)
            for (int c = 0; c < fake.channels; ++c)
                ASSERT_LE(std::abs(got[f * fake.channels + c] - value(frame + f, c)), tolerance)
                    << "frame " << frame + f << " of a read at " << frame;
    }
    const int fd_ = ::open("/dev/null", O_RDONLY);
};

TEST_F(SoundImport, ALoadIsKeptOrDroppedWholeAndTheStreamBeforeItComesBack) {
    std::string why;
    ASSERT_TRUE(open("one", why)) << why;
    sound_keep();
    ASSERT_TRUE(open("two", why));
    EXPECT_EQ(sound_format()->source, "two");
    sound_drop();
    ASSERT_NE(sound_format(), nullptr);
    EXPECT_EQ(sound_format()->source, "one");
    EXPECT_EQ(fake.closed, 1);
    expect_frames_at(0);
    ASSERT_TRUE(open("three", why));
    sound_keep();
    EXPECT_EQ(sound_format()->source, "three");
    EXPECT_EQ(fake.closed, 2) << "the stream before the one kept goes";
    EXPECT_FALSE(open("bad: a reason", why));
    EXPECT_EQ(why, "a reason");
    EXPECT_EQ(sound_format()->source, "three") << "a refusal changes nothing";
    sound_release();
    EXPECT_EQ(sound_format(), nullptr);
    EXPECT_EQ(fake.closed, fake.opened);
}

TEST_F(SoundImport, DecodersAreTriedInTurnAndTheFirstThatKnewTheKindSaysWhy) {
    sound_import_install(refusing_first);
    const struct {
        const char* name;
        bool opens;
        const char* why;
    } cases[] = {
        {"plain", true, ""},
        {"second:its reason", true, ""},
        {"bad", false, "not a sound file it can read"},
        {"bad: the first's reason", false, "the first's reason"},
    };
    for (const auto& c : cases) {
        std::string why = "left over";
        EXPECT_EQ(open(c.name, why), c.opens) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        sound_release();
    }
    sound_import_install(nullptr);
    std::string why = "left over";
    EXPECT_FALSE(open("plain", why));
    EXPECT_EQ(why, "") << "no decoder, no reason";
}

// Each fault at every kind of place: the first frames, on a mark and just behind one, in
// the middle, at the end, behind it; backwards and forwards from there. Values a rounding
// off after a seek stay so: they are what the decoder gives there.
TEST_F(SoundImport, EveryFrameIsFoundExactlyHoweverTheDecoderSeeks) {
    const struct {
        const char* name;
        Fake faults;
        int tolerance;
    } cases[] = {
        {"an exact decoder", {.seeks_exactly = true}, 0},
        {"seeks landing late", {.seek_error = 37}, 0},
        {"seeks landing early", {.seek_error = -1500}, 0},
        {"seeks landing far off", {.seek_error = -30000}, 0},
        {"values a rounding off", {.value_error = 1}, 1},
        {"values far off", {.value_error = 100}, 0},
        {"late only near the end", {.seek_error = 32, .exact_below = 280000}, 0},
        {"silence over the marks, seeks late",
         {.seek_error = 5, .silent_from = 60000, .silent_to = 200000},
         0},
        {"mono", {.channels = 1, .seek_error = 7}, 0},
    };
    const uint64_t places[] = {0,      1,      65536,  65536 + 16, 65536 + 17, 150001,
                               299000, 298000, 300000, 310000,     2,          131072 + 5000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake = c.faults;
        std::string why;
        ASSERT_TRUE(open("file", why)) << why;
        sound_keep();
        read_through();
        for (const uint64_t frame : places) expect_frames_at(frame, c.tolerance);
        sound_release();
    }
}

} // namespace
