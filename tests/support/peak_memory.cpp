#include "support/peak_memory.h"

#include "support/child_peak.h"

long fftscope_peak_kib(const scratch_dir& dir, const std::string& script,
                       const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, int expected_status) {
    // exec: the shell becomes the timeout, whose child's peak is counted with its own.
    const std::string command = "exec timeout 120 " + fftscope_command(dir, script, args, env);
    return child_peak_kib({"/bin/sh", "-c", command}, expected_status);
}
