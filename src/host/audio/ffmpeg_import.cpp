#include "host/audio/ffmpeg_import.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/sound_import.h"

namespace {

// The module lies beside the program in the build tree (the tests and the benchmarks one
// folder below it), and where the installed program's libraries go.
const char* const module_places[] = {"", "../", FFTSCOPE_MODULE_FROM_PROGRAM "/"};
constexpr const char* module_name = "fftscope-ffmpeg.so";

std::string program_folder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/') + 1);
}

// The module's decoder, loaded once; nullptr, said once, when it cannot be.
const SoundDecoder* loaded() {
    static const SoundDecoder* const decoder = [] {
        std::string why = "not found";
        const std::string folder = program_folder();
        for (const char* place : module_places) {
            const std::string path = folder + place + module_name;
            if (::access(path.c_str(), F_OK) != 0) continue;
            void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            const char* error = module ? nullptr : ::dlerror();
            if (module)
                if (void* table = ::dlsym(module, FFTSCOPE_FFMPEG_DECODER))
                    return static_cast<const SoundDecoder*>(table);
            why = error ? error : ::dlerror();
            break;
        }
        std::fprintf(stderr,
                     "fftscope: FFmpeg's decoders cannot be loaded (%s %s); only libsndfile's "
                     "kinds of file open\n",
                     module_name, why.c_str());
        return static_cast<const SoundDecoder*>(nullptr);
    }();
    return decoder;
}

// Without the module no file is of a kind this decoder knows: libsndfile's reason stands.
void* open(int fd, const char* name, SoundFormat& format, std::string& why) {
    const SoundDecoder* decoder = loaded();
    return decoder ? decoder->open(fd, name, format, why) : nullptr;
}

// A stream exists only once the module has opened it.
long read(void* stream, int16_t* to, size_t n, std::string& why) {
    return loaded()->read(stream, to, n, why);
}
bool seek(void* stream, uint64_t frame) {
    return loaded()->seek(stream, frame);
}
void close(void* stream) {
    loaded()->close(stream);
}

} // namespace

const SoundDecoder ffmpeg_decoder = {"ffmpeg", open, read, seek, close};
