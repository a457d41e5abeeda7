// Files the machine's decoders read. A 10-minute 96 kHz 24-bit stereo WAV, which the loader
// hands to them: one reading through (decoding, 96 to 48 kHz, 16 bits), and the whole load
// with the strip's peaks. A 3-hour 48 kHz 24-bit stereo FLAC through `--batch --csv
// /dev/null` beside sox decoding it alone, each process's peak resident memory reported.
// The files are made once in the temporary directory and read from the page cache after
// the first pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/read_wav.h"
#include "host/audio/ffmpeg_import.h"
#include "host/audio/sndfile_import.h"
#include "long_runs.h"
#include "platform/arena.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/sound_import.h"
#include "state/state.h"
#include "ten_minutes.h"

namespace {

const SoundDecoder* const decoders[] = {&sndfile_decoder, &ffmpeg_decoder, nullptr};

std::string ten_minutes_96k() {
    return ten_minutes_of_tones("fftscope-bench-10min-96k.wav", "-r 96000 -b 24 -c 2");
}

void decode_10min_96k(benchmark::State& state) {
    const std::string file = ten_minutes_96k();
    if (!std::filesystem::exists(file)) return state.SkipWithError("sox could not make the file");
    sound_import_install(decoders);
    std::vector<int16_t> block(1 << 16);
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        std::string why;
        if (!sound_open(fd, file.c_str(), why)) return state.SkipWithError(why.c_str());
        ::close(fd);
        sound_keep();
        uint64_t frames = 0;
        while (const long got = sound_read(frames, block.data(), block.size() / 2, why))
            frames += static_cast<uint64_t>(got);
        benchmark::DoNotOptimize(frames);
    }
    sound_import_install(nullptr);
}
BENCHMARK(decode_10min_96k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void load_10min_96k(benchmark::State& state) {
    const std::string file = ten_minutes_96k();
    if (!std::filesystem::exists(file)) return state.SkipWithError("sox could not make the file");
    machine_start_bare();
    arena_reset();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    fftscope::reset_program();
    sound_import_install(decoders);
    std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", file.c_str());
    for (auto _ : state)
        if (!fftscope::read_wav()) return state.SkipWithError("the file did not load");
    sound_import_install(nullptr);
}
BENCHMARK(load_10min_96k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void batch_3h_flac(benchmark::State& state) {
    whole_run(state, three_hours_flac(),
              {FFTSCOPE_BINARY, "--batch", three_hours_flac(), "--csv", "/dev/null"});
}
BENCHMARK(batch_3h_flac)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void sox_3h_flac(benchmark::State& state) {
    whole_run(state, three_hours_flac(), {"sox", three_hours_flac(), "-t", "raw", "/dev/null"});
}
BENCHMARK(sox_3h_flac)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
