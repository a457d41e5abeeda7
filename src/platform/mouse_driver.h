// The mouse driver behind interrupt 33h (functions 0 to 0Ah and 15h to 17h), carried by
// the host's pointer. Positions are in the 640 x 480 screen's pixels.
#pragma once
#include <cstdint>

void mouse_driver_install(); // claims interrupt 33h
void mouse_driver_remove();  // no driver: interrupt 33h returns AX unchanged

// The host's side.
void mouse_host_motion(int x, int y);
void mouse_host_buttons(uint16_t mask); // bit 0 left, bit 1 right, bit 2 middle
