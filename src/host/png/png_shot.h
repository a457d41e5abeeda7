// Screenshots: the framebuffer as an 8-bit paletted PNG with the 16-colour palette, and
// such a file read back into colour numbers; and pictures of 24-bit colour.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/framebuffer.h"

using screen_image = uint8_t[screen_height][screen_width];

// Both return false after printing why on stderr; a screenshot that cannot be written
// also turns the run's status to 1.
bool png_shot_write(const char* path);
// Into a stream the caller opened and closes, named name in a message; no status noted.
bool png_shot_write_to(std::FILE* file, const char* name);
// A picture of width x height pixels, rows of red, green and blue bytes from the top, as a
// 24-bit PNG into a stream the caller opened and closes, named name in a message.
bool png_rgb_write_to(std::FILE* file, const char* name, const uint8_t* pixels, int width,
                      int height);
// Accepts only 640 x 480 images whose every pixel is exactly one of the 16 colours.
bool png_shot_read(const char* path, screen_image& pixels);
