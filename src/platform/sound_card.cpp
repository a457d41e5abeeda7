/*
 * Resolves the configured name to a backend, closes the device opened before, installs the DMA
 * controller, then opens the backend and hands it to the DSP.
 */
#include "platform/sound_card.h"

#include <cstdlib>
#include <string>

#include "platform/audio_device.h"
#include "platform/dma8237.h"
#include "platform/dsp.h"
#include "platform/machine_config.h"
#include "platform/named_choice.h"

namespace {

const AudioDevice* opened = nullptr;

void close_opened() {
    if (opened && opened->close) opened->close();
    opened = nullptr;
}

} // namespace

void sound_card_install(const machine_config& config, const AudioDevice* const* backends) {
    const std::string name = audio_backend_name(config);
    const AudioDevice* device = find_named(name, backends);
    if (!device) refuse_unnamed("FFTSCOPE_AUDIO", name, "an audio backend", backends);
    sound_card_install(device, config);
}

void sound_card_install(const AudioDevice* device, const machine_config& config) {
    static bool close_at_exit = false;
    // Registered once, however often a card is installed.
    if (!close_at_exit) std::atexit(close_opened);
    close_at_exit = true;
    close_opened();
    dma8237_install();
    // A failed open leaves opened null, so close_opened will not close this device.
    if (!device->open(config)) return;
    opened = device;
    dsp_install(device);
}
