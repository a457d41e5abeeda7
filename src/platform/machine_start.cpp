#include "platform/machine_start.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/mouse_driver.h"
#include "platform/named_choice.h"
#include "platform/sound_card.h"
#include "platform/sound_import.h"

namespace {

const Host* opened = nullptr;

void close_host_at_exit() {
    if (opened && opened->close) opened->close();
}

// Registered before every other exit handler, so it runs after them all: an output that
// failed on the way out still turns the status to 1.
void fail_at_exit_after_a_failure() {
    if (!machine_failed()) return;
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

void machine_start(const machine_config& config, const Host* const* hosts,
                   const AudioDevice* const* backends, const SoundDecoder* const* decoders) {
    // Once a process, however often the machine starts (the tests start it many times).
    [[maybe_unused]] static const bool failure_watched =
        std::atexit(fail_at_exit_after_a_failure) == 0;
    const Host* host = find_named(config.video, hosts);
    if (!host) refuse_unnamed("FFTSCOPE_VIDEO", config.video, "a video host", hosts);
    if (!host->open(config)) std::exit(1);
    opened = host;
    [[maybe_unused]] static const bool closed_at_exit = std::atexit(close_host_at_exit) == 0;
    machine_run_on(host);
    mouse_driver_install();
    sound_card_install(config, backends);
    sound_import_install(decoders);
}
