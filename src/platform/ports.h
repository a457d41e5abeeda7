// The I/O port bus. A device claims a range of ports once; an unclaimed port reads FFh
// and ignores writes.
#pragma once
#include <cstdint>

using port_reader = uint8_t (*)(uint16_t port);
using port_writer = void (*)(uint16_t port, uint8_t value);

void ports_claim(uint16_t first, uint16_t count, port_reader in, port_writer out);
void ports_reset(); // releases every claim

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
