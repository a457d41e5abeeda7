#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "host/png/png_shot.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/mouse_driver.h"
#include "platform/pc_keys.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
uint64_t counter_at_open = 0;
uint64_t counter_hz = 1;
uint16_t buttons = 0;
bool closing = false;
bool present_failure_told = false;
uint8_t on_screen[screen_height][screen_width]; // the picture in the texture
bool shown_valid = false;
// The software renderer draws into the window's own surface, which keeps the picture
// between frames: at whole-pixel scale a frame need only redraw the rows that changed.
bool software_renderer = false;
bool window_keeps_picture = false;

bool sdl_failed(const char* call) {
    std::fprintf(stderr, "fftscope: %s failed: %s\n", call, SDL_GetError());
    return false;
}

struct key_pair {
    SDL_Scancode sdl;
    pc_key pc;
};

// Keys by position, so the layout the user has set does not move the scan codes.
constexpr key_pair key_map[] = {
    {SDL_SCANCODE_ESCAPE, pc_key::esc},
    {SDL_SCANCODE_1, pc_key::n1},
    {SDL_SCANCODE_2, pc_key::n2},
    {SDL_SCANCODE_3, pc_key::n3},
    {SDL_SCANCODE_4, pc_key::n4},
    {SDL_SCANCODE_5, pc_key::n5},
    {SDL_SCANCODE_6, pc_key::n6},
    {SDL_SCANCODE_7, pc_key::n7},
    {SDL_SCANCODE_8, pc_key::n8},
    {SDL_SCANCODE_9, pc_key::n9},
    {SDL_SCANCODE_0, pc_key::n0},
    {SDL_SCANCODE_MINUS, pc_key::minus},
    {SDL_SCANCODE_EQUALS, pc_key::equals},
    {SDL_SCANCODE_BACKSPACE, pc_key::backspace},
    {SDL_SCANCODE_TAB, pc_key::tab},
    {SDL_SCANCODE_Q, pc_key::q},
    {SDL_SCANCODE_W, pc_key::w},
    {SDL_SCANCODE_E, pc_key::e},
    {SDL_SCANCODE_R, pc_key::r},
    {SDL_SCANCODE_T, pc_key::t},
    {SDL_SCANCODE_Y, pc_key::y},
    {SDL_SCANCODE_U, pc_key::u},
    {SDL_SCANCODE_I, pc_key::i},
    {SDL_SCANCODE_O, pc_key::o},
    {SDL_SCANCODE_P, pc_key::p},
    {SDL_SCANCODE_LEFTBRACKET, pc_key::lbracket},
    {SDL_SCANCODE_RIGHTBRACKET, pc_key::rbracket},
    {SDL_SCANCODE_RETURN, pc_key::enter},
    {SDL_SCANCODE_A, pc_key::a},
    {SDL_SCANCODE_S, pc_key::s},
    {SDL_SCANCODE_D, pc_key::d},
    {SDL_SCANCODE_F, pc_key::f},
    {SDL_SCANCODE_G, pc_key::g},
    {SDL_SCANCODE_H, pc_key::h},
    {SDL_SCANCODE_J, pc_key::j},
    {SDL_SCANCODE_K, pc_key::k},
    {SDL_SCANCODE_L, pc_key::l},
    {SDL_SCANCODE_SEMICOLON, pc_key::semicolon},
    {SDL_SCANCODE_APOSTROPHE, pc_key::apostrophe},
    {SDL_SCANCODE_GRAVE, pc_key::grave},
    {SDL_SCANCODE_BACKSLASH, pc_key::backslash},
    {SDL_SCANCODE_Z, pc_key::z},
    {SDL_SCANCODE_X, pc_key::x},
    {SDL_SCANCODE_C, pc_key::c},
    {SDL_SCANCODE_V, pc_key::v},
    {SDL_SCANCODE_B, pc_key::b},
    {SDL_SCANCODE_N, pc_key::n},
    {SDL_SCANCODE_M, pc_key::m},
    {SDL_SCANCODE_COMMA, pc_key::comma},
    {SDL_SCANCODE_PERIOD, pc_key::period},
    {SDL_SCANCODE_SLASH, pc_key::slash},
    {SDL_SCANCODE_SPACE, pc_key::space},
    {SDL_SCANCODE_F1, pc_key::f1},
    {SDL_SCANCODE_F2, pc_key::f2},
    {SDL_SCANCODE_F3, pc_key::f3},
    {SDL_SCANCODE_F4, pc_key::f4},
    {SDL_SCANCODE_F5, pc_key::f5},
    {SDL_SCANCODE_F6, pc_key::f6},
    {SDL_SCANCODE_F7, pc_key::f7},
    {SDL_SCANCODE_F8, pc_key::f8},
    {SDL_SCANCODE_F9, pc_key::f9},
    {SDL_SCANCODE_F10, pc_key::f10},
    {SDL_SCANCODE_F11, pc_key::f11},
    {SDL_SCANCODE_F12, pc_key::f12},
    {SDL_SCANCODE_HOME, pc_key::home},
    {SDL_SCANCODE_UP, pc_key::up},
    {SDL_SCANCODE_PAGEUP, pc_key::pgup},
    {SDL_SCANCODE_LEFT, pc_key::left},
    {SDL_SCANCODE_RIGHT, pc_key::right},
    {SDL_SCANCODE_END, pc_key::end},
    {SDL_SCANCODE_DOWN, pc_key::down},
    {SDL_SCANCODE_PAGEDOWN, pc_key::pgdn},
    {SDL_SCANCODE_INSERT, pc_key::insert},
    {SDL_SCANCODE_DELETE, pc_key::del},
    {SDL_SCANCODE_KP_0, pc_key::kp0},
    {SDL_SCANCODE_KP_1, pc_key::kp1},
    {SDL_SCANCODE_KP_2, pc_key::kp2},
    {SDL_SCANCODE_KP_3, pc_key::kp3},
    {SDL_SCANCODE_KP_4, pc_key::kp4},
    {SDL_SCANCODE_KP_5, pc_key::kp5},
    {SDL_SCANCODE_KP_6, pc_key::kp6},
    {SDL_SCANCODE_KP_7, pc_key::kp7},
    {SDL_SCANCODE_KP_8, pc_key::kp8},
    {SDL_SCANCODE_KP_9, pc_key::kp9},
    {SDL_SCANCODE_KP_PERIOD, pc_key::kp_period},
    {SDL_SCANCODE_KP_DIVIDE, pc_key::kp_divide},
    {SDL_SCANCODE_KP_MULTIPLY, pc_key::kp_multiply},
    {SDL_SCANCODE_KP_MINUS, pc_key::kp_minus},
    {SDL_SCANCODE_KP_PLUS, pc_key::kp_plus},
    {SDL_SCANCODE_KP_ENTER, pc_key::kp_enter},
};

