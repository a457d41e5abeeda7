#include "platform/pc_keys.h"

#include <cstring>
#include <iterator>

namespace {

// What the BIOS keyboard service (INT 16h, function 0) returns for each key: scan code of
// set 1 in the high byte, character in the low byte. Alt is checked before Ctrl, and Ctrl
// before Shift. A word of 0 is a combination the service drops (the enhanced-keyboard
// extras that only function 10h returns, Alt with a keypad digit).
struct key_row {
    pc_key key;
    const char* name; // as the input script names it; nullptr when it has no name
    uint16_t plain, shift, ctrl, alt;
    bool numlock_digit; // a keypad key whose shifted form Num Lock selects
};

constexpr uint16_t word(uint8_t scan, uint8_t ch) {
    return static_cast<uint16_t>(scan << 8 | ch);
}

// A letter: lower case, upper case, control character 01h..1Ah, and Alt with character 0.
constexpr key_row letter(pc_key key, const char* name, uint8_t scan) {
    const uint8_t lower = static_cast<uint8_t>(name[0]);
    return {
        key,           name, word(scan, lower), word(scan, lower - 0x20), word(scan, lower - 0x60),
        word(scan, 0), false};
}

// A key of the grey block: character 0 alone or with Shift; Ctrl gives ctrl_scan.
constexpr key_row grey(pc_key key, const char* name, uint8_t scan, uint8_t ctrl_scan) {
    return {key, name, word(scan, 0), word(scan, 0), ctrl_scan ? word(ctrl_scan, 0) : uint16_t{0},
            0,   false};
}

// A function key: each modifier has its own scan code and character 0.
constexpr key_row function(pc_key key, const char* name, uint8_t scan, uint8_t shift_scan,
                           uint8_t ctrl_scan, uint8_t alt_scan) {
    return {key,  name, word(scan, 0), word(shift_scan, 0), word(ctrl_scan, 0), word(alt_scan, 0),
            false};
}

// A keypad key shared with the grey block: without Num Lock the navigation word, with it
// (or with Shift) the character on the same scan code. Ctrl gives the grey key's Ctrl form.
constexpr key_row keypad(pc_key key, const char* name, uint8_t scan, char ch, uint8_t ctrl_scan) {
    return {key,
            name,
            word(scan, 0),
            word(scan, static_cast<uint8_t>(ch)),
            ctrl_scan ? word(ctrl_scan, 0) : uint16_t{0},
            0,
            true};
}

using k = pc_key;

// In the order of pc_key, so that a key's row is found by its number.
constexpr key_row rows[] = {
    {k::none, nullptr, 0, 0, 0, 0, false},
    {k::esc, "esc", 0x011B, 0x011B, 0x011B, 0, false},
    {k::n1, "1", 0x0231, 0x0221, 0, 0x7800, false},
    {k::n2, "2", 0x0332, 0x0340, 0x0300, 0x7900, false},
    {k::n3, "3", 0x0433, 0x0423, 0, 0x7A00, false},
    {k::n4, "4", 0x0534, 0x0524, 0, 0x7B00, false},
    {k::n5, "5", 0x0635, 0x0625, 0, 0x7C00, false},
    {k::n6, "6", 0x0736, 0x075E, 0x071E, 0x7D00, false},
    {k::n7, "7", 0x0837, 0x0826, 0, 0x7E00, false},
    {k::n8, "8", 0x0938, 0x092A, 0, 0x7F00, false},
    {k::n9, "9", 0x0A39, 0x0A28, 0, 0x8000, false},
    {k::n0, "0", 0x0B30, 0x0B29, 0, 0x8100, false},
    {k::minus, nullptr, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200, false},
    {k::equals, nullptr, 0x0D3D, 0x0D2B, 0, 0x8300, false},
    {k::backspace, "backspace", 0x0E08, 0x0E08, 0x0E7F, 0, false},
    {k::tab, "tab", 0x0F09, 0x0F00, 0, 0, false},
    letter(k::q, "q", 0x10),
    letter(k::w, "w", 0x11),
    letter(k::e, "e", 0x12),
    letter(k::r, "r", 0x13),
    letter(k::t, "t", 0x14),
    letter(k::y, "y", 0x15),
    letter(k::u, "u", 0x16),
    letter(k::i, "i", 0x17),
    letter(k::o, "o", 0x18),
    letter(k::p, "p", 0x19),
    {k::lbracket, nullptr, 0x1A5B, 0x1A7B, 0x1A1B, 0, false},
    {k::rbracket, nullptr, 0x1B5D, 0x1B7D, 0x1B1D, 0, false},
    {k::enter, "enter", 0x1C0D, 0x1C0D, 0x1C0A, 0, false},
    letter(k::a, "a", 0x1E),
    letter(k::s, "s", 0x1F),
    letter(k::d, "d", 0x20),
    letter(k::f, "f", 0x21),
    letter(k::g, "g", 0x22),
    letter(k::h, "h", 0x23),
    letter(k::j, "j", 0x24),
    letter(k::k, "k", 0x25),
    letter(k::l, "l", 0x26),
    {k::semicolon, nullptr, 0x273B, 0x273A, 0, 0, false},
    {k::apostrophe, nullptr, 0x2827, 0x2822, 0, 0, false},
    {k::grave, nullptr, 0x2960, 0x297E, 0, 0, false},
    {k::backslash, nullptr, 0x2B5C, 0x2B7C, 0x2B1C, 0, false},
    letter(k::z, "z", 0x2C),
    letter(k::x, "x", 0x2D),
    letter(k::c, "c", 0x2E),
    letter(k::v, "v", 0x2F),
    letter(k::b, "b", 0x30),
    letter(k::n, "n", 0x31),
    letter(k::m, "m", 0x32),
    {k::comma, nullptr, 0x332C, 0x333C, 0, 0, false},
    {k::period, nullptr, 0x342E, 0x343E, 0, 0, false},
    {k::slash, nullptr, 0x352F, 0x353F, 0, 0, false},
    {k::space, "space", 0x3920, 0x3920, 0x3920, 0x3920, false},
    function(k::f1, "f1", 0x3B, 0x54, 0x5E, 0x68),
    function(k::f2, "f2", 0x3C, 0x55, 0x5F, 0x69),
    function(k::f3, "f3", 0x3D, 0x56, 0x60, 0x6A),
    function(k::f4, "f4", 0x3E, 0x57, 0x61, 0x6B),
    function(k::f5, "f5", 0x3F, 0x58, 0x62, 0x6C),
    function(k::f6, "f6", 0x40, 0x59, 0x63, 0x6D),
    function(k::f7, "f7", 0x41, 0x5A, 0x64, 0x6E),
    function(k::f8, "f8", 0x42, 0x5B, 0x65, 0x6F),
    function(k::f9, "f9", 0x43, 0x5C, 0x66, 0x70),
    function(k::f10, "f10", 0x44, 0x5D, 0x67, 0x71),
    function(k::f11, "f11", 0x85, 0x87, 0x89, 0x8B),
    function(k::f12, "f12", 0x86, 0x88, 0x8A, 0x8C),
    grey(k::home, "home", 0x47, 0x77),
    grey(k::up, "up", 0x48, 0),
    grey(k::pgup, "pgup", 0x49, 0x84),
    grey(k::left, "left", 0x4B, 0x73),
    grey(k::right, "right", 0x4D, 0x74),
    grey(k::end, "end", 0x4F, 0x75),
    grey(k::down, "down", 0x50, 0),
    grey(k::pgdn, "pgdn", 0x51, 0x76),
    grey(k::insert, "insert", 0x52, 0),
    grey(k::del, "delete", 0x53, 0),
    keypad(k::kp0, "kp0", 0x52, '0', 0),
    keypad(k::kp1, "kp1", 0x4F, '1', 0x75),
    keypad(k::kp2, "kp2", 0x50, '2', 0),
    keypad(k::kp3, "kp3", 0x51, '3', 0x76),
    keypad(k::kp4, "kp4", 0x4B, '4', 0x73),
    // The middle key has no navigation word for this service.
    {k::kp5, "kp5", 0, 0x4C35, 0, 0, true},
    keypad(k::kp6, "kp6", 0x4D, '6', 0x74),
    keypad(k::kp7, "kp7", 0x47, '7', 0x77),
    keypad(k::kp8, "kp8", 0x48, '8', 0),
    keypad(k::kp9, "kp9", 0x49, '9', 0x84),
    keypad(k::kp_period, nullptr, 0x53, '.', 0),
    {k::kp_divide, nullptr, 0x352F, 0x352F, 0, 0, false},
    {k::kp_multiply, nullptr, 0x372A, 0x372A, 0, 0, false},
    {k::kp_minus, nullptr, 0x4A2D, 0x4A2D, 0, 0, false},
    {k::kp_plus, nullptr, 0x4E2B, 0x4E2B, 0, 0, false},
    {k::kp_enter, nullptr, 0x1C0D, 0x1C0D, 0x1C0A, 0, false},
};

constexpr bool rows_in_key_order() {
    for (size_t i = 0; i < std::size(rows); ++i)
        if (static_cast<size_t>(rows[i].key) != i) return false;
    return rows[std::size(rows) - 1].key == pc_key::kp_enter;
}
static_assert(rows_in_key_order(), "one row per pc_key, in the enum's order");

} // namespace

uint16_t pc_keyword(pc_key key, pc_modifiers mods) {
    const size_t index = static_cast<size_t>(key);
    if (index >= std::size(rows)) return 0;
    const key_row& row = rows[index];
    if (mods.alt) return row.alt;
    if (mods.ctrl) return row.ctrl;
    // Num Lock turns a keypad key's plain and shifted forms round.
    const bool shifted = row.numlock_digit ? mods.shift != mods.numlock : mods.shift;
    return shifted ? row.shift : row.plain;
}

pc_key pc_key_by_name(const char* name) {
    if (!name) return pc_key::none;
    for (const key_row& row : rows)
        if (row.name && std::strcmp(row.name, name) == 0) return row.key;
    return pc_key::none;
}
