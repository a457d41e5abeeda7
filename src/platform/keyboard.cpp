#include "platform/keyboard.h"

#include "platform/machine.h"

namespace {

// A ring of key words; head is the oldest, count how many wait.
uint16_t buffer[keyboard_buffer_keys];
int head = 0;
int count = 0;

uint16_t take_key() {
    const uint16_t keyword = buffer[head];
    head = (head + 1) % keyboard_buffer_keys;
    --count;
    return keyword;
}

// Polls until a key arrives; 0 once no key can come any more.
int wait_for_key() {
    for (;;) {
        if (count > 0) return take_key();
        if (!machine_keys_can_come()) return 0;
        machine_poll(poll_source::keyboard);
    }
}

} // namespace

int bioskey(int cmd) {
    switch (cmd) {
    case 0: return wait_for_key();
    case 1: machine_poll(poll_source::keyboard); return count > 0 ? buffer[head] : 0;
    default: return 0;
    }
}

// A word of 0 would read as "no key waiting", so it is not a key.
void kbd_push(uint16_t keyword) {
    if (keyword == 0 || count == keyboard_buffer_keys) return;
    buffer[(head + count) % keyboard_buffer_keys] = keyword;
    ++count;
}

void kbd_reset() {
    head = 0;
    count = 0;
}
