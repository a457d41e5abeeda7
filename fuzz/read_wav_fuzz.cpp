// Any bytes at all as the WAV file: load them, then move through and read what loaded.
// Built a second time with FFTSCOPE_WRITE_SEEDS, it writes the seed corpus instead; built
// with FFTSCOPE_FUZZ_IMPORT, the machine has its decoders on libsndfile and FFmpeg, so that
// the bytes the loader refuses go through their decoders, the resampler and the machine's
// seeks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/card_io.h"
#include "audio/read_wav.h"
#include "audio/sb_lib.h"
#include "audio/transport.h"
#include "platform/arena.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/sound_import.h"
#include "pointer/msm.h"
#include "state/state.h"

#ifdef FFTSCOPE_FUZZ_IMPORT
#include "host/audio/ffmpeg_import.h"
#include "host/audio/sndfile_import.h"
#endif

#ifdef FFTSCOPE_WRITE_SEEDS

#include "platform/little_endian.h"
#include "support/wav_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes tone(size_t bytes) {
    Bytes b(bytes);
    for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(128 + (i * 37 % 97) - 48);
    return b;
}

std::vector<std::pair<std::string, Bytes>> seeds() {
    Bytes fmt18 = pcm_fmt(1, 8000, 8);
    append_le16(fmt18, 0);
    Bytes truncated = riff({chunk("fmt ", pcm_fmt(1, 11025, 8)), chunk("data", tone(4000))});
    truncated.resize(2000);
    return {
        {"mono8.wav", riff({chunk("fmt ", pcm_fmt(1, 11025, 8)), chunk("data", tone(3000))})},
        {"stereo16.wav", riff({chunk("fmt ", pcm_fmt(2, 22050, 16)), chunk("data", tone(4800))})},
        {"list_first.wav", riff({chunk("LIST", Bytes(13, 'L')), chunk("fmt ", pcm_fmt(1, 8000, 8)),
                                 chunk("data", tone(999))})},
        {"fmt18.wav", riff({chunk("fmt ", fmt18), chunk("data", tone(1200))})},
        {"extensible.wav",
         riff({chunk("fmt ", extensible_body(2, 22050, 16, 1)), chunk("data", tone(2400))})},
        {"trailing.wav", riff({chunk("fmt ", pcm_fmt(1, 8000, 16)), chunk("data", tone(1200)),
                               chunk("LIST", Bytes(40, 0x7F))})},
        {"truncated.wav", truncated},
        {"float.wav", riff({chunk("fmt ", fmt_body(3, 1, 8000, 32)), chunk("data", tone(400))})},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : seeds()) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}

#else

namespace {

char input_path[] = "/tmp/read_wav_fuzz.XXXXXX";

bool write_input(const uint8_t* bytes, size_t size) {
    std::FILE* f = std::fopen(input_path, "wb");
    if (!f) return false;
    const bool written = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// Each input loads as if it were the first.
void reset_for_input() {
    fftscope::reset_program();
    sound_release();
}

// What a user can do to a loaded file, one thing per input (drawing the strip is slow
// under the fuzzer): chosen by the input's last byte, which the mutations reach easily.
void play_blocks() {
    fftscope::play = 1;
    for (int block = 0; block < 2 && fftscope::play; ++block) fftscope::read_sample();
}

void step_about() {
    fftscope::ff();
    fftscope::ff();
    fftscope::rwd();
}

void point_at(int16_t x) {
    fftscope::msm_xpos = x;
    fftscope::move_curs();
}

void play_range() {
    using namespace fftscope;
    rangedef = 1;
    strtoff = numdata / 3;
    endoff = numdata / 2;
    offset = strtoff;
    fft = 0;
    play_blocks();
}

void move_through(uint8_t choice) {
    switch (choice % 6) {
    case 0: play_blocks(); break;
    case 1: step_about(); break;
    case 2: point_at(0); break;
    case 3: point_at(fftscope::vpend - 1); break;
    case 4: point_at(639); break;
    default: play_range(); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machine_start_bare();
    arena_reset();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    fftscope::sbmalloc();
    std::FILE* made = fdopen(mkstemp(input_path), "wb");
    if (!made) std::abort();
    std::fclose(made);
    std::atexit([] { std::remove(input_path); });
    std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", input_path);
#ifdef FFTSCOPE_FUZZ_IMPORT
    static const SoundDecoder* const decoders[] = {&sndfile_decoder, &ffmpeg_decoder, nullptr};
    sound_import_install(decoders);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (!write_input(bytes, size)) std::abort();
    reset_for_input();
    fftscope::read_wav();
    if (fftscope::wave) move_through(bytes[size - 1]);
    return 0;
}

#endif
