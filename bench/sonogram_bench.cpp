// The batch's spectrogram, the whole process timed with its peak resident memory (peak_MB),
// beside sox drawing a picture of the same size from the same file: a 10-minute 44.1 kHz
// 16-bit stereo WAV, and the 3-hour 48 kHz 24-bit stereo FLAC (with and without overlap).
// fftscope's plot is 1000 x 600 of blocks of 2048 under the Hann window; sox's -x 1000
// -Y 600 is its plot of 1000 columns in a picture 600 rows tall, with its own choice of
// block (1024 for that height) and window (Hann).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "long_runs.h"
#include "ten_minutes.h"

namespace {

const std::string& ten_minutes() {
    static const std::string path =
        ten_minutes_of_tones("fftscope-bench-10min.wav", "-r 44100 -b 16 -c 2");
    return path;
}

std::vector<std::string> fftscope_spectrogram(const std::string& file, const char* overlap) {
    return {FFTSCOPE_BINARY, "--batch",  file,   "--spectrogram", "/dev/null", "--block",
            "2048",          "--window", "hann", "--overlap",     overlap};
}

std::vector<std::string> sox_spectrogram(const std::string& file) {
    return {"sox", file, "-n", "spectrogram", "-x", "1000", "-Y", "600", "-o", "/dev/null"};
}

void spectrogram_10min(benchmark::State& state) {
    whole_run(state, ten_minutes(), fftscope_spectrogram(ten_minutes(), "75"));
}
BENCHMARK(spectrogram_10min)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void sox_spectrogram_10min(benchmark::State& state) {
    whole_run(state, ten_minutes(), sox_spectrogram(ten_minutes()));
}
BENCHMARK(sox_spectrogram_10min)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void spectrogram_3h_flac(benchmark::State& state) {
    const char* overlap = state.range(0) ? "75" : "0";
    whole_run(state, three_hours_flac(), fftscope_spectrogram(three_hours_flac(), overlap));
}
BENCHMARK(spectrogram_3h_flac)
    ->Arg(0)
    ->Arg(75)
    ->ArgName("overlap75")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void sox_spectrogram_3h_flac(benchmark::State& state) {
    whole_run(state, three_hours_flac(), sox_spectrogram(three_hours_flac()));
}
BENCHMARK(sox_spectrogram_3h_flac)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
