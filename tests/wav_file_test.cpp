// The host's WAV reader and writer: round trips, the layouts of chunks the reader walks,
// and what it refuses, with its reasons.
#include "host/audio/wav_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The same text labels a failing round and serves for comparing formats, so a mismatch prints as
// "2 x 16 bits at 44100 Hz" instead of as raw bytes.
std::string describe(const WavFormat& f) {
    return std::to_string(f.channels) + " x " + std::to_string(f.bits) + " bits at " +
           std::to_string(f.rate_hz) + " Hz";
}

// What the reader finds in a file: its reason or nullptr, the format, every frame's bytes.
struct Found {
    // Empty when open() gave nullptr, because a std::string cannot be built from a null pointer.
    std::string fault;
    WavFormat format;
    Bytes data;
};
// Sizes the buffer from frames_left() before anything is read, then drains the reader with one
// call and probes its end with another. It also works after a failed open, provided the reader
// then reports no frames.
Found read_all(const std::string& path) {
    WavReader wav;
    const char* fault = wav.open(path.c_str());
    Found found{fault ? fault : "", wav.format(), {}};
    const uint32_t frames = wav.frames_left();
    found.data.resize(size_t(frames) * wav.format().frame_bytes());
    // Five frames more than remain are asked for, while the buffer holds exactly `frames` of them.
    // The reader itself has to stop at the end, or it would write past the buffer.
    EXPECT_EQ(wav.read(found.data.data(), frames + 5), frames) << path << ": reads to the end";
    EXPECT_EQ(wav.frames_left(), 0u);
    EXPECT_EQ(wav.read(found.data.data(), 1), 0u) << "and no further";
    return found;
}

// The canonical header, field by field, against the file it heads.
void expect_canonical_header(const Bytes& b, const WavFormat& f) {
    // The checks below index up to byte 43. A failed ASSERT returns only from this helper, so the
    // calling test still goes on.
    ASSERT_GE(b.size(), 44u);
    // Worked out from the fields without frame_bytes(), so a mistake there cannot hide here. Three
    // channels of 32 bits make 12 bytes.
    const uint32_t frame = f.channels * (f.bits / 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // RIFF's size leaves out its own 8-byte header, and the data size further down leaves out all
    // 44 bytes. With 10 bytes of samples the file has 54, so the two fields hold 46 and 10.
    EXPECT_EQ(le32(&b[4]), b.size() - 8);
    // Two ids are read as one string, which also proves that the fmt chunk follows the form type
    // directly.
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(&b[16]), 16u);
    EXPECT_EQ(le16(&b[20]), 1u) << "PCM";
    EXPECT_EQ(le16(&b[22]), f.channels);
    EXPECT_EQ(le32(&b[24]), f.rate_hz);
    // Bytes per second: 44100 Hz with 4-byte frames gives 176400.
    EXPECT_EQ(le32(&b[28]), f.rate_hz * frame);
    EXPECT_EQ(le16(&b[32]), frame);
    EXPECT_EQ(le16(&b[34]), f.bits);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    // Since this is measured against the file's real size, a pad byte after an odd length of
    // samples would fail it too.
    EXPECT_EQ(le32(&b[40]), b.size() - 44);
}

// Googletest builds a new fixture for each test, so no test sees another's file. `dir` has to stay
// declared ahead of `path`, which is initialised from it.
class WavFile : public testing::Test {
  protected:
    const scratch_dir dir;
    const std::string path = dir.path("test.wav");
};

// Until close the path keeps what it held; then the whole file is there at once.
TEST_F(WavFile, WhatIsWrittenReadsBackWholeAfterClose) {
    // Samples of one to four bytes, in frames of 1, 2, 4, 3 and 12 bytes.
    const WavFormat formats[] = {
        {1, 8, 8000}, {1, 16, 22050}, {2, 16, 44100}, {1, 24, 48000}, {3, 32, 11025},
    };
    const Bytes before = {'o', 'l', 'd'};
    for (const WavFormat& f : formats) {
        SCOPED_TRACE(describe(f));
        // Needed in every round, since the round before left a finished WAV at the same path.
        ASSERT_TRUE(write_file(path, before));
        // 301 frames, written as 100 and then 201: for 16-bit stereo that is 400 bytes and 804.
        // The odd count also gives the 8-bit and 24-bit mono files an odd number of data bytes.
        const Bytes data = pattern(f.frame_bytes() * 301);
        const size_t first = f.frame_bytes() * 100;
        WavWriter wav;
        ASSERT_TRUE(wav.open(path.c_str(), f));
        ASSERT_TRUE(wav.write(data.data(), first));
        EXPECT_EQ(read_file(path), before);
        ASSERT_TRUE(wav.write(data.data() + first, data.size() - first));
        ASSERT_TRUE(wav.close());
        expect_canonical_header(read_file(path), f);
        const Found back = read_all(path);
        EXPECT_EQ(back.fault, "");
        EXPECT_EQ(describe(back.format), describe(f));
        EXPECT_EQ(back.data, data);
    }
}

