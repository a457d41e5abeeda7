// The keys of a PC keyboard and the key words the BIOS makes of them.
#pragma once
#include <cstdint>

enum class pc_key : uint8_t {
    none,
    esc,
    n1,
    n2,
    n3,
    n4,
    n5,
    n6,
    n7,
    n8,
    n9,
    n0,
    minus,
    equals,
    backspace,
    tab,
    q,
    w,
    e,
    r,
    t,
    y,
    u,
    i,
    o,
    p,
    lbracket,
    rbracket,
    enter,
    a,
    s,
    d,
    f,
    g,
    h,
    j,
    k,
    l,
    semicolon,
    apostrophe,
    grave,
    backslash,
    z,
    x,
    c,
    v,
    b,
    n,
    m,
    comma,
    period,
    slash,
    space,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    // the grey navigation block
    home,
    up,
    pgup,
    left,
    right,
    end,
    down,
    pgdn,
    insert,
    del,
    // the numeric keypad
    kp0,
    kp1,
    kp2,
    kp3,
    kp4,
    kp5,
    kp6,
    kp7,
    kp8,
    kp9,
    kp_period,
    kp_divide,
    kp_multiply,
    kp_minus,
    kp_plus,
    kp_enter,
};

struct pc_modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool numlock = false;
};

// The key word for a press of key with the modifiers held, as the BIOS puts it in its
// buffer; 0 for a combination the BIOS drops.
uint16_t pc_keyword(pc_key key, pc_modifiers mods);

// The key named as the headless input script names it ("a", "7", "esc", "pgup", "f3",
// "kp8", ...); pc_key::none for an unknown name.
pc_key pc_key_by_name(const char* name);
