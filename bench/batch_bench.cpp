// The batch analysis of a 10-minute 44100 Hz 16-bit stereo file, the whole process timed,
// at the shortest default block and the longest.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Made once by sox: two tones, in two of the start-up bands.
const std::string& ten_minutes() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "fftscope-bench-10min.wav").string();
        if (!std::filesystem::exists(p))
            std::system(("sox -n -r 44100 -b 16 -c 2 '" + p +
                         "' synth 600 sine 300 sine 2500 vol 0.5 2>/dev/null")
                            .c_str());
        return p;
    }();
    return path;
}

void batch_csv(benchmark::State& state) {
    const std::string& file = ten_minutes();
    if (!std::filesystem::exists(file)) return state.SkipWithError("sox could not make the file");
    const std::string command = std::string("'") + FFTSCOPE_BINARY + "' --batch '" + file +
                                "' --csv /dev/null --block " + std::to_string(state.range(0));
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("the batch failed");
}
BENCHMARK(batch_csv)
    ->Arg(1024)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
