#include "host/sdl/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sdl/device_queues.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_config.h"

namespace {

// Both devices run at one fixed format; SDL converts for the hardware.
constexpr SDL_AudioFormat device_format = AUDIO_S16SYS;
constexpr uint32_t device_frame_bytes = 2;

SDL_AudioDeviceID playback = 0;
SDL_AudioDeviceID recording = 0;
// The devices asked for by name; empty for the system's default.
std::string input_name, output_name;
// The devices stop when the sound server or the hardware goes away. The card goes on in
// silence, paced by the clock, while the devices are looked for again every second.
constexpr uint64_t retry_interval_us = 1000000;
bool devices_lost = false;
uint64_t last_retry_us = 0;
// An open playback device runs its thread and plays silence even while paused, so one
// that SDL lists is opened only when the card first plays.
bool playback_deferred = false;
bool playback_paused = false; // opened late, until its first sound is queued

CaptureQueue captured;
PlaybackQueue queued;

// The devices' own clock, which their callbacks can read on SDL's thread.
uint64_t device_now_us() {
    const uint64_t ticks = SDL_GetPerformanceCounter(), hz = SDL_GetPerformanceFrequency();
    return ticks / hz * 1000000 + ticks % hz * 1000000 / hz;
}

void SDLCALL on_capture(void*, Uint8* stream, int len) {
    captured.arrived(reinterpret_cast<const int16_t*>(stream), uint32_t(len) / device_frame_bytes,
                     device_now_us());
}

void SDLCALL on_playback(void*, Uint8* stream, int len) {
    queued.fill(reinterpret_cast<int16_t*>(stream), uint32_t(len) / device_frame_bytes);
}

// Opens the chosen (or the default) device of one side, paused; on failure keeps SDL's
// reason in *why.
SDL_AudioDeviceID open_device(bool capture, std::string* why) {
    SDL_AudioSpec want{};
    want.freq = device_rate_hz;
    want.format = device_format;
    want.channels = 1;
    want.samples = device_buffer_frames;
    want.callback = capture ? on_capture : on_playback;
    SDL_AudioSpec have{};
    const std::string& name = capture ? input_name : output_name;
    const SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), capture, &want, &have, 0);
    if (!dev) {
        *why = SDL_GetError();
        return 0;
    }
    if (capture) captured.device_period(uint64_t(have.samples) * 1000000 / uint64_t(have.freq));
    return dev;
}

SDL_AudioDeviceID open_running(bool capture, std::string* why) {
    const SDL_AudioDeviceID dev = open_device(capture, why);
    if (dev) SDL_PauseAudioDevice(dev, 0);
    return dev;
}

void close_devices() {
    if (playback) SDL_CloseAudioDevice(playback);
    if (recording) SDL_CloseAudioDevice(recording);
    playback = recording = 0;
    playback_deferred = playback_paused = false;
    captured.clear();
    queued.clear();
}

void close_sdl() {
    close_devices();
    captured.close();
    queued.close();
    devices_lost = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void tell_missing_output(const std::string& why) {
    std::fprintf(
        stderr,
        "fftscope: no audio output (SDL_OpenAudioDevice: %s); the card plays into silence\n",
        why.c_str());
}

// The capture device running, the playback device opened when the card first plays
// (where SDL lists an output and the input opened; otherwise now, since only opening one
// tells whether there is any device at all). False when neither side opened.
bool open_devices(std::string& recording_why, std::string& playback_why) {
    recording = open_running(true, &recording_why);
    playback_deferred = recording && SDL_GetNumAudioDevices(0) > 0;
    if (!playback_deferred) playback = open_running(false, &playback_why);
    return playback || recording;
}

void print_device_names(std::FILE* to, bool capture) {
    const int count = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < count; ++i) std::fprintf(to, "  %s\n", SDL_GetAudioDeviceName(i, capture));
}

// A device asked for by name must be one SDL lists: else the list, and the run stops.
void check_named(const std::string& name, bool capture, const char* variable) {
    if (name.empty()) return;
    // SDL may look for the hardware again each time it counts the devices.
    const int count = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < count; ++i)
        if (const char* listed = SDL_GetAudioDeviceName(i, capture); listed && name == listed)
            return;
    std::fprintf(stderr, "fftscope: %s=%s is not a %s device; these are:\n", variable, name.c_str(),
                 capture ? "capture" : "playback");
    print_device_names(stderr, capture);
    std::exit(1);
}

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Where no sound server answers, SDL falls back to ALSA, whose library writes a screenful
// of its own errors to stderr for a machine without a sound card; SDL's message says the
// same in a line of ours. The library is the one SDL loads, where it is installed at all.
void quiet_alsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(ignore_alsa_error);
}

