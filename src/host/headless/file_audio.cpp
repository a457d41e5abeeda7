#include "host/headless/file_audio.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/audio/wav_file.h"
#include "platform/machine_config.h"

namespace {

constexpr uint32_t default_out_rate_hz = 22050; // until the first block says otherwise

// The input: frames of the WAV, mixed to mono in -1..1 and resampled to the card's rate
// by linear interpolation between frames a and b, pos of the way from a to b.
struct Interpolation {
    double a = 0, b = 0, pos = 0, step = 1;
};
WavReader in;
std::string in_path;
std::vector<uint8_t> in_frame;
Interpolation lerp;

WavWriter out;
std::string out_path;
bool out_rate_known = false;
bool out_rate_change_told = false;

double read_frame() {
    if (!in.is_open() || in.read(in_frame.data(), 1) != 1) {
        if (in.error())
            std::fprintf(stderr,
                         "fftscope: FFTSCOPE_AUDIO_IN=%s cannot be read (%s); the input is "
                         "silent from here\n",
                         in_path.c_str(), std::strerror(in.error()));
        in.close();
        return 0;
    }
    const WavFormat& f = in.format();
    const uint32_t sample_bytes = f.bits / 8u;
    double sum = 0;
    for (uint32_t c = 0; c < f.channels; ++c)
        sum += wav_sample_value(&in_frame[c * sample_bytes], f.bits);
    return sum / f.channels;
}

uint8_t to_card(double x) {
    const long v = std::lround(x * 128) + 128;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint8_t next_sample() {
    while (lerp.pos >= 1) {
        lerp.a = lerp.b;
        lerp.b = read_frame();
        lerp.pos -= 1;
    }
    const double x = lerp.a + (lerp.b - lerp.a) * lerp.pos;
    lerp.pos += lerp.step;
    return to_card(x);
}

void open_input(const std::string& path) {
    lerp = Interpolation{};
    if (const char* fault = in.open(path.c_str())) {
        std::fprintf(stderr, "fftscope: FFTSCOPE_AUDIO_IN=%s %s; the input is silent\n",
                     path.c_str(), fault);
        return;
    }
    in_path = path;
    in_frame.resize(in.format().frame_bytes());
    lerp.a = read_frame();
    lerp.b = read_frame();
}

void lose_output(const char* what) {
    std::fprintf(stderr, "fftscope: FFTSCOPE_AUDIO_OUT=%s %s (%s); output is lost\n",
                 out_path.c_str(), what, std::strerror(errno));
    out.close();
}

void open_output(const std::string& path) {
    out_path = path;
    out_rate_known = out_rate_change_told = false;
    if (!out.open(path.c_str(), WavFormat{1, 8, default_out_rate_hz}))
        lose_output("cannot be written");
}

void close_file() {
    in.close();
    in_path.clear();
    lerp = Interpolation{};
    if (out.is_open() && !out.close()) lose_output("cannot be closed");
}

bool open_file(const machine_config& config) {
    close_file();
    if (!config.audio_in.empty()) open_input(config.audio_in);
    if (!config.audio_out.empty()) open_output(config.audio_out);
    return true;
}

bool not_live() {
    return false;
}

void start_capture(uint32_t rate_hz, uint32_t) {
    if (in.is_open()) lerp.step = double(in.format().rate_hz) / rate_hz;
}

uint32_t capture(uint8_t* dst, uint32_t max) {
    if (in_path.empty()) return 0; // the card fills in silence
    for (uint32_t i = 0; i < max; ++i) dst[i] = next_sample();
    return max;
}

// The writer rewrites the header after every block: the file is a valid WAV at every moment.
void play(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    if (!out.is_open()) return;
    if (!out_rate_known && !out.set_rate(rate_hz)) return lose_output("cannot be written");
    out_rate_known = true;
    if (rate_hz != out.format().rate_hz && !out_rate_change_told) {
        std::fprintf(stderr,
                     "fftscope: the card's rate changed to %u Hz; FFTSCOPE_AUDIO_OUT keeps %u Hz\n",
                     unsigned(rate_hz), unsigned(out.format().rate_hz));
        out_rate_change_told = true;
    }
    if (!out.write(src, n)) lose_output("cannot be written");
}

uint64_t nothing_queued() {
    return 0;
}

} // namespace

const AudioDevice file_audio = {
    "file",        "input from FFTSCOPE_AUDIO_IN, output to FFTSCOPE_AUDIO_OUT, paced on the clock",
    open_file,     close_file,
    not_live,      not_live,
    start_capture, capture,
    play,          nothing_queued,
    nullptr,
};
