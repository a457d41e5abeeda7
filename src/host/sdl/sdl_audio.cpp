#include "host/sdl/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "host/audio/card_samples.h"
#include "host/audio/resampler.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_config.h"

namespace {

// Both devices run at one fixed format; SDL converts for the hardware.
constexpr int device_rate_hz = 44100;
constexpr SDL_AudioFormat device_format = AUDIO_S16SYS;
constexpr uint32_t device_frame_bytes = 2;
constexpr Uint16 device_buffer_frames = 2048; // 46 ms: few wake-ups
// What each side keeps between the card and its callback: two of the longest blocks the
// card records (or one it plays ahead), at its slowest standard rate, and a little more.
constexpr uint32_t ring_seconds = 17;
constexpr uint32_t ring_frames = device_rate_hz * ring_seconds;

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

// The newest frames of one side, shared with its callback on SDL's thread under the
// device lock.
struct FrameRing {
    std::vector<int16_t> frames;
    uint32_t start = 0, fill = 0;

    void put(int16_t frame) {
        frames[(start + fill) % ring_frames] = frame;
        if (fill < ring_frames)
            ++fill;
        else
            start = (start + 1) % ring_frames;
    }
    int16_t take() {
        const int16_t frame = frames[start];
        drop(1);
        return frame;
    }
    void drop(uint32_t n) {
        start = (start + n) % ring_frames;
        fill -= n;
    }
};

// The card's samples at the device's rate, queued for the playback callback.
Resampler to_device;
FrameRing queued;

// The capture callback's frames, and the stream from them to the card's rate.
FrameRing captured;
Resampler from_device;
uint32_t capture_rate_hz = 0;
// When the callback last ran, in performance-counter ticks, and how often it runs.
std::atomic<uint64_t> last_capture_ticks{0};
uint64_t capture_period_us = 0;

// Keeps the newest frames when the card has not asked for a long time.
void SDLCALL on_capture(void*, Uint8* stream, int len) {
    last_capture_ticks.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
    for (int i = 0; i + 1 < len; i += int(device_frame_bytes)) {
        int16_t frame;
        std::memcpy(&frame, stream + i, sizeof frame);
        captured.put(frame);
    }
}

int16_t device_sample(double value) {
    return int16_t(std::clamp(std::lround(value * 32768), -32768L, 32767L));
}

void queue_values(const double* values, size_t n) {
    for (size_t i = 0; i < n; ++i) queued.put(device_sample(values[i]));
}

// The stream holds back the end of what it was given until more comes. When the queue
// cannot fill this buffer, no more has come in time: that end is owed now, and the next
// block starts a fresh stream behind it. What is still missing is silence.
void SDLCALL on_playback(void*, Uint8* stream, int len) {
    const uint32_t want = uint32_t(len) / device_frame_bytes;
    if (queued.fill < want && to_device.holds()) to_device.finish(queue_values);
    const uint32_t n = std::min(want, queued.fill);
    for (uint32_t i = 0; i < n; ++i) {
        const int16_t frame = queued.take();
        std::memcpy(stream + i * device_frame_bytes, &frame, sizeof frame);
    }
    std::memset(stream + n * device_frame_bytes, 0, size_t(len) - n * device_frame_bytes);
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
    if (capture) capture_period_us = uint64_t(have.samples) * 1000000 / uint64_t(have.freq);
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
    to_device.stop();
    from_device.stop();
    capture_rate_hz = 0;
    last_capture_ticks = 0;
    capture_period_us = 0;
    queued.start = queued.fill = 0;
    captured.start = captured.fill = 0;
}

void close_sdl() {
    close_devices();
    queued = FrameRing{};
    captured = FrameRing{};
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
    queued.frames.assign(ring_frames, 0);
    captured.frames.assign(ring_frames, 0);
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

// Hands the stream what the callback has kept, as values.
size_t take_captured(double* dst, size_t max) {
    SDL_LockAudioDevice(recording);
    const uint32_t n = uint32_t(std::min<size_t>(max, captured.fill));
    for (uint32_t i = 0; i < n; ++i) dst[i] = captured.take() / 32768.0;
    SDL_UnlockAudioDevice(recording);
    return n;
}

void capture_start(uint32_t rate_hz, uint32_t block_len) {
    if (!recording) return;
    if (!from_device.runs(device_rate_hz, rate_hz))
        from_device.start(device_rate_hz, rate_hz, Resampler::Use::analysis);
    capture_rate_hz = rate_hz;
    // Only a program more than two blocks and a quarter of a second behind loses its oldest
    // samples. The device delivers a buffer at a time: that much more is no sign of it.
    const uint64_t keep =
        (2 * uint64_t(block_len) + rate_hz / 4) * device_rate_hz / rate_hz + device_buffer_frames;
    SDL_LockAudioDevice(recording);
    if (captured.fill > keep) captured.drop(uint32_t(captured.fill - keep));
    SDL_UnlockAudioDevice(recording);
}

uint32_t capture(uint8_t* dst, uint32_t max) {
    if (!recording || capture_rate_hz == 0) return 0;
    return pull_card_samples(from_device, dst, max, take_captured);
}

// A device just started takes whole buffers as fast as the server wants them, and the
// server may mix the start of a new stream over sound it has already rendered. So the
// first block comes after some silence, and ends on a buffer's edge rather than leaving a
// gap before the next.
void lead_in(uint32_t n, uint32_t rate_hz) {
    constexpr uint32_t buffer = device_buffer_frames;
    const uint32_t frames = uint32_t(uint64_t(n) * device_rate_hz / rate_hz % buffer);
    uint32_t lead = (buffer - frames) % buffer;
    if (lead < buffer / 2) lead += buffer;
    for (uint32_t i = 0; i < lead; ++i) queued.put(0);
}

// A new rate starts a new stream, after the last one has handed over its end.
void queue_card_samples(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    if (!to_device.runs(rate_hz, device_rate_hz)) {
        to_device.finish(queue_values);
        to_device.start(rate_hz, device_rate_hz, Resampler::Use::listening);
    }
    double values[1024];
    for (uint32_t at = 0; at < n;) {
        const uint32_t run = std::min(n - at, uint32_t(std::size(values)));
        for (uint32_t i = 0; i < run; ++i) values[i] = card_value(src[at + i]);
        to_device.push(values, run, queue_values);
        at += run;
    }
}

void play(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    if (devices_lost || !playback_device()) return;
    SDL_LockAudioDevice(playback);
    if (playback_paused) lead_in(n, rate_hz);
    queue_card_samples(src, n, rate_hz);
    SDL_UnlockAudioDevice(playback);
    if (playback_paused) SDL_PauseAudioDevice(playback, 0);
    playback_paused = false;
}

// The device takes a buffer at a time from the queue: what lies beyond the next buffer.
uint64_t play_queued_us() {
    if (!playback) return 0;
    SDL_LockAudioDevice(playback);
    const uint64_t frames = queued.fill;
    SDL_UnlockAudioDevice(playback);
    return frames > device_buffer_frames
               ? (frames - device_buffer_frames) * 1000000 / device_rate_hz
               : 0;
}

// The callback hands over a buffer at a time; the next is due a period after the last.
uint64_t capture_due_us() {
    const uint64_t last = last_capture_ticks.load(std::memory_order_relaxed);
    if (!recording || last == 0) return 0;
    const uint64_t since_us =
        (SDL_GetPerformanceCounter() - last) * 1000000 / SDL_GetPerformanceFrequency();
    return since_us < capture_period_us ? capture_period_us - since_us : 0;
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

const AudioDevice sdl_audio = {
    "sdl",          "the sound devices: the system's defaults, or those chosen by name",
    open_sdl,       close_sdl,
    capture_live,   playback_live,
    capture_start,  capture,
    play,           play_queued_us,
    capture_due_us, list_devices,
};
