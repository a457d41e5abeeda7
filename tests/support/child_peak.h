// A child process's peak resident memory, as the system counted it for that process alone;
// for the tests of what a load costs and for the benchmarks of whole runs.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// Runs argv (found on the path) with no input and its output thrown away; its peak in KiB,
// or -1 when it did not exit with status expected_status.
inline long child_peak_kib(const std::vector<std::string>& argv, int expected_status = 0) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != expected_status)
        return -1;
    return usage.ru_maxrss;
}
