// Runs the real fftscope binary headless and reads its screen back.
#pragma once
#include <map>
#include <string>
#include <vector>

struct program_run {
    int exit_status = -1; // -1 when it did not exit normally
    std::string output;   // stdout and stderr together
};

// A fresh directory for one test's files, removed with the object.
class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes text to a file in the directory and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::string dir_;
    int owner_; // the process that made it; a death test's child leaves it alone
};

// A shell command that runs one of the build's programs: through the emulator when the
// tests were built for another processor.
std::string program_command(const std::string& path);

// A path for a file of the test process's own, in a directory that no other process
// writes and that goes when the process ends.
std::string process_scratch_path(const std::string& name);

// The shell command that runs fftscope with args under FFTSCOPE_VIDEO=headless plus env
// (which may override it), feeding it the script.
std::string fftscope_command(const scratch_dir& dir, const std::string& script,
                             const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env);

// Runs fftscope_command, at most 120 s; the shot, if wanted, goes where env's FFTSCOPE_SHOT
// says.
program_run run_fftscope(const scratch_dir& dir, const std::string& script,
                         const std::vector<std::string>& args = {},
                         const std::map<std::string, std::string>& env = {});

// The count characters of a screenshot whose cells start at (x, y), by the screentext tool.
std::string screen_text(const std::string& png, int x, int y, int count);