pc_key pc_key_of(SDL_Scancode code) {
    for (const key_pair& k : key_map)
        if (k.sdl == code) return k.pc;
    return pc_key::none;
}

pc_modifiers pc_modifiers_of(Uint16 mod) {
    pc_modifiers m;
    m.shift = mod & KMOD_SHIFT;
    m.ctrl = mod & KMOD_CTRL;
    m.alt = mod & KMOD_ALT;
    m.numlock = mod & KMOD_NUM;
    return m;
}

constexpr int scales[] = {2, 1};

// The largest scale whose window fits the desktop's usable area.
int opening_scale() {
    SDL_Rect room;
    if (SDL_GetDisplayUsableBounds(0, &room) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            sdl_failed("SDL_GetDesktopDisplayMode");
            return 1;
        }
        room = {0, 0, mode.w, mode.h};
    }
    for (int s : scales)
        if (screen_width * s <= room.w && screen_height * s <= room.h) return s;
    return 1;
}

// Whole multiples keep the font's pixels even; a window smaller than the screen scales
// down smoothly instead.
void update_scaling() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
        sdl_failed("SDL_GetRendererOutputSize");
        return;
    }
    const bool fits = w >= screen_width && h >= screen_height;
    if (SDL_RenderSetIntegerScale(renderer, fits ? SDL_TRUE : SDL_FALSE) != 0)
        sdl_failed("SDL_RenderSetIntegerScale");
    window_keeps_picture = software_renderer && fits;
}

