// Software interrupts. The machine answers 15h function 86h (wait CX:DX microseconds);
// devices install handlers for others (the mouse driver takes 33h).
#pragma once
#include <cstdint>

struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
struct SREGS {
    uint16_t es, cs, ss, ds;
};

using interrupt_handler = void (*)(REGS* regs, SREGS* sregs);

// Installs handler for interrupt n; nullptr removes it. An interrupt without a handler
// returns the registers unchanged.
void int86_install(int n, interrupt_handler handler);

int int86(int n, REGS* in, REGS* out);
int int86x(int n, REGS* in, REGS* out, SREGS* sregs);
