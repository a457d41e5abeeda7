/*
 * Turns script text into a list of commands, each stamped with the virtual microsecond at which it
 * falls due. The builder cuts the comment and the command word from a line, then gives the rest to
 * a short-lived parser that works directly on the builder's clock and command list and on the
 * caller's error string. Only wait and click move the clock, so commands between two waits share
 * one time and keep their written order. Finishing stamps the end time and moves the script out of
 * the builder, so it comes last.
 */
#include "host/headless/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <utility>

#include "platform/framebuffer.h"
#include "platform/pc_keys.h"

namespace {

constexpr uint64_t click_hold_ms = 50;

// What a refusal offers instead; --help and the manual page list the same.
constexpr std::string_view command_names =
    "the commands are wait, key, move, press, release, click, shot, drop and quit";
constexpr std::string_view key_names =
    "keys are a..z, 0..9, esc, enter, space, tab, backspace, up, down, left, right, home, "
    "end, pgup, pgdn, insert, delete, f1..f12 and kp0..kp9, in any case, each after any of "
    "ctrl+, shift+ and alt+, or 0xNN for a scan code";

// The carriage return counts as a blank so that lines ending in CR LF lose it when trimmed.
constexpr std::string_view blanks = " \t\r\v\f";

// Of a word from the script at most 32 characters are quoted, each unprintable one as '?'.
constexpr size_t quoted_chars = 32;

std::string excerpt(std::string_view word) {
    std::string text;
    // The cast is needed because isprint is undefined for a negative value, which bytes above 127
    // have where char is signed.
    for (const char c : word.substr(0, quoted_chars))
        text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (word.size() > quoted_chars) text += "...";
    return text;
}

// before 'name' after, built by appending (GCC 12 at -O3 warns falsely about a string
// added in front of another).
std::string message(std::string_view before, std::string_view name, std::string_view after) {
    std::string text(before);
    text.append("'").append(excerpt(name)).append("'").append(after);
    return text;
}

std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Splits off the first word of s; s keeps the trimmed rest.
std::string_view next_word(std::string_view& s) {
    s = trim(s);
    // A word that runs to the end gives npos, which min turns into the size. From "move 10 20"
    // this takes "move" and leaves "10 20"; an empty s gives an empty word.
    const size_t end = std::min(s.find_first_of(blanks), s.size());
    const std::string_view word = s.substr(0, end);
    s = trim(s.substr(end));
    return word;
}

// Key names are the keys' labels in any case, with the other spellings people use for them.
std::string lower_case(std::string_view word) {
    std::string text(word);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string_view unaliased(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"escape", "esc"},    {"return", "enter"}, {"pageup", "pgup"},
        {"pagedown", "pgdn"}, {"del", "delete"},   {"ins", "insert"}};
    for (const auto& [alias, name_of_key] : aliases)
        if (name == alias) return name_of_key;
    return name;
}

// The whole of s must be one number: from_chars stops at the first character that is not a digit,
// so "50x" fails the end test, and a value too big for 64 bits fails through ec. value may have
// changed even when the result is false.
bool parse_number(std::string_view s, int base, uint64_t max, uint64_t& value) {
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    return ec == std::errc() && end == s.data() + s.size() && value <= max;
}

