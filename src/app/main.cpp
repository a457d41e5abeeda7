// The entry point: the command line read, then the machine powered on, on the host and
// audio the environment names from those built in, and the program run on it.
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/fftscope.h"
#include "app/views.h"
#include "host/audio/sndfile_import.h"
#include "host/headless/file_audio.h"
#include "host/headless/headless_host.h"
#include "host/headless/null_audio.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_host.h"
#include "platform/audio_device.h"
#include "platform/machine_config.h"
#include "platform/machine_start.h"

namespace {

const Host* const hosts[] = {&sdl_host, &headless_host, nullptr};
const AudioDevice* const backends[] = {&sdl_audio, &null_audio, &file_audio, nullptr};

// The program reads one file, as it always has; a desktop user is told about the rest.
void say_extra_files_are_ignored(const std::vector<std::string>& files) {
    if (files.size() > 1)
        std::fprintf(stderr, "fftscope: one file at a time: %s and what follows are ignored\n",
                     files[1].c_str());
}

// The program's own argument vector: its name, then the files.
[[noreturn]] void run_program(char* name, const std::vector<std::string>& files) {
    say_extra_files_are_ignored(files);
    machine_start(machine_config_from_environment(), hosts, backends, &sndfile_importer);
    std::vector<char*> argv = {name};
    for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    fftscope::main(static_cast<int>(argv.size()) - 1, argv.data());
}

// Headless, on virtual time and without sound; the screen at the end goes where --png says.
[[noreturn]] void run_batch_headless(const fftscope::command_line& line) {
    say_extra_files_are_ignored(line.files);
    machine_config config = machine_config_from_environment();
    config.video = "headless";
    config.audio = "null";
    config.script.clear();
    config.shot = line.batch.png;
    config.until_quit = true;
    machine_start(config, hosts, backends, &sndfile_importer);
    fftscope::run_batch(line);
}

} // namespace

int main(int argc, char** argv) {
    const fftscope::command_line line = fftscope::read_command_line(argc, argv);
    fftscope::start_views = line.views;
    using action = fftscope::command_line::action;
    switch (line.what) {
    case action::help: fftscope::print_usage(stdout); return 0;
    case action::version: std::printf("fftscope %s\n", FFTSCOPE_VERSION); return 0;
    case action::list_devices:
        for (const AudioDevice* const* b = backends; *b; ++b)
            if ((*b)->list_devices) (*b)->list_devices(stdout);
        return 0;
    case action::refused:
        std::fprintf(stderr, "fftscope: %s (fftscope --help says how to call it)\n",
                     line.refusal.c_str());
        return 2;
    case action::batch: run_batch_headless(line);
    case action::run: run_program(argv[0], line.files);
    }
}