bool init_audio() {
    quiet_alsa();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

bool open_sdl(const machine_config& config) {
    if (!init_audio()) {
        std::fprintf(stderr,
                     "fftscope: no audio device (SDL_InitSubSystem: %s); FFTSCOPE_AUDIO=null "
                     "runs without one\n",
                     SDL_GetError());
        return false;
    }
    input_name = config.audio_input;
    output_name = config.audio_output;
    check_named(input_name, true, "FFTSCOPE_AUDIO_INPUT");
    check_named(output_name, false, "FFTSCOPE_AUDIO_OUTPUT");
    // A driver lost and looked for again is the one found now, not another.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, SDL_GetCurrentAudioDriver());
    captured.open();
    queued.open();
    std::string playback_why, recording_why;
    if (!open_devices(recording_why, playback_why)) {
        std::fprintf(stderr,
                     "fftscope: no audio device at all (SDL_OpenAudioDevice: %s); "
                     "FFTSCOPE_AUDIO=null runs without one\n",
                     playback_why.c_str());
        close_sdl();
        return false;
    }
    if (!playback && !playback_deferred) tell_missing_output(playback_why);
    if (!recording)
        std::fprintf(
            stderr,
            "fftscope: no audio input (SDL_OpenAudioDevice: %s); the card records silence\n",
            recording_why.c_str());
    return true;
}

bool stopped(SDL_AudioDeviceID dev) {
    return dev && SDL_GetAudioDeviceStatus(dev) == SDL_AUDIO_STOPPED;
}

// Once a second while lost: the audio system started afresh, which finds a sound server
// that has come back, and the devices opened again.
void look_for_devices() {
    const uint64_t now = machine_now_us();
    if (now - last_retry_us < retry_interval_us) return;
    last_retry_us = now;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!init_audio()) return;
    std::string recording_why, playback_why;
    if (!open_devices(recording_why, playback_why)) return;
    devices_lost = false;
    std::fprintf(stderr, "fftscope: the audio devices are back\n");
}

// Asked at every transfer: a device that stopped is told once, then looked for.
void follow_devices() {
    if (devices_lost) return look_for_devices();
    if (!stopped(recording) && !stopped(playback)) return;
    std::fprintf(stderr,
                 "fftscope: the audio devices went away; the card goes on in silence and looks "
                 "for them every second\n");
    close_devices();
    devices_lost = true;
    last_retry_us = machine_now_us();
}

// The playback device, opened the first time the card plays.
SDL_AudioDeviceID playback_device() {
    if (!playback_deferred) return playback;
    playback_deferred = false;
    std::string why;
    playback = open_device(false, &why);
    playback_paused = playback != 0;
    if (!playback) tell_missing_output(why);
    return playback;
}

// A live device keeps its own pace only where the machine's clock is real.
bool clock_is_real() {
    const Host* host = machine_host();
    return host && host->now_us;
}
bool capture_live() {
    follow_devices();
    return recording && clock_is_real();
}
// Asked as a playback transfer begins, so the device is open before its time runs.
bool playback_live() {
    follow_devices();
    return !devices_lost && playback_device() && clock_is_real();
}

void capture_start(uint32_t rate_hz, uint32_t block_len) {
    if (recording) captured.start(rate_hz, block_len, device_now_us());
}

uint32_t capture(uint8_t* dst, uint32_t max) {
    return recording ? captured.take(dst, max, device_now_us()) : 0;
}

void play(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    if (devices_lost || !playback_device()) return;
    queued.play(src, n, rate_hz, playback_paused);
    if (playback_paused) SDL_PauseAudioDevice(playback, 0);
    playback_paused = false;
}

uint64_t play_queued_us() {
    return playback ? queued.queued_us() : 0;
}

uint64_t capture_due_us() {
    return recording ? captured.due_us(device_now_us()) : 0;
}

void list_side(std::FILE* to, bool capture) {
    std::fprintf(to, "%s devices (FFTSCOPE_AUDIO_%s):\n", capture ? "Capture" : "Playback",
                 capture ? "INPUT" : "OUTPUT");
    print_device_names(to, capture);
}

void list_devices(std::FILE* to) {
    if (!init_audio()) {
        std::fprintf(stderr, "fftscope: no audio devices (SDL_InitSubSystem: %s)\n",
                     SDL_GetError());
        return;
    }
    list_side(to, true);
    list_side(to, false);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace

uint64_t sdl_audio_input_dropped() {
    return captured.dropped();
}

const AudioDevice sdl_audio = {
    "sdl",          "the sound devices: the system's defaults, or those chosen by name",
    open_sdl,       close_sdl,
    capture_live,   playback_live,
    capture_start,  capture,
    play,           play_queued_us,
    capture_due_us, list_devices,
};
