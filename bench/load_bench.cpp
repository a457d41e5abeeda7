// Loading a 2 GB WAV: the header, and the peaks of its 300 columns from every sample. The
// file is sparse (a loud sample in each column's share, silence between) and read from the
// page cache after the first pass.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "audio/read_wav.h"
#include "platform/arena.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/state.h"
#include "support/sparse_wav.h"

namespace {

const std::string& two_gigabytes() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "fftscope-bench-2g.wav").string();
        // 16-bit mono at 44100 Hz: 6.8 hours
        return write_sparse_wav(p, 0x7FFFFF00u) ? p : std::string();
    }();
    return path;
}

void load_2gb_wav(benchmark::State& state) {
    const std::string& file = two_gigabytes();
    if (file.empty()) return state.SkipWithError("cannot make the 2 GB file");
    machine_start_bare();
    arena_reset();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    fftscope::reset_program();
    std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", file.c_str());
    for (auto _ : state) {
        fftscope::wave = 0;
        fftscope::read_wav();
        if (fftscope::wave != 1) return state.SkipWithError("the file did not load");
    }
}
BENCHMARK(load_2gb_wav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
