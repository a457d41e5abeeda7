#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"

namespace {

// Both devices run at one fixed format; SDL converts for the hardware.
constexpr int device_rate_hz = 44100;
constexpr SDL_AudioFormat device_format = AUDIO_S16SYS;
constexpr uint32_t device_frame_bytes = 2;
constexpr Uint16 device_buffer_frames = 2048; // 46 ms: few wake-ups
// What the capture callback keeps until the card asks for it: two of the longest blocks
// the card records, at its slowest standard rate, and a little more.
constexpr uint32_t capture_keep_seconds = 17;
constexpr uint32_t ring_bytes = device_rate_hz * device_frame_bytes * capture_keep_seconds;

SDL_AudioDeviceID playback = 0;
SDL_AudioDeviceID recording = 0;
// An open playback device runs its thread and plays silence even while paused, so one
// that SDL lists is opened only when the card first plays.
bool playback_deferred = false;
bool playback_paused = false;           // opened late, until its first sound is queued
SDL_AudioStream* from_device = nullptr; // the capture format to the card's samples
uint32_t from_device_rate_hz = 0;

// The card's samples to the playback rate by linear interpolation, output lagging the
// input by at most one sample. (A resampling stream holds back the end of the last block
// until more input comes, and its flush loses samples.)
struct Upsampler {
    double phase = 0; // of the next output, from the previous input sample to the latest
    double previous = 0;
};
Upsampler to_device;
int16_t played[8192];

// Filled by the capture callback on SDL's thread, under the device lock.
std::vector<uint8_t> ring;
uint32_t ring_start = 0, ring_fill = 0;
// When the callback last ran, in performance-counter ticks, and how often it runs.
std::atomic<uint64_t> last_capture_ticks{0};
uint64_t capture_period_us = 0;

uint8_t scratch[16384];

void report(const char* what) {
    std::fprintf(stderr, "fftscope: %s: %s\n", what, SDL_GetError());
}

// Keeps the newest bytes when the card has not asked for a long time.
void SDLCALL on_capture(void*, Uint8* stream, int len) {
    last_capture_ticks.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
    for (int i = 0; i < len; ++i) {
        ring[(ring_start + ring_fill) % ring_bytes] = stream[i];
        if (ring_fill < ring_bytes)
            ++ring_fill;
        else
            ring_start = (ring_start + 1) % ring_bytes;
    }
}

// Opens the default device of one side, paused; on failure keeps SDL's reason in *why.
SDL_AudioDeviceID open_device(bool capture, std::string* why) {
    SDL_AudioSpec want{};
    want.freq = device_rate_hz;
    want.format = device_format;
    want.channels = 1;
    want.samples = device_buffer_frames;
    if (capture) want.callback = on_capture;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, capture, &want, &have, 0);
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

void close_sdl() {
    if (playback) SDL_CloseAudioDevice(playback);
    if (recording) SDL_CloseAudioDevice(recording);
    playback = recording = 0;
    playback_deferred = playback_paused = false;
    if (from_device) SDL_FreeAudioStream(from_device);
    from_device = nullptr;
    from_device_rate_hz = 0;
    last_capture_ticks = 0;
    capture_period_us = 0;
    to_device = Upsampler{};
    ring.clear();
    ring.shrink_to_fit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void tell_missing_output(const std::string& why) {
    std::fprintf(
        stderr,
        "fftscope: no audio output (SDL_OpenAudioDevice: %s); the card plays into silence\n",
        why.c_str());
}

bool open_sdl(const machine_config&) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr,
                     "fftscope: no audio device (SDL_InitSubSystem: %s); FFTSCOPE_AUDIO=null "
                     "runs without one\n",
                     SDL_GetError());
        return false;
    }
    ring.assign(ring_bytes, 0);
    ring_start = ring_fill = 0;
    std::string playback_why, recording_why;
    recording = open_running(true, &recording_why);
    // Without an input, or where SDL cannot list the outputs, only opening one tells
    // whether there is any device at all.
    playback_deferred = recording && SDL_GetNumAudioDevices(0) > 0;
    if (!playback_deferred) playback = open_running(false, &playback_why);
    if (!playback && !recording) {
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
    return recording && clock_is_real();
}
// Asked as a playback transfer begins, so the device is open before its time runs.
bool playback_live() {
    return playback_device() && clock_is_real();
}

// A stream converts at one rate: a new rate starts a new stream.
bool capture_stream_for(uint32_t rate_hz) {
    if (from_device && from_device_rate_hz == rate_hz) return true;
    if (from_device) SDL_FreeAudioStream(from_device);
    from_device = SDL_NewAudioStream(device_format, 1, device_rate_hz, AUDIO_U8, 1, int(rate_hz));
    from_device_rate_hz = from_device ? rate_hz : 0;
    if (!from_device) report("SDL_NewAudioStream");
    return from_device != nullptr;
}

