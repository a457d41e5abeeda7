/*
 * Writes the framebuffer or a caller's RGB rows as PNG, and reads a screenshot back into colour
 * numbers. Both kinds of picture go through one writer, which asks a row function in its source
 * description for each line and so need not know where the pixels lie. A screenshot written by
 * path is committed only once the PNG is complete and discarded if writing it fails, and a failure
 * is noted with the machine. The stream variants leave both the file and the status to the caller.
 */
#include "host/png/png_shot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/open_file.h"
#include "platform/output_file.h"

namespace {

// what names the kind of file before its name ("the screenshot "), or is empty.
bool cannot_write(const char* name, const std::string& why, const char* what = "the screenshot ") {
    std::fprintf(stderr, "fftscope: cannot write %s%s: %s\n", what, printable(name).c_str(),
                 why.c_str());
    return false;
}

// libpng requires that an error handler does not return, so this one keeps the message and jumps
// back to the setjmp in write_rows.
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    if (why) *why = message;
    png_longjmp(png, 1);
}

// What a PNG is written from: its size, its kind, and each row's bytes (made in scratch,
// a screen's row wide, or found in pixels).
struct png_source {
    const char* what; // for a message: "the screenshot ", or nothing
    int width, height;
    int colour_type;
    const png_byte* (*row)(const struct png_source& source, int y, png_byte* scratch);
    const uint8_t* pixels;
};

const png_byte* screen_row(const png_source&, int y, png_byte* scratch) {
    // The mask keeps each index within the 16 entries of the palette.
    for (int x = 0; x < screen_width; ++x) scratch[x] = framebuffer[y][x] & 0xF;
    return scratch;
}

const png_byte* rgb_row(const png_source& source, int y, png_byte*) {
    // Widened before multiplying so that a large picture cannot overflow int. Row 2 of a picture
    // 100 wide starts at byte 600.
    return source.pixels + static_cast<size_t>(y) * static_cast<size_t>(source.width) * 3;
}

// libpng's errors come back to the setjmp below with libpng's words, or the system's when a
// write failed.
bool write_rows(FILE* file, const char* name, const png_source& source) {
    std::string why;
    // Cleared so that an old value is not reported in place of libpng's own message.
    errno = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, png_failed, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Also true when png itself could not be made, since info is then null as well.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return cannot_write(name, "out of memory for the PNG writer", source.what);
    }
    // Below this point keep to plain locals such as the arrays: a longjmp past an object with a
    // destructor is undefined. png and info are set before it, because a local changed between
    // setjmp and the jump has no certain value afterwards.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return cannot_write(name, errno ? system_reason(errno) : why, source.what);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(source.width),
                 static_cast<png_uint_32>(source.height), 8, source.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (source.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        // Each cast keeps the low eight bits, so 0x55AAFF splits into 55, AA and FF.
        for (int i = 0; i < 16; ++i)
            palette[i] = {static_cast<png_byte>(palette_rgb[i] >> 16),
                          static_cast<png_byte>(palette_rgb[i] >> 8),
                          static_cast<png_byte>(palette_rgb[i])};
        png_set_PLTE(png, info, palette, 16);
    }
    png_write_info(png, info);
    png_byte scratch[screen_width];
    for (int y = 0; y < source.height; ++y) png_write_row(png, source.row(source, y, scratch));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_screen(FILE* file, const char* name) {
    const png_source screen = {"the screenshot ",      screen_width, screen_height,
                               PNG_COLOR_TYPE_PALETTE, screen_row,   nullptr};
    return write_rows(file, name, screen);
}

// Only an exact match counts, and -1 means there is none.
int colour_number(uint32_t rgb) {
    for (int i = 0; i < 16; ++i)
        if (palette_rgb[i] == rgb) return i;
    return -1;
}

bool map_to_colours(const std::vector<png_byte>& rgba, screen_image& pixels, const char* path) {
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const png_byte* p = &rgba[(static_cast<size_t>(y) * screen_width + x) * 4];
            const uint32_t rgb = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            // A pixel that is not fully opaque is refused even if its colour matches.
            const int colour = p[3] == 0xFF ? colour_number(rgb) : -1;
            if (colour < 0) {
                std::fprintf(stderr,
                             "%s: pixel (%d, %d) is #%06X alpha %d, not one of the 16 colours\n",
                             path, x, y, rgb, p[3]);
                // The pixels before this one are already overwritten, so after false the image is
                // a mix of old and new.
                return false;
            }
            pixels[y][x] = static_cast<uint8_t>(colour);
        }
    }
    return true;
}

bool write_file(const char* path) {
    output_file out;
    std::string why;
    if (!output_open(out, path, why)) return cannot_write(path, why);
    if (!write_screen(out.stream, path)) {
        output_discard(out);
        return false;
    }
    // cannot_write returns false, so the right side both reports a failed commit and supplies the
    // result.
    return output_commit(out, why) || cannot_write(path, why);
}

} // namespace

bool png_shot_write(const char* path) {
    const bool written = write_file(path);
    if (!written) machine_note_failure();
    return written;
}

bool png_shot_write_to(std::FILE* file, const char* name) {
    return write_screen(file, name);
}

bool png_rgb_write_to(std::FILE* file, const char* name, const uint8_t* pixels, int width,
                      int height) {
    const png_source picture = {"", width, height, PNG_COLOR_TYPE_RGB, rgb_row, pixels};
    return write_rows(file, name, picture);
}

bool png_shot_read(const char* path, screen_image& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "%s: cannot read as PNG: %s\n", path, image.message);
        return false;
    }
    if (image.width != screen_width || image.height != screen_height) {
        std::fprintf(stderr, "%s: %ux%u, not a %dx%d screenshot\n", path, image.width, image.height,
                     screen_width, screen_height);
        // The header was read, so libpng holds state that this early exit must free;
        // png_image_finish_read frees it itself, even when it fails.
        png_image_free(&image);
        return false;
    }
    // Set before the size is computed, which depends on it. libpng converts whatever the file
    // holds to four bytes a pixel, here 640 x 480 x 4 = 1228800 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: cannot read as PNG: %s\n", path, image.message);
        return false;
    }
    return map_to_colours(rgba, pixels, path);
}