bool set_up_renderer() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return sdl_failed("SDL_GetRendererInfo");
    software_renderer = info.flags & SDL_RENDERER_SOFTWARE;
    if (SDL_RenderSetLogicalSize(renderer, screen_width, screen_height) != 0)
        return sdl_failed("SDL_RenderSetLogicalSize");
    update_scaling();
    return true;
}

// OpenGL rasterised on the CPU (Xvfb, a virtual machine) costs several times what the
// software renderer does for the same picture. Asked for only while the GL renderer's
// context is current; a renderer the user chose is kept.
bool gl_is_software() {
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (chosen && *chosen) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using get_string = const unsigned char*(SDLCALL*)(unsigned);
    constexpr unsigned gl_renderer = 0x1F01;
    const auto gl_get_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = gl_get_string ? gl_get_string(gl_renderer) : nullptr;
    if (!name) return false;
    const std::string rasteriser(reinterpret_cast<const char*>(name));
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (rasteriser.find(cpu) != std::string::npos) return true;
    return false;
}

// Without a graphics driver (a dummy display, say) the software renderer does the job:
// only when both fail is that worth a message.
bool create_renderer() {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer && !gl_is_software()) return set_up_renderer();
    const std::string accelerated_error = renderer ? "" : SDL_GetError();
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer) return set_up_renderer();
    std::fprintf(stderr, "fftscope: SDL_CreateRenderer failed: %s (accelerated), %s (software)\n",
                 accelerated_error.c_str(), SDL_GetError());
    return false;
}

// A frame that cannot be shown is told once; the program goes on regardless.
void present_failed(const char* call) {
    if (present_failure_told) return;
    present_failure_told = true;
    sdl_failed(call);
}

struct row_band {
    int first, end; // rows [first, end)
};

bool row_on_screen(int y) {
    return std::memcmp(on_screen[y], framebuffer[y], screen_width) == 0;
}

// The program redraws a few regions at a time: one band from the first changed row to the
// last covers them at the cost of a couple of row compares.
row_band changed_rows() {
    if (!shown_valid) return {0, screen_height};
    int first = 0;
    while (first < screen_height && row_on_screen(first)) ++first;
    int end = screen_height;
    while (end > first && row_on_screen(end - 1)) --end;
    return {first, end};
}

// Two pixels' colours, the first in the low nibble, to their two texture pixels: one
// lookup and one store per pair.
uint32_t pixel_pairs[256][2];

void fill_pixel_pairs() {
    for (int i = 0; i < 256; ++i) {
        pixel_pairs[i][0] = palette_rgb[i & 0x0F];
        pixel_pairs[i][1] = palette_rgb[i >> 4];
    }
}

void expand_row(const uint8_t* colours, uint8_t* pixels) {
    static_assert(screen_width % 2 == 0);
    for (int x = 0; x < screen_width; x += 2) {
        const int pair = (colours[x] & 0x0F) | (colours[x + 1] & 0x0F) << 4;
        std::memcpy(pixels + x * 4, pixel_pairs[pair], sizeof pixel_pairs[pair]);
    }
}

// 8-bit indexed textures are not available everywhere: expand through the palette.
void upload_rows(row_band band) {
    const int rows = band.end - band.first;
    const SDL_Rect rect = {0, band.first, screen_width, rows};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, &rect, &pixels, &pitch) != 0)
        return present_failed("SDL_LockTexture");
    std::memcpy(on_screen[band.first], framebuffer[band.first], size_t(rows) * screen_width);
    shown_valid = true;
    for (int y = 0; y < rows; ++y)
        expand_row(on_screen[band.first + y], static_cast<uint8_t*>(pixels) + y * pitch);
    SDL_UnlockTexture(texture);
}

