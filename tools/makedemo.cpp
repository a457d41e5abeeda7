// Writes the demo file the README's first command plays: a few tones, a chord and a
// sweep, 16-bit mono at 22050 Hz.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/audio/wav_file.h"
#include "platform/little_endian.h"

namespace {

// Used for both the synthesis and the header; if the two differed, every pitch and length would
// shift.
constexpr uint32_t rate_hz = 22050;
constexpr double two_pi = 6.283185307179586;

struct part {
    double seconds;
    double from_hz, to_hz; // a sweep when they differ
    double second_hz;      // a second tone, 0 for none
};

// Ten seconds in all, so 220500 samples.
constexpr part parts[] = {
    {1.5, 440, 440, 0},    {1.5, 1000, 1000, 2500}, {4.0, 100, 5000, 0},
    {1.5, 697, 697, 1209}, {1.5, 3000, 3000, 0},
};

std::vector<int16_t> synthesise() {
    std::vector<int16_t> samples;
    for (const part& p : parts) {
        const auto n = static_cast<uint32_t>(p.seconds * rate_hz);
        double phase = 0, phase2 = 0;
        for (uint32_t i = 0; i < n; ++i) {
            // Linear in time: halfway through the 100 to 5000 Hz sweep it is 2550 Hz. Adding up
            // the phase keeps the wave continuous while the frequency moves.
            const double hz = p.from_hz + (p.to_hz - p.from_hz) * i / n;
            phase += two_pi * hz / rate_hz;
            phase2 += two_pi * p.second_hz / rate_hz;
            // Ramps over 400 samples, about 18 ms, at both ends, so parts join without a click
            // although the phase restarts at 0.
            const double fade = std::fmin(1.0, std::fmin(i, n - i) / 400.0);
            // Two tones are halved to stay within -1 to 1, which keeps the peak at 20000, inside
            // int16_t.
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
    std::vector<uint8_t> data;
    for (int16_t s : synthesise()) append_le16(data, static_cast<uint16_t>(s));
    WavWriter wav;
    // close() comes last because only then does the file appear at its path.
    if (!wav.open(argv[1], WavFormat{1, 16, rate_hz}) || !wav.write(data.data(), data.size()) ||
        !wav.close()) {
        std::fprintf(stderr, "makedemo: cannot write %s: %s\n", argv[1], wav.why().c_str());
        return 1;
    }
    return 0;
}
