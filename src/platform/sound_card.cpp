#include "platform/sound_card.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio_device.h"
#include "platform/dma8237.h"
#include "platform/dsp.h"
#include "platform/machine_config.h"

namespace {

const AudioDevice* opened = nullptr;

void close_opened() {
    if (opened && opened->close) opened->close();
    opened = nullptr;
}

[[noreturn]] void unknown_backend(const std::string& name, const AudioDevice* const* backends) {
    std::fprintf(stderr, "fftscope: FFTSCOPE_AUDIO=%s is not an audio backend; choose one of:\n",
                 name.c_str());
    for (const AudioDevice* const* d = backends; *d; ++d)
        std::fprintf(stderr, "  %-10s %s\n", (*d)->name, (*d)->description);
    std::exit(1);
}

} // namespace

void sound_card_install(const machine_config& config, const AudioDevice* const* backends) {
    const std::string name = audio_backend_name(config);
    for (const AudioDevice* const* d = backends; *d; ++d)
        if (name == (*d)->name) return sound_card_install(*d, config);
    unknown_backend(name, backends);
}

void sound_card_install(const AudioDevice* device, const machine_config& config) {
    static bool close_at_exit = false;
    if (!close_at_exit) std::atexit(close_opened);
    close_at_exit = true;
    close_opened();
    dma8237_install();
    if (!device->open(config)) return;
    opened = device;
    dsp_install(device);
}
