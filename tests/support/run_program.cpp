/*
 * Builds shell command lines for the built programs, runs them through a pipe and hands back their
 * output and exit status. A run writes its script into the scratch directory, passes settings
 * through env and quotes values and arguments for the shell. Screenshots are read by a second
 * program run the same way. Failure to make a directory or open a pipe throws; a failing program
 * only shows in its result.
 */
#include "support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

scratch_dir::scratch_dir() : owner_(getpid()) {
    // mkdtemp replaces the X's in this string, so it must be writable and is kept as the path.
    std::string templ = (std::filesystem::temp_directory_path() / "fftscope-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
}

scratch_dir::~scratch_dir() {
    if (getpid() != owner_) return;
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string scratch_dir::write(const std::string& name, const std::string& text) const {
    const std::string p = path(name);
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    // A single quote closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

std::string program_command(const std::string& path) {
    const std::string emulator = TEST_EMULATOR;
    // The emulator stays unquoted, so the shell can split it into a command and its options.
    return emulator.empty() ? quoted(path) : emulator + " " + quoted(path);
}

std::string process_scratch_path(const std::string& name) {
    static const scratch_dir dir;
    return dir.path(name);
}

namespace {

// Runs a shell command line and collects what it prints.
program_run run_shell(const std::string& command) {
    program_run run;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

} // namespace

std::string fftscope_command(const scratch_dir& dir, const std::string& script,
                             const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all = {
        {"FFTSCOPE_VIDEO", "headless"},
        {"FFTSCOPE_SCRIPT", dir.write("script.txt", script)},
    };
    // Later entries replace the defaults of the same name.
    for (const auto& [name, value] : env) all[name] = value;
    std::string command = "env";
    for (const auto& [name, value] : all) command += " " + name + "=" + quoted(value);
    command += " " + program_command(FFTSCOPE_BINARY);
    for (const std::string& a : args) command += " " + quoted(a);
    return command;
}

program_run run_fftscope(const scratch_dir& dir, const std::string& script,
                         const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
    return run_shell("timeout 120 " + fftscope_command(dir, script, args, env) + " </dev/null");
}

std::string screen_text(const std::string& png, int x, int y, int count) {
    const program_run run =
        run_shell(program_command(SCREENTEXT_BINARY) + " " + quoted(png) + " " + std::to_string(x) +
                  " " + std::to_string(y) + " " + std::to_string(count));
    std::string text = run.output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}
