/*
 * Starts from the struct's defaults and overwrites each text field whose variable holds something;
 * until_quit keeps its default, since no variable sets it.
 */
#include "platform/machine_config.h"

#include <cstdlib>

namespace {

void take(const char* name, std::string& into) {
    // A variable set to nothing counts as unset, so an empty FFTSCOPE_VIDEO still leaves video at
    // "sdl".
    if (const char* value = std::getenv(name); value && *value) into = value;
}

} // namespace

machine_config machine_config_from_environment() {
    machine_config c;
    take("FFTSCOPE_VIDEO", c.video);
    take("FFTSCOPE_AUDIO", c.audio);
    take("FFTSCOPE_AUDIO_IN", c.audio_in);
    take("FFTSCOPE_AUDIO_OUT", c.audio_out);
    take("FFTSCOPE_AUDIO_INPUT", c.audio_input);
    take("FFTSCOPE_AUDIO_OUTPUT", c.audio_output);
    take("FFTSCOPE_SCRIPT", c.script);
    take("FFTSCOPE_SHOT", c.shot);
    return c;
}

std::string audio_backend_name(const machine_config& config) {
    if (!config.audio.empty()) return config.audio;
    return config.video == "headless" ? "file" : "sdl";
}
