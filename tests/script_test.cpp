/*
 * Holds parse_script to two tables, one of scripts it must take and one of scripts it must refuse.
 * An accepted script is flattened by describe into one string per command, so a row compares
 * times, operations and arguments in one go; its end time is checked apart. A refused script must
 * give the exact message and leave no commands. The last test takes the key names out of a real
 * refusal, spreads the ranges with expand and parses every name again.
 */
#include "host/headless/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// "<ms> <command>" for one timed command, so a table can spell a whole script's result.
std::string describe(const script_command& c) {
    const std::string at = std::to_string(c.at_us / 1000) + " ";
    char word[8];
    switch (c.op) {
    case script_op::key:
        std::snprintf(word, sizeof word, "%04x", c.keyword);
        return at + "key " + word;
    case script_op::move: return at + "move " + std::to_string(c.x) + " " + std::to_string(c.y);
    case script_op::press: return at + "press";
    case script_op::release: return at + "release";
    case script_op::shot: return at + "shot " + c.path;
    case script_op::drop: return at + "drop " + c.path;
    case script_op::quit: return at + "quit";
    }
    return at + "?";
}

std::vector<std::string> describe(const input_script& s) {
    std::vector<std::string> out;
    for (const script_command& c : s.commands) out.push_back(describe(c));
    return out;
}

// end_ms is the clock after the last line, which can lie past the last command: waits of 7, 0 and
// 93 after a key at 0 end the script at 100.
struct good_case {
    const char* text;
    std::vector<std::string> commands;
    uint64_t end_ms;
};

// A key word has the scan code in its high byte and the character in its low byte: s is 1f73,
// where 73 is ASCII s, and a bare 0x1f gives 1f00. A click becomes a move and a press at the
// current time and a release 50 ms later, and it advances the clock, so the shot after it falls at
// 50.
const good_case good_cases[] = {
    {"", {}, 0},
    {"# nothing but a comment\n\n   \t\n", {}, 0},
    {"wait 500\nkey esc\n", {"500 key 011b"}, 500},
    {"key s   # save\nwait 20\nkey ctrl+left\nkey shift+a\nkey alt+x\nkey ctrl+right",
     {"0 key 1f73", "20 key 7300", "20 key 1e41", "20 key 2d00", "20 key 7400"},
     20},
    {"key shift+ctrl+pgup\nkey f12\nkey enter\nkey space",
     {"0 key 8400", "0 key 8600", "0 key 1c0d", "0 key 3920"},
     0},
    // Num Lock is on for the script: keypad keys type their digits on navigation codes.
    {"key kp8\nkey kp4\nkey kp5", {"0 key 4838", "0 key 4b34", "0 key 4c35"}, 0},
    {"key 0x1f\nkey 0xFF\nkey 0x4d\nkey 0x1",
     {"0 key 1f00", "0 key ff00", "0 key 4d00", "0 key 0100"},
     0},
    {"click 160 453\nshot out.png",
     {"0 move 160 453", "0 press", "50 release", "50 shot out.png"},
     50},
    {"wait 10\nmove 0 0\nmove 639 479\npress\nwait 5\nrelease\nquit",
     {"10 move 0 0", "10 move 639 479", "10 press", "15 release", "15 quit"},
     15},
    {"wait 10\r\nkey a\r\n", {"10 key 1e61"}, 10},
    {"  \tshot   my shots/a b.png  # the rest is a comment", {"0 shot my shots/a b.png"}, 0},
    {"key a\nwait 7\nwait 0\nwait 93", {"0 key 1e61"}, 100},
    {"drop a.wav\nwait 5\ndrop  my files/b c.flac # comment",
     {"0 drop a.wav", "5 drop my files/b c.flac"},
     5},
    // Names are the keys' labels in any case, with the usual other spellings.
    {"key S\nkey PageUp\nkey F12\nkey Esc\nkey Ctrl+Left\nkey SHIFT+A\nkey 0X1F",
     {"0 key 1f73", "0 key 4900", "0 key 8600", "0 key 011b", "0 key 7300", "0 key 1e41",
      "0 key 1f00"},
     0},
    {"key escape\nkey return\nkey pagedown\nkey del\nkey ins",
     {"0 key 011b", "0 key 1c0d", "0 key 5100", "0 key 5300", "0 key 5200"},
     0},
};