TEST_F(WavFile, ADiscardedWriterLeavesThePathAsItWas) {
    WavWriter wav;
    ASSERT_TRUE(wav.open(path.c_str(), {1, 8, 22050}));
    ASSERT_TRUE(wav.write(pattern(10).data(), 10));
    wav.discard();
    EXPECT_FALSE(std::filesystem::exists(path));
    // Looks at the whole directory, because a leftover temporary could have a name other than
    // `path`.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(path).parent_path()))
        << "no temporary left";
}

TEST_F(WavFile, ARateSetLaterIsTheHeadersRate) {
    WavWriter wav;
    ASSERT_TRUE(wav.open(path.c_str(), {1, 8, 22050}));
    ASSERT_TRUE(wav.write(pattern(10).data(), 10));
    // Called after samples are written, so the header cannot be final at open(). Both the rate and
    // the bytes per second that depend on it have to change, here to 44100 each.
    ASSERT_TRUE(wav.set_rate(44100));
    ASSERT_TRUE(wav.close());
    expect_canonical_header(read_file(path), {1, 8, 44100});
    EXPECT_EQ(read_all(path).data, pattern(10));
}

TEST_F(WavFile, AFileThatCannotBeWrittenSaysSo) {
    WavWriter wav;
    // The parent directory does not exist, so the failure has to show at open() and not first at
    // close().
    EXPECT_FALSE(wav.open(dir.path("no/such/dir.wav").c_str(), {}));
    EXPECT_FALSE(wav.is_open());
}

struct LayoutCase {
    const char* name;
    Bytes file;
    WavFormat format;
    Bytes data; // the frames the reader yields
};

