#include "host/headless/file_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/audio/card_samples.h"
#include "host/audio/wav_file.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/open_file.h"

namespace {

constexpr uint32_t default_out_rate_hz = 22050; // until the first block says otherwise

// The input: the file's frames mixed to mono, then silence, resampled to the card's rate.
constexpr size_t input_bytes_a_take = 65536;
WavReader in;
std::string in_path;
uint32_t in_rate_hz = 0;
std::vector<uint8_t> in_frames;
Resampler to_card;

WavWriter out;
std::string out_path;
bool out_rate_known = false;
bool out_rate_change_told = false;

double mixed(const uint8_t* frame, const WavFormat& f) {
    const uint32_t sample_bytes = f.bits / 8u;
    double sum = 0;
    for (uint32_t c = 0; c < f.channels; ++c)
        sum += wav_sample_value(frame + c * sample_bytes, f.bits);
    return sum / f.channels;
}

void end_input() {
    if (in.error())
        std::fprintf(stderr,
                     "fftscope: FFTSCOPE_AUDIO_IN=%s cannot be read (%s); the input is "
                     "silent from here\n",
                     printable(in_path.c_str()).c_str(), std::strerror(in.error()));
    in.close();
}

size_t take_input(double* dst, size_t max) {
    const uint32_t frame_bytes = in.format().frame_bytes();
    const size_t want = std::min(max, in_frames.size() / frame_bytes);
    const uint32_t frames = in.is_open() ? in.read(in_frames.data(), uint32_t(want)) : 0;
    if (frames == 0) {
        if (in.is_open()) end_input();
        std::fill_n(dst, max, 0.0);
        return max;
    }
    for (uint32_t i = 0; i < frames; ++i) dst[i] = mixed(&in_frames[i * frame_bytes], in.format());
    return frames;
}

void refuse_input(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "fftscope: FFTSCOPE_AUDIO_IN=%s %s; the input is silent\n",
                 printable(path.c_str()).c_str(), why.c_str());
}

// Only a regular file: a FIFO or a device would hold the start in open or in the reads.
void open_input(const std::string& path) {
    std::string why;
    std::FILE* file = open_regular_file(path.c_str(), why);
    if (!file) return refuse_input(path, "cannot be opened (" + why + ")");
    if (const char* fault = in.open(file)) return refuse_input(path, fault);
    in_path = path;
    in_rate_hz = in.format().rate_hz;
    const uint32_t frame_bytes = in.format().frame_bytes();
    in_frames.resize(std::max<size_t>(1, input_bytes_a_take / frame_bytes) * frame_bytes);
}

// The run goes on to the end it was asked for, then ends with status 1.
void lose_output(const char* what) {
    std::fprintf(stderr, "fftscope: FFTSCOPE_AUDIO_OUT=%s %s (%s); output is lost\n",
                 printable(out_path.c_str()).c_str(), what, out.why().c_str());
    machine_note_failure();
    out.discard();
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
    to_card.stop();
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
    if (!in_path.empty() && !to_card.runs(in_rate_hz, rate_hz))
        to_card.start(in_rate_hz, rate_hz, Resampler::Use::analysis);
}

// The card fills in silence where this gives less.
uint32_t capture(uint8_t* dst, uint32_t max) {
    if (in_path.empty()) return 0;
    return pull_card_samples(to_card, dst, max, take_input);
}

// The writer rewrites the header after every block: the file is a valid WAV at every moment,
// and takes its name when the run ends.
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
    nullptr,       nullptr,
};
