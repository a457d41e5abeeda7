// Loading a 2 GB WAV: the header, and the peaks of its 300 columns from every sample. The
// file is sparse (a loud sample in each column's share, silence between) and read from the
// page cache after the first pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/read_wav.h"
#include "display/graphics.h"
#include "platform/arena.h"
#include "platform/machine.h"
#include "state/state.h"

namespace {

void put_le(std::FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>(v >> (8 * i) & 0xFF), f);
}

const std::string& two_gigabytes() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "fftscope-bench-2g.wav").string();
        constexpr uint32_t data_bytes = 0x7FFFFF00u; // 16-bit mono at 44100 Hz: 6.8 hours
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) return std::string();
        std::fwrite("RIFF", 1, 4, f);
        put_le(f, 36 + data_bytes, 4);
        std::fwrite("WAVEfmt ", 1, 8, f);
        for (const auto& [v, bytes] :
             {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {44100u, 4}, {88200u, 4}, {2u, 2}, {16u, 2}})
            put_le(f, v, bytes);
        std::fwrite("data", 1, 4, f);
        put_le(f, data_bytes, 4);
        for (uint32_t col = 0; col < 300; ++col) {
            std::fseek(f, 44 + static_cast<long>(data_bytes / 600 * 2) * col + 1000, SEEK_SET);
            put_le(f, 30000, 2);
        }
        std::fclose(f);
        return truncate(p.c_str(), 44 + static_cast<off_t>(data_bytes)) == 0 ? p : std::string();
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
    fftscope::reset_state();
    std::snprintf(fftscope::fname, sizeof fftscope::fname, "%s", file.c_str());
    for (auto _ : state) {
        fftscope::wave = 0;
        fftscope::read_wav();
        if (fftscope::wave != 1) return state.SkipWithError("the file did not load");
    }
}
BENCHMARK(load_2gb_wav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
