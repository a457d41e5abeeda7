// The headless host's input script: one command a line, times in virtual milliseconds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class script_op : uint8_t { key, move, press, release, shot, quit };

struct script_command {
    uint64_t at_us = 0; // virtual time since the machine started
    script_op op = script_op::quit;
    uint16_t keyword = 0; // key
    int x = 0, y = 0;     // move
    std::string path;     // shot
    int line = 0;         // where it was written, for messages
};

struct input_script {
    std::vector<script_command> commands;
    uint64_t end_us = 0; // the script ends here: the time after its last line
};

// Parses a whole script. On a bad line returns false with error set to "line N: why".
bool parse_script(std::string_view text, input_script& script, std::string& error);
