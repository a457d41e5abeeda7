// What the benchmarks of whole runs share: the 3-hour FLAC (made once by sox in the
// temporary directory, about 100 s), and the timing of a whole process with its peak
// resident memory.
#pragma once
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_peak.h"
#include "ten_minutes.h"

// Three hours of two tones at 48 kHz, 24-bit stereo. Missing if sox failed.
inline const std::string& three_hours_flac() {
    static const std::string path =
        two_tones("fftscope-bench-3h-48k-24bit.flac", "-r 48000 -b 24 -c 2", "3:00:00");
    return path;
}

// Runs the command, its output thrown away; its peak resident memory in MB, or -1.
inline double peak_mb_of(const std::vector<std::string>& command) {
    const long kib = child_peak_kib(command);
    return kib < 0 ? -1 : static_cast<double>(kib) / 1024;
}

// Times the command on the file, a whole process at a time, its peak as the counter peak_MB.
inline void whole_run(benchmark::State& state, const std::string& file,
                      const std::vector<std::string>& command) {
    if (!std::filesystem::exists(file)) return state.SkipWithError("sox could not make the file");
    double peak_mb = 0;
    for (auto _ : state)
        if ((peak_mb = peak_mb_of(command)) < 0) return state.SkipWithError("the run failed");
    state.counters["peak_MB"] = peak_mb;
}