// One scripted line in the making: the words after the command, and where time stands.
struct line_parser {
    std::string_view args;
    // A reference to the builder's own clock, so time added here also delays the lines that
    // follow.
    uint64_t& now_us;
    int line;
    std::vector<script_command>& out;
    std::string& error;

    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }

    // Handlers check all their arguments before the first emit, so a refused line adds no
    // commands.
    void emit(script_op op, uint16_t keyword = 0, int x = 0, int y = 0, std::string path = {}) {
        out.push_back({now_us, op, keyword, x, y, std::move(path), line});
    }

    bool bare(std::string_view name, script_op op) {
        if (!args.empty()) return fail(message("", name, " takes no arguments"));
        emit(op);
        return true;
    }

    bool wait() {
        // The largest count that can be multiplied by 1000 without wrapping.
        constexpr uint64_t max_ms = std::numeric_limits<uint64_t>::max() / 1000;
        uint64_t ms = 0;
        if (!parse_number(next_word(args), 10, max_ms, ms) || !args.empty())
            return fail("'wait' takes one whole number of milliseconds");
        // Compared with the room left, not added first: a wrapped sum would put later commands
        // before earlier ones.
        if (ms * 1000 > std::numeric_limits<uint64_t>::max() - now_us)
            return fail("the script runs past the end of the clock");
        now_us += ms * 1000;
        return true;
    }

    bool point(std::string_view name, int& x, int& y) {
        uint64_t px = 0, py = 0;
        // The && fixes the order, so X is taken from args before Y.
        const bool ok = parse_number(next_word(args), 10, screen_width - 1, px) &&
                        parse_number(next_word(args), 10, screen_height - 1, py);
        if (!ok || !args.empty()) return fail(message("", name, " takes X 0..639 and Y 0..479"));
        x = static_cast<int>(px);
        y = static_cast<int>(py);
        return true;
    }

    bool move() {
        int x = 0, y = 0;
        if (!point("move", x, y)) return false;
        emit(script_op::move, 0, x, y);
        return true;
    }

    bool click() {
        int x = 0, y = 0;
        if (!point("click", x, y)) return false;
        emit(script_op::move, 0, x, y);
        emit(script_op::press);
        // A click at 200 ms moves and presses at 200000 us and releases at 250000 us; the next
        // line is timed from the release.
        now_us += click_hold_ms * 1000;
        emit(script_op::release);
        return true;
    }

    // A raw scan code becomes the key word NN00h, as a key without a character gives.
    bool raw_key(std::string_view name, std::string_view hex) {
        uint64_t code = 0;
        // Zero is refused because its key word would be 0, which stands for no key word in key().
        if (!parse_number(hex, 16, 0xFF, code) || code == 0)
            return fail(message("", name, " is not a scan code 0x01..0xFF"));
        emit(script_op::key, static_cast<uint16_t>(code << 8));
        return true;
    }

    bool take_modifier(std::string_view& name, pc_modifiers& mods) {
        struct prefix {
            std::string_view text;
            bool pc_modifiers::*flag;
        };
        static constexpr prefix prefixes[] = {{"ctrl+", &pc_modifiers::ctrl},
                                              {"shift+", &pc_modifiers::shift},
                                              {"alt+", &pc_modifiers::alt}};
        // Takes one prefix a call, and key() repeats the call until none is left, so prefixes may
        // come in any order and a repeated one changes nothing.
        for (const prefix& p : prefixes) {
            if (!name.starts_with(p.text)) continue;
            mods.*p.flag = true;
            name.remove_prefix(p.text.size());
            return true;
        }
        return false;
    }

    bool key() {
        const std::string_view spelled = next_word(args);
        if (spelled.empty() || !args.empty()) return fail("'key' takes one key name");
        // name is a view into this string, which must therefore outlive it.
        const std::string folded = lower_case(spelled);
        std::string_view name = folded;
        // Tested before any modifier is stripped, so a raw code takes none: in "ctrl+0x3b" the
        // rest goes to the name lookup instead.
        if (name.starts_with("0x")) return raw_key(spelled, name.substr(2));
        pc_modifiers mods;
        mods.numlock = true; // keypad keys type their digits
        while (take_modifier(name, mods)) {
        }
        // A view need not end in a null character, so the name is copied into a temporary string,
        // which lives until the call returns.
        const pc_key k = pc_key_by_name(std::string(unaliased(name)).c_str());
        if (k == pc_key::none) return fail(message("unknown key ", spelled, "; ") += key_names);
        const uint16_t word = pc_keyword(k, mods);
        if (word == 0) return fail(message("the keyboard gives no key word for ", spelled, ""));
        emit(script_op::key, word);
        return true;
    }

    // The rest of the line is the file's name.
    bool file_command(std::string_view name, script_op op) {
        // next_word has trimmed both ends, but blanks inside stay, so a file name may hold spaces.
        // It cannot hold '#', where add_line has already cut the line.
        if (args.empty()) return fail(message("", name, " takes a file name"));
        emit(op, 0, 0, 0, std::string(args));
        return true;
    }

    bool command(std::string_view name) {
        if (name == "wait") return wait();
        if (name == "key") return key();
        if (name == "move") return move();
        if (name == "click") return click();
        if (name == "shot") return file_command(name, script_op::shot);
        if (name == "drop") return file_command(name, script_op::drop);
        if (name == "press") return bare(name, script_op::press);
        if (name == "release") return bare(name, script_op::release);
        if (name == "quit") return bare(name, script_op::quit);
        return fail(message("unknown command ", name, "; ") += command_names);
    }
};

} // namespace

bool script_builder::add_line(std::string_view text, std::string& error) {
    ++line_;
    std::string_view content = text.substr(0, text.find('#'));
    const std::string_view name = next_word(content);
    // Blank and comment lines are accepted after line_ has counted them, so messages keep the
    // file's own numbering.
    if (name.empty()) return true;
    line_parser p{content, now_us_, line_, script_.commands, error};
    if (p.command(name)) return true;
    error = "line " + std::to_string(line_) + ": " + error;
    return false;
}

input_script script_builder::finish() {
    // Taken from the clock, not from the last command, so a wait on the last line still lengthens
    // the script.
    script_.end_us = now_us_;
    return std::move(script_);
}

bool parse_script(std::string_view text, input_script& script, std::string& error) {
    script = {};
    script_builder builder;
    while (!text.empty()) {
        const size_t eol = std::min(text.find('\n'), text.size());
        if (!builder.add_line(text.substr(0, eol), error)) return false;
        // Steps over the newline too, unless the last line has none: for a final "b" eol is 1, and
        // min holds the step to 1 instead of 2.
        text.remove_prefix(std::min(eol + 1, text.size()));
    }
    script = builder.finish();
    return true;
}
