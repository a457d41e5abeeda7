// The entry point: the command line read, then the machine powered on, on the host and
// audio the environment names from those built in, and the program run on it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/fftscope.h"
#include "app/views.h"
#include "host/audio/ffmpeg_import.h"
#include "host/audio/sndfile_import.h"
#include "host/headless/file_audio.h"
#include "host/headless/headless_host.h"
#include "host/headless/null_audio.h"
#include "host/png/png_shot.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_host.h"
#include "platform/audio_device.h"
#include "platform/machine_config.h"
#include "platform/machine_start.h"
#include "platform/open_file.h"
#include "platform/output_file.h"

namespace {

const Host* const hosts[] = {&sdl_host, &headless_host, nullptr};
const AudioDevice* const backends[] = {&sdl_audio, &null_audio, &file_audio, nullptr};
// FFmpeg's libraries take what libsndfile refuses.
const SoundDecoder* const decoders[] = {&sndfile_decoder, &ffmpeg_decoder, nullptr};

// The program reads one file, as it always has; a desktop user is told about the rest.
void say_extra_files_are_ignored(const std::vector<std::string>& files) {
    if (files.size() > 1)
        std::fprintf(stderr, "fftscope: one file at a time: %s and what follows are ignored\n",
                     printable(files[1].c_str()).c_str());
}

struct run_file {
    const char* role;
    std::string path; // empty: not used by this run
};

// Every file the run reads, then every file it writes: an output that is the same file as
// one before it is refused (status 2) before anything is opened for writing.
void claim_files(const std::vector<run_file>& inputs, const std::vector<run_file>& outputs) {
    for (const run_file& f : inputs)
        if (!f.path.empty()) note_input_file(f.role, f.path);
    for (const run_file& f : outputs) {
        if (f.path.empty()) continue;
        const std::string clash = claim_output_file(f.role, f.path);
        if (clash.empty()) continue;
        std::fprintf(stderr, "fftscope: %s\n", clash.c_str());
        std::exit(2);
    }
}

std::string first_file(const std::vector<std::string>& files) {
    return files.empty() ? std::string() : files.front();
}

// The program's own argument vector: its name, then the files.
[[noreturn]] void run_program(char* name, const std::vector<std::string>& files) {
    say_extra_files_are_ignored(files);
    const machine_config config = machine_config_from_environment();
    const bool file_audio_used = audio_backend_name(config) == "file";
    const bool script_used = config.video == "headless";
    claim_files({{"the file", first_file(files)},
                 {"FFTSCOPE_AUDIO_IN", file_audio_used ? config.audio_in : ""},
                 {"FFTSCOPE_SCRIPT", script_used ? config.script : ""}},
                {{"FFTSCOPE_AUDIO_OUT", file_audio_used ? config.audio_out : ""},
                 {"FFTSCOPE_SHOT", config.shot}});
    machine_start(config, hosts, backends, decoders);
    std::vector<char*> argv = {name};
    for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    fftscope::main(static_cast<int>(argv.size()) - 1, argv.data());
}

// A PNG is no text for a terminal.
void refuse_picture_on_a_terminal(const char* option, const std::string& png) {
    if (png != "-" || !isatty(STDOUT_FILENO)) return;
    std::fprintf(stderr, "fftscope: %s - writes a PNG, and standard output is a terminal\n",
                 option);
    std::exit(2);
}

// Headless, on virtual time and without sound; the screen is drawn only for --png.
[[noreturn]] void run_batch_headless(const fftscope::command_line& line) {
    say_extra_files_are_ignored(line.files);
    refuse_picture_on_a_terminal("--png", line.batch.png);
    refuse_picture_on_a_terminal("--spectrogram", line.batch.spectrogram);
    claim_files({{"--batch", line.files.front()}}, {{"--csv", line.batch.csv},
                                                    {"--png", line.batch.png},
                                                    {"--spectrogram", line.batch.spectrogram},
                                                    {"--spectrum", line.batch.spectrum}});
    machine_config config = machine_config_from_environment();
    config.video = "headless";
    config.audio = "null";
    config.script.clear();
    config.shot.clear();
    config.until_quit = true;
    machine_start(config, hosts, backends, decoders);
    fftscope::run_batch(line, png_shot_write_to, png_rgb_write_to);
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
                     printable(line.refusal.c_str()).c_str());
        return 2;
    case action::batch: run_batch_headless(line);
    case action::run: run_program(argv[0], line.files);
    }
}