// What a locked texture held before is not kept, so each run of changed rows is locked
// on its own and rows in between are left alone.
void upload_changed(row_band band) {
    if (!shown_valid) return upload_rows(band);
    for (int y = band.first; y < band.end;) {
        if (row_on_screen(y)) {
            ++y;
            continue;
        }
        const int first = y;
        while (y < band.end && !row_on_screen(y)) ++y;
        upload_rows({first, y});
    }
}

void render() {
    if (SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) != 0)
        return present_failed("SDL_SetRenderDrawColor");
    if (SDL_RenderClear(renderer) != 0) return present_failed("SDL_RenderClear");
    if (SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0)
        return present_failed("SDL_RenderCopy");
    SDL_RenderPresent(renderer);
}

void release_all() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    software_renderer = window_keeps_picture = false;
    window = nullptr;
    SDL_Quit();
}

// Without a display SDL falls back to a driver that shows nothing; a window nobody can see
// is never what was asked for, unless SDL_VIDEODRIVER names that driver.
bool display_reachable() {
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen && *chosen) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* invisible : {"offscreen", "dummy"}) {
        if (!driver || std::strcmp(driver, invisible) != 0) continue;
        std::fprintf(stderr,
                     "fftscope: no display to open a window on (SDL offers only its %s "
                     "driver); FFTSCOPE_VIDEO=headless runs without one\n",
                     driver);
        return false;
    }
    return true;
}

// X takes the window's title (UTF-8: a file's name, the dash) only under a UTF-8 locale:
// the user's, or else C.UTF-8.
void use_utf8_text() {
    if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool open_window() {
    use_utf8_text();
    // A software renderer draws straight to the window, without going through OpenGL.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr,
                     "fftscope: no display to open a window on (SDL_Init: %s); "
                     "FFTSCOPE_VIDEO=headless runs without one\n",
                     SDL_GetError());
        return false;
    }
    if (!display_reachable()) return false;
    const int scale = opening_scale();
    window = SDL_CreateWindow("fftscope", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              screen_width * scale, screen_height * scale, SDL_WINDOW_RESIZABLE);
    if (!window) return sdl_failed("SDL_CreateWindow");
    if (!create_renderer()) return false;
    // Without an alpha channel the copy to the window is a plain copy, not a blend.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                screen_width, screen_height);
    if (!texture) return sdl_failed("SDL_CreateTexture");
    fill_pixel_pairs();
    // Drawn whole once, so that later frames may redraw only their changed rows.
    upload_rows({0, screen_height});
    render();
    return true;
}

std::string shot_at_close;

// A window left from before (a test opens the host again) goes first.
bool open(const machine_config& config) {
    if (window) release_all();
    shot_at_close = config.shot;
    closing = false;
    buttons = 0;
    present_failure_told = false;
    shown_valid = false;
    if (!open_window()) {
        release_all();
        return false;
    }
    counter_hz = SDL_GetPerformanceFrequency();
    counter_at_open = SDL_GetPerformanceCounter();
    return true;
}

// The process is ending and takes its window with it. SDL is not torn down here: the exit
// may come from the display itself going away, and tearing down would wait on it for ever.
void close() {
    if (!shot_at_close.empty()) png_shot_write(shot_at_close.c_str());
}

void render_rows(row_band band) {
    if (!window_keeps_picture) return render();
    const SDL_Rect rows = {0, band.first, screen_width, band.end - band.first};
    if (SDL_RenderCopy(renderer, texture, &rows, &rows) != 0)
        return present_failed("SDL_RenderCopy");
    SDL_RenderPresent(renderer);
}

// The program overdraws its trace every pass, so a frame marked changed is often the same
// picture: skipping those keeps a still screen nearly free.
void present() {
    const row_band band = changed_rows();
    if (band.first == band.end) return;
    upload_changed(band);
    render_rows(band);
}

