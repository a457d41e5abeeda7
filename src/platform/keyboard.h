// The BIOS keyboard: a buffer of 16 key words, scan code in the high byte and the
// character in the low byte.
#pragma once
#include <cstdint>

constexpr int keyboard_buffer_keys = 16;

// 0: wait for a key and take its word; 1: the waiting key's word (left in the buffer),
// or 0 when none waits; 2: the shift flags (always 0 here).
int bioskey(int cmd);

// The host's side: a key press. A full buffer drops it, as the BIOS does.
void kbd_push(uint16_t keyword);
void kbd_reset();
