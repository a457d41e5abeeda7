// The importer on libsndfile: the rates it converts to, files of the kinds sox cannot write
// (made here through libsndfile), its rounding and clipping, the channels it keeps, and its
// refusals in the program's words.
#include "host/audio/sndfile_import.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/audio/wav_file.h"
#include "platform/little_endian.h"
#include "platform/sound_import.h"
#include "support/run_program.h"
#include "support/wav_files.h"

namespace {

struct Image {
    bool made = false;
    std::vector<uint8_t> wav;
    std::string source, why;
    uint16_t channels() const { return le16(&wav[22]); }
    uint32_t rate_hz() const { return le32(&wav[24]); }
    size_t frames() const { return (wav.size() - wav_header_bytes) / (2 * channels()); }
    int16_t sample(size_t k) const {
        return static_cast<int16_t>(le16(&wav[wav_header_bytes + 2 * k]));
    }
    // Over the middle half, away from a coder's start and end.
    double middle_rms() const {
        const size_t n = 2 * frames(), first = n / 4, last = n - n / 4;
        double sum = 0;
        for (size_t k = first; k < last; ++k) sum += double(sample(k)) * sample(k);
        return std::sqrt(sum / double(last - first));
    }
};

Image import(const std::string& path) {
    Image image;
    image.made = sndfile_importer.convert(path.c_str(), image.wav, image.source, image.why);
    return image;
}

// Writes interleaved frames through libsndfile; false when it cannot.
bool write_sound(const std::string& path, int format, int channels, int rate_hz,
                 const std::vector<float>& samples) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate_hz;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool written = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && written;
}

// A second of a 1 kHz tone at half scale, the same in both channels of a 48 kHz file.
std::vector<float> stereo_tone() {
    std::vector<float> s;
    for (int i = 0; i < 48000; ++i) s.insert(s.end(), 2, 0.5f * std::sin(2 * M_PI * i / 48.0f));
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
        const Image image = import(dir.path(c.name));
        ASSERT_TRUE(image.made) << image.why;
        EXPECT_EQ(image.source, c.word);
        EXPECT_EQ(image.channels(), 2);
        EXPECT_EQ(image.rate_hz(), 48000u);
        EXPECT_NEAR(image.frames(), 48000, 48000 / 50); // a coder's padding or trim
        EXPECT_NEAR(image.middle_rms(), 16384 / std::sqrt(2.0), 1000);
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
    const Image image = import(path);
    ASSERT_TRUE(image.made) << image.why;
    ASSERT_EQ(image.frames(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(image.sample(k), cases[k].out) << "sample " << cases[k].in;
}

TEST(SndfileImport, OfMoreChannelsTheFirstTwoAreKept) {
    const scratch_dir dir;
    std::vector<float> samples;
    for (int frame = 0; frame < 1000; ++frame)
        for (int channel = 0; channel < 4; ++channel)
            samples.push_back(static_cast<float>((channel + 1) * 1000 + frame) / 32768);
    const std::string path = dir.path("quad.wav");
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 22050, samples));
    const Image image = import(path);
    ASSERT_TRUE(image.made) << image.why;
    ASSERT_EQ(image.channels(), 2);
    ASSERT_EQ(image.frames(), 1000u);
    for (int frame = 0; frame < 1000; ++frame) {
        ASSERT_EQ(image.sample(2 * frame), 1000 + frame);
        ASSERT_EQ(image.sample(2 * frame + 1), 2000 + frame);
    }
}

TEST(SndfileImport, RefusalsSayWhyInTheProgramsWords) {
    const scratch_dir dir;
    const std::string flac = dir.path("tone.flac");
    std::vector<float> long_tone;
    for (int k = 0; k < 10; ++k) {
        const std::vector<float> second = stereo_tone();
        long_tone.insert(long_tone.end(), second.begin(), second.end());
    }
    ASSERT_TRUE(write_sound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000, long_tone));
    std::vector<uint8_t> bytes = read_file(flac);
    ASSERT_GT(bytes.size(), 4000u);
    for (size_t k = bytes.size() / 2; k < bytes.size() / 2 + 200; ++k) bytes[k] ^= 0x5A;
    ASSERT_TRUE(write_file(dir.path("bad.flac"), bytes));
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(write_file(dir.path("cut.flac"), bytes));
    const struct {
        std::string file, why;
    } cases[] = {
        {dir.write("junk.txt", "no sound here"), "not a sound file it can read"},
        {dir.write("bad.wav", "RIFF....WAVEjunk"), "error in WAV file: no 'data' chunk marker"},
        {dir.path("bad.flac"), "damaged after "},
        {dir.path("cut.flac"), "damaged after "},
    };
    for (const auto& c : cases) {
        const Image image = import(c.file);
        EXPECT_FALSE(image.made) << c.file;
        EXPECT_EQ(image.why.substr(0, c.why.size()), c.why) << image.why;
        EXPECT_TRUE(image.wav.empty()) << c.file;
    }
}

} // namespace
