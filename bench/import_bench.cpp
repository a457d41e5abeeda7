// Converting a 10-minute 96 kHz 24-bit stereo WAV, which the loader hands to the importer:
// the importer alone (decoding, 96 to 48 kHz, 16 bits), and the whole load with the strip's
// peaks. The file is read from the page cache after the first pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/read_wav.h"
#include "host/audio/sndfile_import.h"
#include "platform/arena.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/sound_import.h"
#include "state/state.h"
#include "ten_minutes.h"

namespace {

std::string ten_minutes_96k() {
    return ten_minutes_of_tones("fftscope-bench-10min-96k.wav", "-r 96000 -b 24 -c 2");
}

void import_10min_96k(benchmark::State& state) {
    const std::string file = ten_minutes_96k();
    if (!std::filesystem::exists(file)) return state.SkipWithError("sox could not make the file");
    for (auto _ : state) {
        std::vector<uint8_t> wav;
        std::string source, why;
        if (!sndfile_importer.convert(file.c_str(), wav, source, why))
            return state.SkipWithError(why.c_str());
    }
}
BENCHMARK(import_10min_96k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void load_10min_96k(benchmark::State& state) {
    const std::string file = ten_minutes_96k();
    if (!std::filesystem::exists(file)) return state.SkipWithError("sox could not make the file");
    machine_start_bare();
    arena_reset();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    fftscope::reset_program();
    sound_import_install(&sndfile_importer);
    std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", file.c_str());
    for (auto _ : state) {
        fftscope::wave = 0;
        fftscope::read_wav();
        if (fftscope::wave != 1) return state.SkipWithError("the file did not load");
    }
    sound_release();
    sound_import_install(nullptr);
}
BENCHMARK(load_10min_96k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
