// The running program's own peak resident memory, for tests of what a load costs.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"

// Runs fftscope as run_fftscope does, its output thrown away, and gives its peak resident
// memory in KiB, as the system counted it for that process alone; -1 when it did not exit
// with status expected_status.
long fftscope_peak_kib(const scratch_dir& dir, const std::string& script,
                       const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}, int expected_status = 0);
