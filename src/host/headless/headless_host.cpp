#include "host/headless/headless_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "host/headless/script.h"
#include "host/png/png_shot.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/mouse_driver.h"
#include "platform/open_file.h"
#include "platform/output_file.h"

namespace {

constexpr uint16_t left_button = 1;

input_script script;
size_t next_command = 0;
size_t keys_end = 0; // one past the last key command
bool closing = false;
bool pointer_shown = false;
uint16_t buttons = 0;

std::string shot_at_close;
bool until_quit = false;

// No real script comes near these: what does is refused at once, not read into memory.
constexpr size_t longest_line = 8192;
constexpr uint64_t largest_script = 64ull << 20;

// why follows the path: ", line N: ..." or " is ...".
bool refuse(const char* path, const std::string& why) {
    std::fprintf(stderr, "fftscope: input script %s%s\n", printable(path).c_str(), why.c_str());
    return false;
}

bool cannot_read(const char* path, const std::string& why) {
    std::fprintf(stderr, "fftscope: cannot read the input script %s: %s\n", printable(path).c_str(),
                 why.c_str());
    return false;
}

bool refuse_too_large(const char* path) {
    return refuse(path, " is larger than the 64 MiB a script may be");
}

bool too_large(const char* path, std::FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 && static_cast<uint64_t>(st.st_size) > largest_script &&
           !refuse_too_large(path);
}

// Line by line, each at most longest_line characters, the whole at most largest_script.
bool read_lines(const char* path, std::FILE* f, script_builder& builder) {
    std::string line;
    uint64_t total = 0;
    for (int number = 1;; ++number) {
        line.clear();
        int c = 0;
        while ((c = std::getc(f)) != EOF && c != '\n') {
            if (line.size() == longest_line)
                return refuse(path, ", line " + std::to_string(number) + " is longer than " +
                                        std::to_string(longest_line) + " characters");
            line += static_cast<char>(c);
        }
        total += line.size() + 1;
        if (total > largest_script) return refuse_too_large(path);
        std::string error;
        if (!builder.add_line(line, error)) return refuse(path, ", " + error);
        if (c == EOF) return true;
    }
}

// Only a regular file: a FIFO or a device would hold the start in open or in the reads.
bool load_script(const char* path) {
    std::string why;
    std::FILE* f = open_regular_file(path, why);
    if (!f) return cannot_read(path, why);
    script_builder builder;
    const bool read = !too_large(path, f) && read_lines(path, f, builder);
    const bool failed = std::ferror(f);
    const int read_errno = errno;
    std::fclose(f);
    if (read && failed) return cannot_read(path, std::strerror(read_errno));
    if (read) script = builder.finish();
    return read;
}

void reset_state() {
    script = {};
    next_command = keys_end = 0;
    closing = pointer_shown = false;
    buttons = 0;
}

// The script's screenshots are outputs of the run like any other: one that names a file the
// run reads or writes otherwise is refused before anything is written.
void claim_shots() {
    for (const script_command& c : script.commands) {
        if (c.op != script_op::shot) continue;
        const std::string clash = claim_output_file("the input script's shot", c.path);
        if (clash.empty()) continue;
        std::fprintf(stderr, "fftscope: %s\n", clash.c_str());
        std::exit(2);
    }
}

bool open(const machine_config& config) {
    reset_state();
    shot_at_close = config.shot;
    until_quit = config.until_quit;
    if (!config.script.empty() && !load_script(config.script.c_str())) return false;
    claim_shots();
    for (size_t i = 0; i < script.commands.size(); ++i)
        if (script.commands[i].op == script_op::key) keys_end = i + 1;
    return true;
}

void close() {
    if (!shot_at_close.empty()) png_shot_write(shot_at_close.c_str());
}

void request_close() {
    closing = true;
    machine_request_close();
}

void set_left_button(bool down) {
    buttons = down ? buttons | left_button : buttons & ~left_button;
    mouse_host_buttons(buttons);
}

bool due(const script_command& c) {
    return machine_now_us() >= c.at_us;
}

void run(const script_command& c) {
    switch (c.op) {
    case script_op::key: kbd_push(c.keyword); break;
    case script_op::move: mouse_host_motion(c.x, c.y); break;
    case script_op::press: set_left_button(true); break;
    case script_op::release: set_left_button(false); break;
    case script_op::shot: png_shot_write(c.path.c_str()); break;
    case script_op::drop: machine_drop_file(c.path.c_str()); break;
    case script_op::quit: request_close(); break;
    }
}

// The script ends on the pump after its last command, so the program has had one poll
// to take what that command gave it.
void pump() {
    bool ran = false;
    while (!closing && next_command < script.commands.size() &&
           due(script.commands[next_command])) {
        run(script.commands[next_command++]);
        ran = true;
    }
    const bool finished = next_command == script.commands.size();
    if (!closing && !ran && finished && !until_quit && machine_now_us() >= script.end_us)
        request_close();
}

void show_pointer(bool shown) {
    pointer_shown = shown;
}

bool keys_can_come() {
    return !closing && next_command < keys_end;
}

} // namespace

bool headless_pointer_shown() {
    return pointer_shown;
}

const Host headless_host = {
    .name = "headless",
    .description = "no window: input from FFTSCOPE_SCRIPT, virtual time, screenshots",
    .open = open,
    .close = close,
    .pump = pump,
    .present = nullptr,
    .now_us = nullptr,
    .sleep_until_us = nullptr,
    .show_pointer = show_pointer,
    .keys_can_come = keys_can_come,
    .set_title = nullptr,
};
