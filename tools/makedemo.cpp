// Writes the demo file the README's first command plays: a few tones, a chord and a
// sweep, 16-bit mono at 22050 Hz.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/little_endian.h"

namespace {

constexpr uint32_t rate_hz = 22050;
constexpr double two_pi = 6.283185307179586;

struct part {
    double seconds;
    double from_hz, to_hz; // a sweep when they differ
    double second_hz;      // a second tone, 0 for none
};

constexpr part parts[] = {
    {1.5, 440, 440, 0},    {1.5, 1000, 1000, 2500}, {4.0, 100, 5000, 0},
    {1.5, 697, 697, 1209}, {1.5, 3000, 3000, 0},
};

void put_tag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

std::vector<int16_t> synthesise() {
    std::vector<int16_t> samples;
    for (const part& p : parts) {
        const auto n = static_cast<uint32_t>(p.seconds * rate_hz);
        double phase = 0, phase2 = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const double hz = p.from_hz + (p.to_hz - p.from_hz) * i / n;
            phase += two_pi * hz / rate_hz;
            phase2 += two_pi * p.second_hz / rate_hz;
            const double fade = std::fmin(1.0, std::fmin(i, n - i) / 400.0);
            const double v =
                p.second_hz > 0 ? 0.5 * (std::sin(phase) + std::sin(phase2)) : std::sin(phase);
            samples.push_back(static_cast<int16_t>(v * fade * 20000));
        }
    }
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemo OUT.wav\n");
        return 2;
    }
    const std::vector<int16_t> samples = synthesise();
    const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    put_tag(out, "RIFF");
    append_le32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    append_le32(out, 16);
    append_le16(out, 1); // PCM
    append_le16(out, 1); // mono
    append_le32(out, rate_hz);
    append_le32(out, rate_hz * 2); // bytes per second
    append_le16(out, 2);           // bytes per frame
    append_le16(out, 16);          // bits
    put_tag(out, "data");
    append_le32(out, data_bytes);
    for (int16_t s : samples) append_le16(out, static_cast<uint16_t>(s));

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