// Moves what the callback has kept into the conversion stream.
void drain_ring() {
    SDL_LockAudioDevice(recording);
    while (ring_fill > 0) {
        const uint32_t run =
            ring_start + ring_fill <= ring_bytes ? ring_fill : ring_bytes - ring_start;
        if (SDL_AudioStreamPut(from_device, &ring[ring_start], int(run)) != 0) {
            report("SDL_AudioStreamPut");
            break;
        }
        ring_start = (ring_start + run) % ring_bytes;
        ring_fill -= run;
    }
    SDL_UnlockAudioDevice(recording);
}

void drop_captured(uint32_t n) {
    while (n > 0) {
        const int want = int(n < sizeof scratch ? n : sizeof scratch);
        const int got = SDL_AudioStreamGet(from_device, scratch, want);
        if (got <= 0) return;
        n -= uint32_t(got);
    }
}

void capture_start(uint32_t rate_hz, uint32_t block_len) {
    if (!recording || !capture_stream_for(rate_hz)) return;
    drain_ring();
    // Only a program more than two blocks and a quarter of a second behind loses its oldest
    // samples. The device delivers a buffer at a time: that much more is no sign of it.
    const uint32_t buffer = uint32_t(uint64_t(device_buffer_frames) * rate_hz / device_rate_hz);
    const uint32_t keep = 2 * block_len + rate_hz / 4 + buffer;
    const uint32_t waiting = uint32_t(SDL_AudioStreamAvailable(from_device));
    if (waiting > keep) drop_captured(waiting - keep);
}

uint32_t capture(uint8_t* dst, uint32_t max) {
    if (!recording || !from_device) return 0;
    drain_ring();
    const int got = SDL_AudioStreamGet(from_device, dst, int(max));
    if (got < 0) report("SDL_AudioStreamGet");
    return got > 0 ? uint32_t(got) : 0;
}

bool queue(const int16_t* frames, uint32_t n) {
    if (SDL_QueueAudio(playback, frames, n * device_frame_bytes) == 0) return true;
    report("SDL_QueueAudio");
    return false;
}

// A device just started takes whole buffers as fast as the server wants them, filling with
// silence what the queue lacks, and the server may mix the start of a new stream over
// sound it has already rendered. So the first block comes after some silence, and ends on
// a buffer's edge rather than leaving a gap before the next.
void lead_in(uint32_t n, uint32_t rate_hz) {
    constexpr uint32_t buffer = device_buffer_frames;
    const uint32_t frames = uint32_t(uint64_t(n) * device_rate_hz / rate_hz % buffer);
    uint32_t lead = (buffer - frames) % buffer;
    if (lead < buffer / 2) lead += buffer;
    std::fill_n(played, lead, int16_t(0));
    queue(played, lead);
}

void queue_resampled(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    const double step = double(rate_hz) / device_rate_hz;
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double sample = (src[i] - 128) * 256.0;
        for (; to_device.phase < 1; to_device.phase += step) {
            const double x = to_device.previous + (sample - to_device.previous) * to_device.phase;
            played[out++] = int16_t(std::lround(x));
            if (out == std::size(played)) {
                if (!queue(played, out)) return;
                out = 0;
            }
        }
        to_device.phase -= 1;
        to_device.previous = sample;
    }
    queue(played, out);
}

void play(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    if (!playback_device()) return;
    if (playback_paused) lead_in(n, rate_hz);
    queue_resampled(src, n, rate_hz);
    if (playback_paused) SDL_PauseAudioDevice(playback, 0);
    playback_paused = false;
}

// The callback hands over a buffer at a time; the next is due a period after the last.
uint64_t capture_due_us() {
    const uint64_t last = last_capture_ticks.load(std::memory_order_relaxed);
    if (!recording || last == 0) return 0;
    const uint64_t since_us =
        (SDL_GetPerformanceCounter() - last) * 1000000 / SDL_GetPerformanceFrequency();
    return since_us < capture_period_us ? capture_period_us - since_us : 0;
}

// The device takes a buffer at a time from the queue: what lies beyond the next buffer.
uint64_t play_queued_us() {
    if (!playback) return 0;
    const uint64_t queued_us = uint64_t(SDL_GetQueuedAudioSize(playback)) * 1000000 /
                               (device_rate_hz * device_frame_bytes);
    const uint64_t buffer_us = uint64_t(device_buffer_frames) * 1000000 / device_rate_hz;
    return queued_us > buffer_us ? queued_us - buffer_us : 0;
}

} // namespace

const AudioDevice sdl_audio = {
    "sdl",          "the default capture and playback devices",
    open_sdl,       close_sdl,
    capture_live,   playback_live,
    capture_start,  capture,
    play,           play_queued_us,
    capture_due_us,
};
