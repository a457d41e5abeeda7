#include "platform/int86.h"

#include <array>

#include "platform/machine.h"

namespace {

constexpr int interrupt_count = 256;
constexpr uint8_t wait_microseconds = 0x86;

// Interrupt 15h, the BIOS system services: only the wait is answered. CX:DX is the
// interval in microseconds.
void system_services(REGS* regs, SREGS*) {
    if (regs->h.ah != wait_microseconds) {
        regs->x.cflag = 1;
        return;
    }
    machine_sleep_us(uint32_t{regs->x.cx} << 16 | regs->x.dx);
    regs->x.cflag = 0;
}

using handler_table = std::array<interrupt_handler, interrupt_count>;

handler_table handlers = [] {
    handler_table table{};
    table[0x15] = system_services;
    return table;
}();

bool valid(int n) {
    return n >= 0 && n < interrupt_count;
}

} // namespace

void int86_install(int n, interrupt_handler handler) {
    if (valid(n)) handlers[n] = handler;
}

// The registers go through a copy, so in and out may be the same record.
int int86x(int n, REGS* in, REGS* out, SREGS* sregs) {
    REGS regs = *in;
    if (valid(n) && handlers[n])
        handlers[n](&regs, sregs);
    else
        regs.x.cflag = 1;
    *out = regs;
    return out->x.ax;
}

int int86(int n, REGS* in, REGS* out) {
    SREGS sregs{};
    return int86x(n, in, out, &sregs);
}
