// The headless host's input script: one command a line, times in virtual milliseconds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class script_op : uint8_t { key, move, press, release, shot, drop, quit };

struct script_command {
    uint64_t at_us = 0; // virtual time since the machine started
    script_op op = script_op::quit;
    uint16_t keyword = 0; // key
    int x = 0, y = 0;     // move
    std::string path;     // shot, drop
    int line = 0;         // where it was written, for messages
};

struct input_script {
    std::vector<script_command> commands;
    uint64_t end_us = 0; // the script ends here: the time after its last line
};

// A script read a line at a time: each line after the one before, its commands timed from
// the waits above it. A bad line returns false with error set to "line N: why", quoting at
// most a short, printable excerpt of what the line says.
class script_builder {
  public:
    bool add_line(std::string_view line, std::string& error);
    input_script finish();

  private:
    input_script script_;
    uint64_t now_us_ = 0;
    int line_ = 0;
};

// Parses a whole script; on a bad line leaves it empty and returns false, as add_line does.
bool parse_script(std::string_view text, input_script& script, std::string& error);
