/*
 * Brings the machine to a known state, either bare with its parts reset one by one and graphics
 * opened before the program's own reset, or through the regular start with a configuration that
 * names the headless host and null audio.
 */
#include "support/machine_fixture.h"

#include "app/startup.h"
#include "host/headless/headless_host.h"
#include "host/headless/null_audio.h"
#include "platform/arena.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/machine_start.h"
#include "platform/ports.h"

void reset_machine() {
    machine_start_bare();
    arena_reset();
    ports_reset();
    kbd_reset();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    fftscope::reset_program();
}

void start_headless_machine(const std::string& script_path) {
    machine_config config;
    config.video = "headless";
    config.audio = "null";
    config.script = script_path;
    // Each list offers one choice and ends with a null pointer.
    static const Host* const hosts[] = {&headless_host, nullptr};
    static const AudioDevice* const backends[] = {&null_audio, nullptr};
    machine_start(config, hosts, backends);
}
