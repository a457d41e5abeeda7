// The decoder on libsndfile: the rates it converts to, files of the kinds sox cannot write
// (made here through libsndfile), its rounding and clipping, the channels it keeps, its
// refusals in the program's words, and seeks that find their frame in every kind.
#include "host/audio/sndfile_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/audio/import_stream.h"
#include "platform/sound_import.h"
#include "support/run_program.h"
#include "support/sound_files.h"
#include "support/wav_files.h"

namespace {

struct Decoded : decoded_sound {
    size_t frames() const { return samples.size() / channels; }
    // Over the middle half, away from a coder's start and end.
    double middle_rms() const {
        const size_t n = samples.size(), first = n / 4, last = n - n / 4;
        double sum = 0;
        for (size_t k = first; k < last; ++k) sum += double(samples[k]) * samples[k];
        return std::sqrt(sum / double(last - first));
    }
};

Decoded decode(const std::string& path) {
    return {decode_sound(path)};
}

// A format of the decoder's own, beside what it decodes.
SoundFormat format_of(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    SoundFormat format;
    std::string why;
    if (void* stream = sndfile_decoder.open(fd, path.c_str(), format, why))
        sndfile_decoder.close(stream);
    ::close(fd);
    return format;
}

// Seconds of a 1 kHz tone at half scale, the same in both channels of a 48 kHz file.
std::vector<float> stereo_tone(int seconds = 1) {
    std::vector<float> s;
    for (int i = 0; i < 48000 * seconds; ++i)
        s.insert(s.end(), 2, 0.5f * std::sin(2 * M_PI * i / 48.0f));
    return s;
}

TEST(SndfileImport, ARateAboveWhatTheProgramHoldsIsHalvedUntilItFits) {
    const struct {
        uint32_t from, to;
    } cases[] = {{8000, 8000},    {65535, 65535},  {65536, 32768},  {88200, 44100}, {96000, 48000},
                 {176400, 44100}, {192000, 48000}, {352800, 44100}, {384000, 48000}};
    for (const auto& c : cases)
        EXPECT_EQ(imported_rate_hz(c.from), c.to)
            << "imported_rate_hz(" << c.from << "): expected " << c.to;
}

TEST(SndfileImport, KindsThatSoxCannotWriteLoadWithTheirWord) {
    const scratch_dir dir;
    const struct {
        const char* name;
        int format;
        const char* word;
    } cases[] = {
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MP3"},
        {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "Opus"},
        {"tone.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "24bit"},
        {"wavex.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "float"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_sound(dir.path(c.name), c.format, 2, 48000, stereo_tone()));
        const Decoded d = decode(dir.path(c.name));
        ASSERT_TRUE(d.made) << d.why;
        EXPECT_EQ(format_of(dir.path(c.name)).source, c.word);
        EXPECT_EQ(d.channels, 2);
        EXPECT_EQ(d.rate_hz, 48000u);
        EXPECT_NEAR(d.frames(), 48000, 48000 / 50); // a coder's padding or trim
        EXPECT_NEAR(d.middle_rms(), 16384 / std::sqrt(2.0), 1000);
    }
}

TEST(SndfileImport, SamplesAreRoundedHalfAwayFromZeroAndClipped) {
    const scratch_dir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {0, 0},        {0.5f, 16384},   {-0.5f, -16384},   {1, 32767},          {-1, -32768},
        {1.5f, 32767}, {-1.5f, -32768}, {1.5f / 32768, 2}, {-1.5f / 32768, -2}, {0.4f / 32768, 0},
        {nan, -32768}};
    std::vector<float> samples;
    for (const auto& c : cases) samples.push_back(c.in);
    const std::string path = dir.path("values.wav");
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, samples));
    const Decoded d = decode(path);
    ASSERT_TRUE(d.made) << d.why;
    ASSERT_EQ(d.frames(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(d.samples[k], cases[k].out) << "sample " << cases[k].in;
}

TEST(SndfileImport, OfMoreChannelsTheFirstTwoAreKept) {
    const scratch_dir dir;
    std::vector<float> samples;
    for (int frame = 0; frame < 1000; ++frame)
        for (int channel = 0; channel < 4; ++channel)
            samples.push_back(static_cast<float>((channel + 1) * 1000 + frame) / 32768);
    const std::string path = dir.path("quad.wav");
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 22050, samples));
    const Decoded d = decode(path);
    ASSERT_TRUE(d.made) << d.why;
    EXPECT_EQ(format_of(path).source_channels, 4);
    ASSERT_EQ(d.channels, 2);
    ASSERT_EQ(d.frames(), 1000u);
    for (int frame = 0; frame < 1000; ++frame) {
        ASSERT_EQ(d.samples[2 * frame], 1000 + frame);
        ASSERT_EQ(d.samples[2 * frame + 1], 2000 + frame);
    }
}

