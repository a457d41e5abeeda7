// The window host on SDL's dummy display: what reaches the window after each frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/sdl/sdl_host.h"
#include "platform/framebuffer.h"
#include "platform/machine.h"
#include "platform/machine_config.h"

namespace {

// "" when every pixel of the window shows the framebuffer's colour, else the first that
// does not.
std::string window_mismatch() {
    SDL_Window* window = SDL_GetWindowFromID(1);
    if (!window) return "no window";
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return std::string("no surface: ") + SDL_GetError();
    if (surface->w != screen_width || surface->h != screen_height) return "window not 1x";
    for (int y = 0; y < screen_height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < screen_width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, row + 4 * x, 4);
            const uint32_t want = palette_rgb[framebuffer[y][x] & 0x0F];
            if ((pixel & 0xFFFFFF) != want)
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                       std::to_string(want) + ", got " + std::to_string(pixel & 0xFFFFFF);
        }
    }
    return "";
}

void fill_rows(int first, int end, uint8_t colour) {
    for (int y = first; y < end; ++y) std::memset(framebuffer[y], colour, screen_width);
}

class SdlHost : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("SDL_RENDER_DRIVER");
        std::memset(framebuffer, 0, sizeof framebuffer);
        ASSERT_TRUE(sdl_host.open(machine_config{}));
    }
    void TearDown() override { sdl_host.close(); }
};

// Each frame changes some rows and keeps the rest: the window must show the whole
// picture, not only the rows of the latest change.
TEST_F(SdlHost, EveryFrameShowsTheWholePicture) {
    struct rows {
        int first, end;
    };
    struct change {
        const char* what;
        rows a, b; // {0, 0}: none
        uint8_t colour;
    };
    const change frames[] = {
        {"the first frame", {0, screen_height}, {0, 0}, 1},
        {"a band in the middle", {200, 260}, {0, 0}, 14},
        {"the top row alone", {0, 1}, {0, 0}, 15},
        {"the bottom row alone", {screen_height - 1, screen_height}, {0, 0}, 12},
        {"no change", {0, 0}, {0, 0}, 0},
        {"two rows far apart", {10, 11}, {470, 471}, 9},
        {"the middle band back as before", {200, 260}, {0, 0}, 1},
        {"the whole screen", {0, screen_height}, {0, 0}, 7},
    };
    for (const change& f : frames) {
        fill_rows(f.a.first, f.a.end, f.colour);
        fill_rows(f.b.first, f.b.end, f.colour);
        sdl_host.present();
        EXPECT_EQ(window_mismatch(), "") << "after " << f.what;
    }
}

// Colour numbers carry only four bits: anything above is not part of the colour. One pixel
// at a row's far end is a changed row.
TEST_F(SdlHost, ColoursComeThroughThePalette) {
    for (int c = 0; c < 16; ++c) fill_rows(c * 30, c * 30 + 30, uint8_t(c));
    sdl_host.present();
    EXPECT_EQ(window_mismatch(), "");
    framebuffer[259][screen_width - 1] = 0xF2;
    sdl_host.present();
    EXPECT_EQ(window_mismatch(), "");
}

void push_drop(uint32_t type, const char* text) {
    SDL_Event e{};
    e.type = type;
    e.drop.file = SDL_strdup(text);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Files dropped together reach the machine one by one in their order; dropped text is no
// file.
TEST_F(SdlHost, DroppedFilesReachTheMachineInTheirOrder) {
    machine_run_on(&sdl_host);
    push_drop(SDL_DROPFILE, "/music/first.flac");
    push_drop(SDL_DROPTEXT, "some text");
    push_drop(SDL_DROPFILE, "/music/second.wav");
    // The host asks the window system at most once a millisecond.
    const uint64_t give_up_us = sdl_host.now_us() + 1000000;
    while (!machine_file_dropped() && sdl_host.now_us() < give_up_us) sdl_host.pump();
    std::vector<std::string> taken;
    for (std::string path; machine_take_dropped_file(path);) taken.push_back(path);
    EXPECT_EQ(taken, (std::vector<std::string>{"/music/first.flac", "/music/second.wav"}));
    machine_start_bare();
}

} // namespace
