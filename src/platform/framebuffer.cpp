#include "platform/framebuffer.h"

#include <cstring>

uint8_t framebuffer[screen_height][screen_width];
bool framebuffer_changed = false;

// The VGA's default 16 colours; brown (6) has its green halved rather than darkened.
const uint32_t palette_rgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void framebuffer_clear() {
    std::memset(framebuffer, 0, sizeof framebuffer);
    framebuffer_changed = true;
}
