// The entry point: power the machine on, on the host and audio the environment names from
// those built in, then run the program on it.
#include "app/fftscope.h"
#include "host/headless/file_audio.h"
#include "host/headless/headless_host.h"
#include "host/headless/null_audio.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_host.h"
#include "platform/machine_config.h"
#include "platform/machine_start.h"

namespace {

const Host* const hosts[] = {&sdl_host, &headless_host, nullptr};
const AudioDevice* const backends[] = {&sdl_audio, &null_audio, &file_audio, nullptr};

} // namespace

int main(int argc, char** argv) {
    machine_start(machine_config_from_environment(), hosts, backends);
    fftscope::main(argc, argv);
}
