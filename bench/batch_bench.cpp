// The batch analysis of a 10-minute 44100 Hz 16-bit stereo file, the whole process timed,
// at the shortest block, the start-up one and the longest.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ten_minutes.h"

namespace {

void batch_csv(benchmark::State& state) {
    const std::string file =
        ten_minutes_of_tones("fftscope-bench-10min.wav", "-r 44100 -b 16 -c 2");
    if (!std::filesystem::exists(file)) return state.SkipWithError("sox could not make the file");
    const std::string command = std::string("'") + FFTSCOPE_BINARY + "' --batch '" + file +
                                "' --csv /dev/null --block " + std::to_string(state.range(0));
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("the batch failed");
}
BENCHMARK(batch_csv)
    ->Arg(128)
    ->Arg(1024)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