TEST_F(WavFile, ReaderWalksTheChunksToTheSamples) {
    // 600 bytes divide evenly into the frames of 1, 4, 6 and 24 bytes used below, so no frame is
    // cut except in the case made for it.
    const Bytes data = pattern(600);
    Bytes fmt18 = pcm_fmt(1, 8000, 8);
    append_le16(fmt18, 0);
    Bytes longer = riff({chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", data)});
    // Offset 40 is the data chunk's size: 12 bytes of RIFF header, 8 + 16 of fmt chunk, then the
    // 4-byte id. The reader has to settle for the 600 bytes that are there.
    put_le32(&longer[40], 10000); // more than the file holds
    // RIFF puts a pad byte after a chunk of odd size and does not count it, so stepping over the
    // LIST by 13 bytes instead of 14 would miss the next header. In the cut-off case, 7 bytes of
    // 16-bit mono make three whole frames, and the seventh byte is dropped.
    const LayoutCase cases[] = {
        {"canonical", wav_bytes(1, 8, 8000, data), {1, 8, 8000}, data},
        {"a LIST of odd size first",
         riff({chunk("LIST", Bytes(13, 'L')), chunk("fmt ", pcm_fmt(2, 22050, 16)),
               chunk("data", data)}),
         {2, 16, 22050},
         data},
        {"a fact chunk between",
         riff(
             {chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("fact", Bytes(4, 0)), chunk("data", data)}),
         {1, 8, 8000},
         data},
        {"fmt of 18 bytes", riff({chunk("fmt ", fmt18), chunk("data", data)}), {1, 8, 8000}, data},
        {"extensible PCM, 24-bit stereo",
         riff({chunk("fmt ", extensible_body(2, 48000, 24, 1)), chunk("data", data)}),
         {2, 24, 48000},
         data},
        {"six channels of 32 bits", wav_bytes(6, 32, 96000, data), {6, 32, 96000}, data},
        {"data longer than the file", longer, {1, 8, 8000}, data},
        {"a part of a frame at the end",
         wav_bytes(1, 16, 8000, Bytes(data.begin(), data.begin() + 7)),
         {1, 16, 8000},
         Bytes(data.begin(), data.begin() + 6)},
        {"a chunk behind the data",
         riff({chunk("fmt ", pcm_fmt(1, 8000, 8)), chunk("data", data),
               chunk("LIST", Bytes(40, 'L'))}),
         {1, 8, 8000},
         data},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(path, c.file));
        const Found found = read_all(path);
        EXPECT_EQ(found.fault, "");
        EXPECT_EQ(describe(found.format), describe(c.format));
        EXPECT_EQ(found.data, c.data);
    }
}

TEST_F(WavFile, ReaderRefusesWhatItCannotPlayAndSaysWhy) {
    const Bytes data(16, 0);
    const auto with_fmt = [&](const Bytes& fmt) {
        return riff({chunk("fmt ", fmt), chunk("data", data)});
    };
    // 0xFFFE says that the real format stands in the extension. With an extension of size 0 there
    // is no sub-format to tell PCM from float, so the file must be refused.
    Bytes extensible18 = fmt_body(0xFFFE, 1, 8000, 16);
    append_le16(extensible18, 0);
    Bytes short_fmt = pcm_fmt(1, 8000, 8);
    // Cuts off the last two bytes, which hold the bits per sample.
    short_fmt.resize(14);
    Chunk huge_fmt = chunk("fmt ", pcm_fmt(1, 8000, 8));
    // Only the size in the chunk's header grows, not its body, so the chunk claims to run past the
    // end of the file.
    huge_fmt.stated_size = 1000;
    const struct {
        const char* name;
        Bytes file;
        const char* says;
    } cases[] = {
        {"empty", {}, "is not a RIFF WAVE file"},
        {"RIFX",
         [&] {
             Bytes b = wav_bytes(1, 8, 8000, data);
             b[3] = 'X';
             return b;
         }(),
         "is not a RIFF WAVE file"},
        {"not WAVE", riff({chunk("fmt ", pcm_fmt(1, 8000, 8))}, "AVI "), "is not a RIFF WAVE file"},
        {"no chunks", riff({}), "has no fmt chunk"},
        {"data first", riff({chunk("data", data), chunk("fmt ", pcm_fmt(1, 8000, 8))}),
         "has its data before its fmt chunk"},
        {"no data", riff({chunk("fmt ", pcm_fmt(1, 8000, 8))}), "has no data chunk"},
        {"fmt of 14 bytes", with_fmt(short_fmt), "has a short fmt chunk"},
        {"fmt larger than the file", riff({huge_fmt}), "has a short fmt chunk"},
        {"float", with_fmt(fmt_body(3, 1, 8000, 32)), "is not integer PCM"},
        {"extensible float", with_fmt(extensible_body(1, 8000, 32, 3)), "is not integer PCM"},
        {"extensible without its sub-format", with_fmt(extensible18), "is not integer PCM"},
        {"no channels", with_fmt(pcm_fmt(0, 8000, 8)), "has no channels"},
        {"no rate", with_fmt(pcm_fmt(1, 0, 8)), "has a rate of 0 Hz"},
        {"12 bits", with_fmt(pcm_fmt(1, 8000, 12)), "is not of 8, 16, 24 or 32 bits"},
        {"40 bits", with_fmt(pcm_fmt(1, 8000, 40)), "is not of 8, 16, 24 or 32 bits"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(write_file(path, c.file));
        WavReader wav;
        const char* fault = wav.open(path.c_str());
        // STREQ compares the text and accepts nullptr, so a file wrongly let through fails the
        // check without a crash.
        EXPECT_STREQ(fault, c.says) << c.name;
        // A refused file must leave the reader closed and with no frames, even when the fault lies
        // after a valid fmt chunk.
        EXPECT_FALSE(wav.is_open()) << c.name;
        EXPECT_EQ(wav.frames_left(), 0u) << c.name;
    }
    WavReader wav;
    EXPECT_STREQ(wav.open(dir.path("missing.wav").c_str()), "cannot be opened");
}

// Eight bits map as (byte - 128) / 128. Wider samples are little-endian two's complement over
// 2^(bits - 1): 00 00 40 is 4194304, and over 8388608 that is 0.5.
TEST(WavSampleValue, EightBitsAreUnsignedWiderOnesSigned) {
    const struct {
        Bytes sample;
        uint16_t bits;
        double value;
    } cases[] = {
        {{0}, 8, -1.0},
        {{128}, 8, 0.0},
        {{255}, 8, 127 / 128.0},
        {{0x00, 0x80}, 16, -1.0},
        {{0xFF, 0x7F}, 16, 32767 / 32768.0},
        {{0x00, 0x01}, 16, 256 / 32768.0},
        {{0x00, 0x00, 0x40}, 24, 0.5},
        {{0xFF, 0xFF, 0xFF}, 24, -1 / 8388608.0},
        {{0x00, 0x00, 0x00, 0xC0}, 32, -0.5},
        {{0x01, 0x00, 0x00, 0x00}, 32, 1 / 2147483648.0},
    };
    // Exact comparison works because dividing by a power of two loses nothing in a double, even at
    // 32 bits.
    for (const auto& c : cases)
        EXPECT_EQ(wav_sample_value(c.sample.data(), c.bits), c.value)
            << c.bits << " bits, first byte " << int(c.sample[0]);
}

} // namespace
