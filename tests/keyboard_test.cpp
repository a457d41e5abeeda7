/*
 * Checks the keyboard in two layers: the buffer that kbd_push() fills and bioskey() reads, and the
 * functions that turn a key with its modifiers, or a key's name, into what goes in that buffer. A
 * key word is 16 bits, the scan code in the high byte and the character in the low one, and 0
 * stands for no key throughout. The buffer is shared by the process, so its tests use a fixture
 * that empties it on both sides. The key functions are called without that setup, mostly from
 * tables of cases.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "platform/pc_keys.h"

namespace {

// Resets after each test as well as before, so keys a failed test leaves behind do not reach
// whatever runs next in the process.
class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_start_bare();
        kbd_reset();
    }
    void TearDown() override { kbd_reset(); }
};

TEST_F(KeyboardTest, BufferHoldsSixteenKeysInOrderAndDropsTheSeventeenth) {
    // Pushes one key more than fits. The reads that follow must start at the first key, so a full
    // buffer drops the newcomer and does not overwrite the oldest.
    for (uint16_t i = 1; i <= keyboard_buffer_keys + 1; ++i) kbd_push(0x1E00 + i);
    for (int i = 1; i <= keyboard_buffer_keys; ++i) EXPECT_EQ(bioskey(0), 0x1E00 + i);
    // bioskey(1) only looks and gives 0 when nothing is there, which shows that the extra key was
    // not kept.
    EXPECT_EQ(bioskey(1), 0);
}

TEST_F(KeyboardTest, BufferKeepsOrderAcrossItsWrapAround) {
    // Putting in eleven keys and taking them out leaves the buffer empty but with its start moved
    // on, so the full load that follows has to pass the end of the ring.
    for (int i = 0; i < 11; ++i) kbd_push(0x0231);
    for (int i = 0; i < 11; ++i) bioskey(0);
    // The shift binds before the or, so key 1 is 0x0120: a different high byte for each key makes
    // a swap visible.
    for (uint16_t i = 1; i <= keyboard_buffer_keys; ++i) kbd_push(i << 8 | 0x20);
    // The buffer is full again, now with its start in the middle, and this key must be dropped
    // just as it is from a fresh one.
    kbd_push(0x011B);
    for (int i = 1; i <= keyboard_buffer_keys; ++i) ASSERT_EQ(bioskey(0), i << 8 | 0x20);
    EXPECT_EQ(bioskey(1), 0);
}

TEST_F(KeyboardTest, PeekLeavesTheKeyAndTakeRemovesIt) {
    kbd_push(0x1F73);
    kbd_push(0x011B);
    // Looks twice, since a peek that took the key would show 0x011B the second time.
    EXPECT_EQ(bioskey(1), 0x1F73);
    EXPECT_EQ(bioskey(1), 0x1F73);
    EXPECT_EQ(bioskey(0), 0x1F73);
    EXPECT_EQ(bioskey(1), 0x011B);
    EXPECT_EQ(bioskey(0), 0x011B);
}

// With no host no key can come, so a wait for one ends at once with 0.
TEST_F(KeyboardTest, EmptyBufferWithNoKeysToComeGivesZero) {
    EXPECT_EQ(bioskey(1), 0);
    EXPECT_EQ(bioskey(0), 0);
    // Request 2 asks for the state of the shift keys, not for a key, and none is held.
    EXPECT_EQ(bioskey(2), 0);
    kbd_push(0); // a dropped combination is no key
    EXPECT_EQ(bioskey(1), 0);
}

TEST_F(KeyboardTest, ResetEmptiesTheBuffer) {
    kbd_push(0x4800);
    kbd_reset();
    EXPECT_EQ(bioskey(1), 0);
}

// One row of the tables below: a key with its modifiers and the word it must give. The text in
// what only labels a failure.
struct keyword_case {
    const char* what;
    pc_key key;
    pc_modifiers mods;
    uint16_t word;
};

// Modifiers not named here stay off. Designated initialisers must follow the order in which the
// fields are declared, so shift comes before numlock in the last one.
constexpr pc_modifiers plain{};
constexpr pc_modifiers shift{.shift = true};
constexpr pc_modifiers ctrl{.ctrl = true};
constexpr pc_modifiers alt{.alt = true};
constexpr pc_modifiers numlock{.numlock = true};
constexpr pc_modifiers numlock_shift{.shift = true, .numlock = true};

// Shift changes only the character: p is 0x1970 and P is 0x1950. Ctrl keeps the low five bits of
// the letter, so 0x70 becomes 0x10, and Alt leaves the character 0. With Ctrl, the cursor keys
// change their high byte instead, as Left goes from 0x4B00 to 0x7300. On the keypad, Num Lock and
// Shift cancel out: 8 gives its digit, 0x4838, when exactly one of them is on, and otherwise the
// same word as Up.
TEST(PcKeysTest, KeyWordsOfTheKeysTheProgramReads) {
    const keyword_case cases[] = {
        {"Esc", pc_key::esc, plain, 0x011B},
        {"p", pc_key::p, plain, 0x1970},
        {"P", pc_key::p, shift, 0x1950},
        {"Ctrl+P", pc_key::p, ctrl, 0x1910},
        {"Alt+P", pc_key::p, alt, 0x1900},
        {"s", pc_key::s, plain, 0x1F73},
        {"Ctrl+S", pc_key::s, ctrl, 0x1F13},
        {"f", pc_key::f, plain, 0x2166},
        {"F", pc_key::f, shift, 0x2146},
        {"Ctrl+F", pc_key::f, ctrl, 0x2106},
        {"Alt+F", pc_key::f, alt, 0x2100},
        {"Ctrl+A", pc_key::a, ctrl, 0x1E01},
        {"Ctrl+Z", pc_key::z, ctrl, 0x2C1A},
        {"Ctrl+Alt+F: Alt wins", pc_key::f, {.ctrl = true, .alt = true}, 0x2100},
        {"Home", pc_key::home, plain, 0x4700},
        {"Up", pc_key::up, plain, 0x4800},
        {"PgUp", pc_key::pgup, plain, 0x4900},
        {"Left", pc_key::left, plain, 0x4B00},
        {"Right", pc_key::right, plain, 0x4D00},
        {"End", pc_key::end, plain, 0x4F00},
        {"Down", pc_key::down, plain, 0x5000},
        {"PgDn", pc_key::pgdn, plain, 0x5100},
        {"Shift+Up: grey keys ignore Shift", pc_key::up, shift, 0x4800},
        {"Ctrl+Left", pc_key::left, ctrl, 0x7300},
        {"Ctrl+Right", pc_key::right, ctrl, 0x7400},
        {"Ctrl+Home", pc_key::home, ctrl, 0x7700},
        {"Ctrl+End", pc_key::end, ctrl, 0x7500},
        {"Ctrl+PgUp", pc_key::pgup, ctrl, 0x8400},
        {"Ctrl+PgDn", pc_key::pgdn, ctrl, 0x7600},
        {"keypad 8 with Num Lock", pc_key::kp8, numlock, 0x4838},
        {"keypad 8 without Num Lock", pc_key::kp8, plain, 0x4800},
        {"Shift+keypad 8 with Num Lock", pc_key::kp8, numlock_shift, 0x4800},
        {"Shift+keypad 8 without Num Lock", pc_key::kp8, shift, 0x4838},
        {"keypad 7 with Num Lock", pc_key::kp7, numlock, 0x4737},
        {"keypad 9 with Num Lock", pc_key::kp9, numlock, 0x4939},
        {"keypad 4 with Num Lock", pc_key::kp4, numlock, 0x4B34},
        {"keypad 6 with Num Lock", pc_key::kp6, numlock, 0x4D36},
        {"keypad 1 with Num Lock", pc_key::kp1, numlock, 0x4F31},
        {"keypad 2 with Num Lock", pc_key::kp2, numlock, 0x5032},
        {"keypad 3 with Num Lock", pc_key::kp3, numlock, 0x5133},
        {"keypad 0 with Num Lock", pc_key::kp0, numlock, 0x5230},
        {"keypad 5 with Num Lock", pc_key::kp5, numlock, 0x4C35},
        {"Ctrl+keypad 4", pc_key::kp4, ctrl, 0x7300},
    };
    // std::hex stays in force for the rest of the message, so both words print in hexadecimal.
    for (const auto& c : cases)
        EXPECT_EQ(pc_keyword(c.key, c.mods), c.word)
            << c.what << ": expected " << std::hex << c.word << ", got "
            << pc_keyword(c.key, c.mods);
}

// Alt with the top row counts up from 0x78 in the order of the keys, so 0, the tenth, gives 0x81.
// F1 to F10 have a run of ten codes for each modifier: from 0x3B plain, 0x54 with Shift, 0x5E with
// Ctrl and 0x68 with Alt. F11 and F12 lie outside these runs, at 0x85 and 0x86. Keypad Enter gives
// the same word as Enter, so a reader of the buffer cannot tell them apart.
TEST(PcKeysTest, KeyWordsOfTheOtherKeys) {
    const keyword_case cases[] = {
        {"Enter", pc_key::enter, plain, 0x1C0D},
        {"Ctrl+Enter", pc_key::enter, ctrl, 0x1C0A},
        {"Space", pc_key::space, plain, 0x3920},
        {"Tab", pc_key::tab, plain, 0x0F09},
        {"Shift+Tab", pc_key::tab, shift, 0x0F00},
        {"Backspace", pc_key::backspace, plain, 0x0E08},
        {"1", pc_key::n1, plain, 0x0231},
        {"!", pc_key::n1, shift, 0x0221},
        {"Alt+1", pc_key::n1, alt, 0x7800},
        {"0", pc_key::n0, plain, 0x0B30},
        {"Alt+0", pc_key::n0, alt, 0x8100},
        {"Ctrl+2", pc_key::n2, ctrl, 0x0300},
        {"comma", pc_key::comma, plain, 0x332C},
        {"F1", pc_key::f1, plain, 0x3B00},
        {"Shift+F1", pc_key::f1, shift, 0x5400},
        {"Ctrl+F1", pc_key::f1, ctrl, 0x5E00},
        {"Alt+F1", pc_key::f1, alt, 0x6800},
        {"F10", pc_key::f10, plain, 0x4400},
        {"F11", pc_key::f11, plain, 0x8500},
        {"F12", pc_key::f12, plain, 0x8600},
        {"Insert", pc_key::insert, plain, 0x5200},
        {"Delete", pc_key::del, plain, 0x5300},
        {"keypad Enter", pc_key::kp_enter, plain, 0x1C0D},
        {"keypad minus", pc_key::kp_minus, plain, 0x4A2D},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc_keyword(c.key, c.mods), c.word)
            << c.what << ": expected " << std::hex << c.word << ", got "
            << pc_keyword(c.key, c.mods);
}

// A 0 here means that the combination types nothing, so it must not be taken for a key. Neighbours
// can differ: Ctrl+1 is dropped while Ctrl+2 gives 0x0300, and Alt drops keypad 8 even with Num
// Lock on.
TEST(PcKeysTest, CombinationsTheServiceDropsGiveZero) {
    const keyword_case cases[] = {
        {"no key", pc_key::none, plain, 0},
        {"Alt+Esc", pc_key::esc, alt, 0},
        {"Ctrl+Up", pc_key::up, ctrl, 0},
        {"Alt+Left", pc_key::left, alt, 0},
        {"Ctrl+1", pc_key::n1, ctrl, 0},
        {"Alt+keypad 8", pc_key::kp8, {.alt = true, .numlock = true}, 0},
        {"keypad 5 without Num Lock", pc_key::kp5, plain, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(pc_keyword(c.key, c.mods), 0) << c.what;
    // A number that is none of the keys must also give 0, not whatever a lookup past the end would
    // find.
    EXPECT_EQ(pc_keyword(static_cast<pc_key>(255), plain), 0);
}

// A letter's or digit's name is its own character, and the key types it.
TEST(PcKeysTest, LetterAndDigitNamesTypeTheirCharacter) {
    const std::string chars = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (char ch : chars) {
        // The lookup takes a C string, so the single character needs a closing zero.
        const char name[2] = {ch, 0};
        const pc_key key = pc_key_by_name(name);
        // Compares the low byte only: a gives 0x1E61, and 0x61 is the character a. A name that is
        // not found gives the key none, whose word is 0, so it fails here as well.
        EXPECT_EQ(pc_keyword(key, plain) & 0xFF, ch) << name;
    }
}

// Some names differ from the enumerators: delete stands for del, and a digit such as 7 for n7,
// since neither can be an identifier in C++.
TEST(PcKeysTest, NamedKeys) {
    const struct {
        const char* name;
        pc_key key;
    } cases[] = {
        {"esc", pc_key::esc},
        {"enter", pc_key::enter},
        {"space", pc_key::space},
        {"tab", pc_key::tab},
        {"backspace", pc_key::backspace},
        {"up", pc_key::up},
        {"down", pc_key::down},
        {"left", pc_key::left},
        {"right", pc_key::right},
        {"home", pc_key::home},
        {"end", pc_key::end},
        {"pgup", pc_key::pgup},
        {"pgdn", pc_key::pgdn},
        {"insert", pc_key::insert},
        {"delete", pc_key::del},
        {"f1", pc_key::f1},
        {"f10", pc_key::f10},
        {"f11", pc_key::f11},
        {"f12", pc_key::f12},
        {"kp0", pc_key::kp0},
        {"kp5", pc_key::kp5},
        {"kp8", pc_key::kp8},
        {"kp9", pc_key::kp9},
        {"s", pc_key::s},
        {"7", pc_key::n7},
    };
    for (const auto& c : cases) EXPECT_EQ(pc_key_by_name(c.name), c.key) << c.name;
    // Names must match whole and in lower case: ESC and escape are refused although esc is known.
    // The word none is no name either, and modifiers such as ctrl are not keys.
    for (const char* unknown : {"", "f13", "kp10", "ESC", "ctrl", "escape", "none"})
        EXPECT_EQ(pc_key_by_name(unknown), pc_key::none) << unknown;
    // A null name gives none, like an unknown one, and must be caught before any comparison reads
    // it.
    EXPECT_EQ(pc_key_by_name(nullptr), pc_key::none);
}

} // namespace
