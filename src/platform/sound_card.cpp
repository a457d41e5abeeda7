#include "platform/sound_card.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio_device.h"
#include "platform/dma8237.h"
#include "platform/dsp.h"

namespace {

const AudioDevice* opened = nullptr;

void close_opened() {
    if (opened && opened->close) opened->close();
    opened = nullptr;
}

const char* backend_name() {
    const char* name = std::getenv("FFTSCOPE_AUDIO");
    if (name && *name) return name;
    const char* video = std::getenv("FFTSCOPE_VIDEO");
    return video && std::strcmp(video, "headless") == 0 ? "file" : "sdl";
}

[[noreturn]] void unknown_backend(const char* name) {
    std::fprintf(stderr, "fftscope: FFTSCOPE_AUDIO=%s is not an audio backend; choose one of:\n",
                 name);
    for (const AudioDevice* const* d = audio_device_table; *d; ++d)
        std::fprintf(stderr, "  %-10s %s\n", (*d)->name, (*d)->description);
    std::exit(1);
}

} // namespace

void sound_card_install() {
    const char* name = backend_name();
    for (const AudioDevice* const* d = audio_device_table; *d; ++d)
        if (std::strcmp((*d)->name, name) == 0) return sound_card_install(*d);
    unknown_backend(name);
}

void sound_card_install(const AudioDevice* device) {
    static bool close_at_exit = false;
    if (!close_at_exit) std::atexit(close_opened);
    close_at_exit = true;
    close_opened();
    dma8237_install();
    if (!device->open()) return;
    opened = device;
    dsp_install(device);
}