TEST(Script, ParsesGoodScriptsIntoTimedCommands) {
    for (const good_case& c : good_cases) {
        input_script s;
        std::string error;
        // A refused row ends the whole test here, since it has no commands to compare; a mere
        // difference below lets the later rows still run.
        ASSERT_TRUE(parse_script(c.text, s, error)) << "script:\n"
                                                    << c.text << "\nerror: " << error;
        EXPECT_EQ(describe(s), c.commands) << "script:\n" << c.text;
        EXPECT_EQ(s.end_us, c.end_ms * 1000) << "script:\n" << c.text;
    }
}

TEST(Script, CommandsRememberTheirLine) {
    input_script s;
    std::string error;
    ASSERT_TRUE(parse_script("# head\n\nkey a\nclick 1 2\n", s, error));
    ASSERT_EQ(s.commands.size(), 4u);
    EXPECT_EQ(s.commands[0].line, 3);
    EXPECT_EQ(s.commands[3].line, 4);
}

struct bad_case {
    const char* text;
    std::string error;
};

// This string and the next must stay above bad_cases: they are built at start-up in the order of
// their definitions, and a table placed before them would append strings not yet built.
const std::string commands =
    "; the commands are wait, key, move, press, release, click, shot, drop and quit";
const std::string keys =
    "; keys are a..z, 0..9, esc, enter, space, tab, backspace, up, down, left, right, home, "
    "end, pgup, pgdn, insert, delete, f1..f12 and kp0..kp9, in any case, each after any of "
    "ctrl+, shift+ and alt+, or 0xNN for a scan code";

const bad_case bad_cases[] = {
    {"jump 3", "line 1: unknown command 'jump'" + commands},
    {"Key a", "line 1: unknown command 'Key'" + commands},
    {"key a\nwait\n", "line 2: 'wait' takes one whole number of milliseconds"},
    {"wait -5", "line 1: 'wait' takes one whole number of milliseconds"},
    {"wait 1.5", "line 1: 'wait' takes one whole number of milliseconds"},
    {"wait 10 20", "line 1: 'wait' takes one whole number of milliseconds"},
    {"wait 99999999999999999999", "line 1: 'wait' takes one whole number of milliseconds"},
    {"wait 18446744073709551\nwait 18446744073709551",
     "line 2: the script runs past the end of the clock"},
    {"key", "line 1: 'key' takes one key name"},
    {"key a b", "line 1: 'key' takes one key name"},
    {"key banana", "line 1: unknown key 'banana'" + keys},
    {"key ctrl+", "line 1: unknown key 'ctrl+'" + keys},
    {"key super+a", "line 1: unknown key 'super+a'" + keys},
    {"key ctrl+1", "line 1: the keyboard gives no key word for 'ctrl+1'"},
    {"key 0x00", "line 1: '0x00' is not a scan code 0x01..0xFF"},
    {"key 0x100", "line 1: '0x100' is not a scan code 0x01..0xFF"},
    {"key 0xzz", "line 1: '0xzz' is not a scan code 0x01..0xFF"},
    {"key 0x", "line 1: '0x' is not a scan code 0x01..0xFF"},
    {"move 640 0", "line 1: 'move' takes X 0..639 and Y 0..479"},
    {"move 0 480", "line 1: 'move' takes X 0..639 and Y 0..479"},
    {"move -1 5", "line 1: 'move' takes X 0..639 and Y 0..479"},
    {"move 1", "line 1: 'move' takes X 0..639 and Y 0..479"},
    {"move 1 2 3", "line 1: 'move' takes X 0..639 and Y 0..479"},
    {"click 10", "line 1: 'click' takes X 0..639 and Y 0..479"},
    {"press now", "line 1: 'press' takes no arguments"},
    {"release 1", "line 1: 'release' takes no arguments"},
    {"quit 0", "line 1: 'quit' takes no arguments"},
    {"shot", "line 1: 'shot' takes a file name"},
    {"shot   # no name", "line 1: 'shot' takes a file name"},
    {"drop", "line 1: 'drop' takes a file name"},
    {"# head\n\nkey esc\nbogus", "line 4: unknown command 'bogus'" + commands},
    // What the line says is quoted short and printable.
    {"\x01\x02\x7f junk", "line 1: unknown command '\?\?\?'" + commands},
    {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
     "line 1: unknown command 'abcdefghijklmnopqrstuvwxyzABCDEF...'" + commands},
    {"key \xff\xfe", "line 1: unknown key '\?\?'" + keys},
};

