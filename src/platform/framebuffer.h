// The VGA screen of the machine: 640 x 480 pixels, one colour number (0..15) each.
#pragma once
#include <cstdint>

constexpr int screen_width = 640;
constexpr int screen_height = 480;

extern uint8_t framebuffer[screen_height][screen_width];
// Set by every write; the machine clears it when it hands the screen to the host.
extern bool framebuffer_changed;

// The standard 16-colour palette as 0xRRGGBB.
extern const uint32_t palette_rgb[16];

void framebuffer_clear();
