#include "host/headless/file_audio.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/machine_config.h"

namespace {

constexpr uint32_t default_out_rate_hz = 22050; // until the first block says otherwise
constexpr uint32_t wav_header_bytes = 44;

// The input: frames of the WAV, mixed to mono in -1..1 and resampled to the card's rate
// by linear interpolation between frames a and b, pos of the way from a to b.
struct Input {
    FILE* file = nullptr;
    uint32_t rate_hz = 0;
    uint32_t channels = 0;
    uint32_t sample_bytes = 0;
    uint32_t frames_left = 0;
    double a = 0, b = 0, pos = 0, step = 1;
};
Input in;

FILE* out = nullptr;
uint32_t out_rate_hz = 0;
uint32_t out_bytes = 0;
bool out_rate_known = false;
bool out_rate_change_told = false;

double decode(const uint8_t* p, uint32_t bytes) {
    if (bytes == 1) return (p[0] - 128) / 128.0;
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * (4 - bytes + i));
    return int32_t(v) / 2147483648.0; // the sample's sign bit moved to bit 31
}

double read_frame() {
    if (in.frames_left == 0) return 0;
    double sum = 0;
    for (uint32_t c = 0; c < in.channels; ++c) {
        uint8_t sample[4];
        if (std::fread(sample, 1, in.sample_bytes, in.file) != in.sample_bytes) {
            in.frames_left = 0;
            return 0;
        }
        sum += decode(sample, in.sample_bytes);
    }
    --in.frames_left;
    return sum / in.channels;
}

uint8_t to_card(double x) {
    const long v = std::lround(x * 128) + 128;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint8_t next_sample() {
    while (in.pos >= 1) {
        in.a = in.b;
        in.b = read_frame();
        in.pos -= 1;
    }
    const double x = in.a + (in.b - in.a) * in.pos;
    in.pos += in.step;
    return to_card(x);
}

long file_size(FILE* f) {
    const long here = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return size;
}

// Reads the chunks up to the first byte of "data"; nullptr, or what is wrong.
const char* read_wav_header(FILE* f) {
    uint8_t head[12];
    if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) ||
        std::memcmp(head + 8, "WAVE", 4))
        return "is not a RIFF WAVE file";
    uint32_t tag = 0, bits = 0;
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) return tag ? "has no data chunk" : "has no fmt chunk";
        const uint32_t size = le32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4)) {
            uint8_t fmt[40] = {};
            const uint32_t take = size < sizeof fmt ? size : sizeof fmt;
            if (size < 16 || std::fread(fmt, 1, take, f) != take) return "has a short fmt chunk";
            tag = le16(fmt);
            if (tag == 0xFFFE && size >= 26) tag = le16(fmt + 24); // the sub-format's tag
            in.channels = le16(fmt + 2);
            in.rate_hz = le32(fmt + 4);
            bits = le16(fmt + 14);
            std::fseek(f, long(size - take + (size & 1)), SEEK_CUR);
        } else if (!std::memcmp(chunk, "data", 4)) {
            if (!tag) return "has its data before its fmt chunk";
            if (tag != 1 || in.channels == 0 || in.rate_hz == 0 || bits % 8 || bits < 8 ||
                bits > 32)
                return "is not integer PCM of 8 to 32 bits";
            in.sample_bytes = bits / 8;
            const long left = file_size(f) - std::ftell(f);
            const uint32_t bytes = left < long(size) ? uint32_t(left) : size;
            in.frames_left = bytes / (in.channels * in.sample_bytes);
            return nullptr;
        } else {
            std::fseek(f, long(size + (size & 1)), SEEK_CUR);
        }
    }
}

void open_input(const char* path) {
    in = Input{};
    in.file = std::fopen(path, "rb");
    const char* fault = in.file ? read_wav_header(in.file) : "cannot be opened";
    if (fault) {
        std::fprintf(stderr, "fftscope: FFTSCOPE_AUDIO_IN=%s %s; the input is silent\n", path,
                     fault);
        if (in.file) std::fclose(in.file);
        in = Input{};
        return;
    }
    in.a = read_frame();
    in.b = read_frame();
}

void write_out_header() {
    uint8_t h[wav_header_bytes];
    std::memcpy(h, "RIFF", 4);
    put_le32(h + 4, 36 + out_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1); // PCM
    put_le16(h + 22, 1); // mono
    put_le32(h + 24, out_rate_hz);
    put_le32(h + 28, out_rate_hz); // bytes per second
    put_le16(h + 32, 1);           // bytes per frame
    put_le16(h + 34, 8);
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, out_bytes);
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, out);
    std::fseek(out, 0, SEEK_END);
    std::fflush(out);
}

void open_output(const char* path) {
    out = std::fopen(path, "wb");
    out_rate_hz = default_out_rate_hz;
    out_bytes = 0;
    out_rate_known = out_rate_change_told = false;
    if (!out) {
        std::fprintf(stderr, "fftscope: FFTSCOPE_AUDIO_OUT=%s cannot be written; output is lost\n",
                     path);
        return;
    }
    write_out_header();
}

void close_file() {
    if (in.file) std::fclose(in.file);
    in = Input{};
    if (out) std::fclose(out);
    out = nullptr;
}

bool open_file(const machine_config& config) {
    close_file();
    if (!config.audio_in.empty()) open_input(config.audio_in.c_str());
    if (!config.audio_out.empty()) open_output(config.audio_out.c_str());
    return true;
}

bool not_live() {
    return false;
}

void start_capture(uint32_t rate_hz, uint32_t) {
    if (in.file) in.step = double(in.rate_hz) / rate_hz;
}

uint32_t capture(uint8_t* dst, uint32_t max) {
    if (!in.file) return 0; // the card fills in silence
    for (uint32_t i = 0; i < max; ++i) dst[i] = next_sample();
    return max;
}

// The header is rewritten after every block, so the file is a valid WAV at every moment.
void play(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    if (!out) return;
    if (!out_rate_known) out_rate_hz = rate_hz;
    out_rate_known = true;
    if (rate_hz != out_rate_hz && !out_rate_change_told) {
        std::fprintf(stderr,
                     "fftscope: the card's rate changed to %u Hz; FFTSCOPE_AUDIO_OUT keeps %u Hz\n",
                     unsigned(rate_hz), unsigned(out_rate_hz));
        out_rate_change_told = true;
    }
    std::fwrite(src, 1, n, out);
    out_bytes += n;
    write_out_header();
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