TEST(Script, RejectsBadLinesNamingTheLine) {
    for (const bad_case& c : bad_cases) {
        input_script s;
        // Put in beforehand so that the emptiness check below proves parse_script clears the list;
        // with a fresh script it could pass untouched.
        s.commands.push_back({});
        std::string error;
        EXPECT_FALSE(parse_script(c.text, s, error)) << "script:\n" << c.text;
        EXPECT_EQ(error, c.error) << "script:\n" << c.text;
        EXPECT_TRUE(s.commands.empty()) << "a failed parse leaves no half script: " << c.text;
    }
}

// "a..z", "f1..f12": every name of the range.
std::vector<std::string> expand(const std::string& item) {
    const size_t dots = item.find("..");
    if (dots == std::string::npos) return {item};
    const std::string first = item.substr(0, dots), last = item.substr(dots + 2);
    // Length of the shared prefix before the number: 1 for "f1..f12", which then counts from 1 to
    // 12, and 2 for "kp0..kp9".
    size_t stem = 0;
    while (stem < first.size() && first[stem] == last[stem] && !std::isdigit(first[stem])) ++stem;
    std::vector<std::string> names;
    // Single characters are walked by their codes, as the stoi below would throw on "a".
    if (first.size() == 1 && last.size() == 1) {
        for (char c = first[0]; c <= last[0]; ++c) names.push_back(std::string(1, c));
        return names;
    }
    for (int n = std::stoi(first.substr(stem)); n <= std::stoi(last.substr(stem)); ++n)
        names.push_back(first.substr(0, stem) + std::to_string(n));
    return names;
}

// The names a refusal lists are the ones the parser takes, in either case: what the help
// and the manual page copy from it cannot name a key the script refuses.
TEST(Script, EveryKeyARefusalListsIsTaken) {
    input_script s;
    std::string error;
    ASSERT_FALSE(parse_script("key nosuchkey", s, error));
    // The 9 is the length of "keys are ", so the list starts at its first name.
    const size_t from = error.find("keys are ") + 9, to = error.find(", in any case");
    ASSERT_LT(from, to) << error;
    std::string list = error.substr(from, to - from);
    // Turns the last joint, "f1..f12 and kp0..kp9", into a comma, so that one separator splits the
    // whole list.
    for (size_t at; (at = list.find(" and ")) != std::string::npos;) list.replace(at, 5, ", ");
    size_t names = 0;
    for (size_t start = 0; start <= list.size();) {
        // The last item has no comma after it: the end is then the list's own, and the next start,
        // two past it, ends the loop.
        const size_t end = std::min(list.find(", ", start), list.size());
        for (const std::string& name : expand(list.substr(start, end - start))) {
            std::string upper = name;
            for (char& c : upper) c = static_cast<char>(std::toupper(c));
            input_script one;
            for (const std::string& spelled : {name, upper})
                EXPECT_TRUE(parse_script("key " + spelled, one, error)) << spelled << ": " << error;
            // A combination the keyboard has no word for is refused, but not as unknown.
            if (!parse_script("key ctrl+" + name, one, error)) {
                EXPECT_EQ(error.find("unknown key"), std::string::npos) << error;
            }
            ++names;
        }
        start = end + 2;
    }
    // Letters, digits, the 15 named keys from esc to delete, the function keys and the keypad
    // digits. The total guards against a list cut short or a range that spread to nothing, which
    // the loop alone would pass.
    EXPECT_EQ(names, 26u + 10 + 15 + 12 + 10);
}

} // namespace