// A file libsndfile does not know is no refusal of its own (the next decoder may know it);
// an MPEG stream whose frames its decoder cannot start on is taken for one of those.
TEST(SndfileImport, RefusalsSayWhyInTheProgramsWords) {
    const scratch_dir dir;
    const std::string flac = dir.path("tone.flac"), mp3 = dir.path("tone.mp3");
    ASSERT_TRUE(write_sound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000, stereo_tone(10)));
    ASSERT_TRUE(
        write_sound(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 48000, stereo_tone()));
    std::vector<uint8_t> bytes = read_file(flac);
    ASSERT_GT(bytes.size(), 4000u);
    for (size_t k = bytes.size() / 2; k < bytes.size() / 2 + 200; ++k) bytes[k] ^= 0x5A;
    ASSERT_TRUE(write_file(dir.path("bad.flac"), bytes));
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(write_file(dir.path("cut.flac"), bytes));
    bytes = read_file(mp3);
    bytes.resize(600);
    ASSERT_TRUE(write_file(dir.path("cut.mp3"), bytes));
    const struct {
        std::string file, why;
    } cases[] = {
        {dir.write("junk.txt", "no sound here"), ""},
        {dir.write("bad.wav", "RIFF....WAVEjunk"), "error in WAV file: no 'data' chunk marker"},
        {dir.path("bad.flac"), "damaged after "},
        {dir.path("cut.flac"), "damaged after "},
        {dir.path("cut.mp3"), ""},
    };
    for (const auto& c : cases) {
        const Decoded d = decode(c.file);
        EXPECT_FALSE(d.made) << c.file;
        EXPECT_EQ(d.why.substr(0, std::max<size_t>(c.why.size(), 1)), c.why) << c.file;
    }
}

// Through the machine: each kind read through once, then read at places all over, gives
// the frames the reading gave, exactly where the decoder seeks exactly and within a
// rounding where it decodes on from a page (Vorbis, whose seeks near the end land late),
// a frame (MP3) or a resampler's restart (96 kHz).
TEST(SndfileImport, SeeksInEveryKindFindTheFramesAReadingFromTheStartGives) {
    const scratch_dir dir;
    std::vector<float> noise;
    uint32_t state = 1;
    for (int i = 0; i < 2 * 96000 * 8; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(static_cast<float>(static_cast<int32_t>(state) / 4294967296.0));
    }
    const struct {
        const char* name;
        int format;
        int rate_hz;
        int tolerance;
    } cases[] = {
        {"noise.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 0},
        {"noise.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 4},
        {"noise.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 4},
        {"high.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 4},
    };
    const SoundDecoder* const decoders[] = {&sndfile_decoder, nullptr};
    sound_import_install(decoders);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        const size_t frames = 8 * c.rate_hz;
        ASSERT_TRUE(write_sound(path, c.format, 2, c.rate_hz,
                                std::vector<float>(noise.begin(), noise.begin() + 2 * frames)));
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::string why;
        ASSERT_TRUE(sound_open(fd, path.c_str(), why)) << why;
        ::close(fd);
        sound_keep();
        std::vector<int16_t> whole;
        std::vector<int16_t> block(8192 * 2);
        for (long got; (got = sound_read(whole.size() / 2, block.data(), 8192, why)) > 0;)
            whole.insert(whole.end(), block.begin(), block.begin() + 2 * got);
        const uint64_t total = whole.size() / 2;
        ASSERT_GT(total, 300000u) << why;
        for (const uint64_t at : {total - 1000, uint64_t{100}, uint64_t{200000}, total - 5000,
                                  uint64_t{0}, uint64_t{131072}, total / 2 + 7}) {
            const long got = sound_read(at, block.data(), 1000, why);
            ASSERT_EQ(got, 1000) << at << ": " << why;
            int worst = 0;
            for (size_t k = 0; k < 2000; ++k)
                worst = std::max(worst, std::abs(block[k] - whole[2 * at + k]));
            EXPECT_LE(worst, c.tolerance) << "a read at frame " << at << " of " << total;
        }
        sound_release();
    }
    sound_import_install(nullptr);
}

} // namespace
