// What the benchmarks of whole runs share: the 3-hour FLAC (made once by sox in the
// temporary directory, about 100 s), and a process's peak resident memory.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Three hours of two tones at 48 kHz, 24-bit stereo. Missing if sox failed.
inline const std::string& three_hours_flac() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "fftscope-bench-3h-48k-24bit.flac").string();
        if (!std::filesystem::exists(p))
            std::system(("sox -n -r 48000 -b 24 -c 2 '" + p +
                         "' synth 3:00:00 sine 300 sine 2500 vol 0.5 2>/dev/null")
                            .c_str());
        return p;
    }();
    return path;
}

// Runs the command, its output thrown away; its peak resident memory in MB, or -1.
inline double peak_mb_of(const std::vector<std::string>& command) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024;
}
