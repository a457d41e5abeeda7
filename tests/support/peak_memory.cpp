#include "support/peak_memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

long fftscope_peak_kib(const scratch_dir& dir, const std::string& script,
                       const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, int expected_status) {
    // exec: the shell becomes the timeout, whose child's peak is counted with its own.
    const std::string command = "exec timeout 120 " + fftscope_command(dir, script, args, env);
    const pid_t child = ::fork();
    if (child == 0) {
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