void request_close() {
    if (closing) return;
    closing = true;
    machine_request_close();
}

// F12 belongs to the window, not to the program's keyboard: the screen as a PNG in the
// working directory, named by the time, with a number behind it for a second in a second.
void save_screen() {
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::string name = std::string("fftscope-") + stamp + ".png";
    for (int n = 2; std::filesystem::exists(name); ++n)
        name = std::string("fftscope-") + stamp + "-" + std::to_string(n) + ".png";
    if (png_shot_write(name.c_str()))
        std::fprintf(stderr, "fftscope: saved the screen as %s\n", name.c_str());
}

void key_down(const SDL_KeyboardEvent& key) {
    if (key.keysym.scancode == SDL_SCANCODE_F12) {
        if (!key.repeat) save_screen();
        return;
    }
    const pc_key k = pc_key_of(key.keysym.scancode);
    if (k == pc_key::none) return;
    if (const uint16_t word = pc_keyword(k, pc_modifiers_of(key.keysym.mod))) kbd_push(word);
}

// With a logical size set SDL reports screen coordinates, beyond the edges in the bars.
void pointer_at(int x, int y) {
    mouse_host_motion(std::clamp(x, 0, screen_width - 1), std::clamp(y, 0, screen_height - 1));
}

uint16_t button_bit(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

void mouse_button(const SDL_MouseButtonEvent& b) {
    pointer_at(b.x, b.y);
    const uint16_t bit = button_bit(b.button);
    buttons = b.state == SDL_PRESSED ? buttons | bit : buttons & ~bit;
    mouse_host_buttons(buttons);
}

void window_event(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: request_close(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        update_scaling();
        render();
        break;
    case SDL_WINDOWEVENT_EXPOSED: render(); break;
    default: break;
    }
}

// Each file of a drop comes as an event of its own, in the order they were dropped; dropped
// text is not a file, but its copy is freed as the file's name is.
void drop(const SDL_DropEvent& d) {
    if (d.type == SDL_DROPFILE && d.file) machine_drop_file(d.file);
    SDL_free(d.file);
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: request_close(); break;
    case SDL_WINDOWEVENT: window_event(e.window); break;
    case SDL_KEYDOWN: key_down(e.key); break;
    case SDL_MOUSEMOTION: pointer_at(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: mouse_button(e.button); break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT: drop(e.drop); break;
    default: break;
    }
}

uint64_t now_us();

// Every device poll pumps, thousands of times a second while audio streams; asking the
// window system more than once a millisecond only costs system calls.
constexpr uint64_t pump_interval_us = 1000;
uint64_t last_pump_us = 0;

void pump() {
    const uint64_t now = now_us();
    if (now - last_pump_us < pump_interval_us) return;
    last_pump_us = now;
    SDL_Event e;
    while (!closing && SDL_PollEvent(&e)) handle(e);
}

// Split so that hours of counting cannot overflow the multiplication.
uint64_t now_us() {
    const uint64_t ticks = SDL_GetPerformanceCounter() - counter_at_open;
    return ticks / counter_hz * 1000000 + ticks % counter_hz * 1000000 / counter_hz;
}

void sleep_until_us(uint64_t t) {
    for (uint64_t now = now_us(); now < t; now = now_us())
        std::this_thread::sleep_for(std::chrono::microseconds(t - now));
}

void show_pointer(bool shown) {
    if (SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE) < 0) sdl_failed("SDL_ShowCursor");
}

bool keys_can_come() {
    return true;
}

void set_title(const char* title) {
    if (window) SDL_SetWindowTitle(window, title);
}

} // namespace

const Host sdl_host = {
    .name = "sdl",
    .description = "a window on the desktop, with its keyboard and mouse",
    .open = open,
    .close = close,
    .pump = pump,
    .present = present,
    .now_us = now_us,
    .sleep_until_us = sleep_until_us,
    .show_pointer = show_pointer,
    .keys_can_come = keys_can_come,
    .set_title = set_title,
};
