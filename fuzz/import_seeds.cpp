// Writes the importer's seed corpus through libsndfile: a short tone in each kind of file
// the importer is there for, at rates below and above what the program holds.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The format joins a libsndfile container and a sample encoding in one int. The library must be
// able to write that pair with the given channels and rate, or sf_open fails and the run ends with
// 1. Opus, for one, takes 48000 Hz but not 44100.
struct Seed {
    const char* name;
    int format;
    int channels;
    int rate_hz;
};

constexpr Seed seeds[] = {
    {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050},
    {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 2, 48000},
    {"quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 8000},
    {"high.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000},
    {"tone.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 1, 11025},
    {"tone.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 1, 16000},
    {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 22050},
    {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100},
    {"high.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 192000},
    {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100},
    {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000},
    {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100},
};

// A twentieth of a second of 1 kHz at half scale in every channel.
std::vector<float> tone(const Seed& seed) {
    std::vector<float> samples;
    // One value a frame, repeated for each channel, gives the interleaved order that
    // sf_writef_float reads: 8000 Hz with 4 channels makes 400 frames and 1600 floats.
    for (int i = 0; i < seed.rate_hz / 20; ++i)
        samples.insert(samples.end(), seed.channels,
                       0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * i / seed.rate_hz)));
    return samples;
}

bool write_seed(const std::string& path, const Seed& seed) {
    SF_INFO info{};
    info.format = seed.format;
    info.channels = seed.channels;
    info.samplerate = seed.rate_hz;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        // A failed open leaves no handle, so the null one asks for the error of the open itself.
        std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const std::vector<float> samples = tone(seed);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / seed.channels;
    const bool written = sf_writef_float(f, samples.data(), frames) == frames;
    if (!written) std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(f));
    // The close stands first in the expression so that a failed write still releases the handle;
    // an error while the file is completed counts as a failure too.
    return sf_close(f) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const Seed& seed : seeds)
        if (!write_seed(std::string(argv[1]) + "/" + seed.name, seed)) return 1;
    return 0;
}
