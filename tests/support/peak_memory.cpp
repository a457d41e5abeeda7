#include "support/peak_memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

long fftscope_peak_kib(const scratch_dir& dir, const std::string& script,
                       const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, int expected_status) {
    std::map<std::string, std::string> all = {
        {"FFTSCOPE_VIDEO", "headless"},
        {"FFTSCOPE_SCRIPT", dir.write("script.txt", script)},
    };
    for (const auto& [name, value] : env) all[name] = value;
    // exec: the shell becomes the timeout, whose child's peak is counted with its own.
    std::string command = "exec timeout 120 " + program_command(FFTSCOPE_BINARY);
    for (const std::string& a : args) command += " " + quoted(a);
    const pid_t child = ::fork();
    if (child == 0) {
        for (const auto& [name, value] : all) ::setenv(name.c_str(), value.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != expected_status)
        return -1;
    return usage.ru_maxrss;
}
