#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"

namespace {

// Both devices run at one fixed format; SDL converts for the hardware.
constexpr int device_rate_hz = 44100;
constexpr SDL_AudioFormat device_format = AUDIO_S16SYS;
constexpr uint32_t device_frame_bytes = 2;
constexpr Uint16 device_buffer_frames = 512;
// What the capture callback keeps until the card asks for it: two of the longest blocks
// the card records, at its slowest standard rate, and a little more.
constexpr uint32_t capture_keep_seconds = 17;
constexpr uint32_t ring_bytes = device_rate_hz * device_frame_bytes * capture_keep_seconds;

SDL_AudioDeviceID playback = 0;
SDL_AudioDeviceID recording = 0;
SDL_AudioStream* to_device = nullptr;   // the card's samples to the playback format
SDL_AudioStream* from_device = nullptr; // the capture format to the card's samples
uint32_t to_device_rate_hz = 0;
uint32_t from_device_rate_hz = 0;

// Filled by the capture callback on SDL's thread, under the device lock.
std::vector<uint8_t> ring;
uint32_t ring_start = 0, ring_fill = 0;

uint8_t scratch[16384];

void report(const char* what) {
    std::fprintf(stderr, "fftscope: %s: %s\n", what, SDL_GetError());
}

// Keeps the newest bytes when the card has not asked for a long time.
void SDLCALL on_capture(void*, Uint8* stream, int len) {
    for (int i = 0; i < len; ++i) {
        ring[(ring_start + ring_fill) % ring_bytes] = stream[i];
        if (ring_fill < ring_bytes)
            ++ring_fill;
        else
            ring_start = (ring_start + 1) % ring_bytes;
    }
}

SDL_AudioDeviceID open_device(bool capture) {
    SDL_AudioSpec want{};
    want.freq = device_rate_hz;
    want.format = device_format;
    want.channels = 1;
    want.samples = device_buffer_frames;
    if (capture) want.callback = on_capture;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, capture, &want, &have, 0);
    if (!dev) {
        std::fprintf(stderr, "fftscope: no audio %s (SDL_OpenAudioDevice: %s); the card %s\n",
                     capture ? "input" : "output", SDL_GetError(),
                     capture ? "records silence" : "plays into silence");
        return 0;
    }
    SDL_PauseAudioDevice(dev, 0);
    return dev;
}

void close_sdl() {
    if (playback) SDL_CloseAudioDevice(playback);
    if (recording) SDL_CloseAudioDevice(recording);
    playback = recording = 0;
    if (to_device) SDL_FreeAudioStream(to_device);
    if (from_device) SDL_FreeAudioStream(from_device);
    to_device = from_device = nullptr;
    to_device_rate_hz = from_device_rate_hz = 0;
    ring.clear();
    ring.shrink_to_fit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool open_sdl() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        report("no audio device (SDL_InitSubSystem)");
        return false;
    }
    ring.assign(ring_bytes, 0);
    ring_start = ring_fill = 0;
    playback = open_device(false);
    recording = open_device(true);
    if (playback || recording) return true;
    std::fprintf(stderr, "fftscope: no audio device at all\n");
    close_sdl();
    return false;
}

// A live device keeps its own pace only where the machine's clock is real.
bool clock_is_real() {
    const Host* host = machine_host();
    return host && host->now_us;
}
bool capture_live() {
    return recording && clock_is_real();
}
bool playback_live() {
    return playback && clock_is_real();
}

// A stream converts at one rate: a new rate starts a new stream.
bool stream_for(SDL_AudioStream** stream, uint32_t* stream_rate, uint32_t rate_hz, bool capture) {
    if (*stream && *stream_rate == rate_hz) return true;
    if (*stream) SDL_FreeAudioStream(*stream);
    *stream = capture
                  ? SDL_NewAudioStream(device_format, 1, device_rate_hz, AUDIO_U8, 1, int(rate_hz))
                  : SDL_NewAudioStream(AUDIO_U8, 1, int(rate_hz), device_format, 1, device_rate_hz);
    *stream_rate = *stream ? rate_hz : 0;
    if (!*stream) report("SDL_NewAudioStream");
    return *stream != nullptr;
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
    if (!recording || !stream_for(&from_device, &from_device_rate_hz, rate_hz, true)) return;
    drain_ring();
    const uint32_t waiting = uint32_t(SDL_AudioStreamAvailable(from_device));
    if (waiting > 2 * block_len) drop_captured(waiting - 2 * block_len);
}

uint32_t capture(uint8_t* dst, uint32_t max) {
    if (!recording || !from_device) return 0;
    drain_ring();
    const int got = SDL_AudioStreamGet(from_device, dst, int(max));
    if (got < 0) report("SDL_AudioStreamGet");
    return got > 0 ? uint32_t(got) : 0;
}

void play(const uint8_t* src, uint32_t n, uint32_t rate_hz) {
    if (!playback || !stream_for(&to_device, &to_device_rate_hz, rate_hz, false)) return;
    if (SDL_AudioStreamPut(to_device, src, int(n)) != 0) return report("SDL_AudioStreamPut");
    int got;
    while ((got = SDL_AudioStreamGet(to_device, scratch, sizeof scratch)) > 0)
        if (SDL_QueueAudio(playback, scratch, Uint32(got)) != 0) return report("SDL_QueueAudio");
    if (got < 0) report("SDL_AudioStreamGet");
}

uint64_t play_queued_us() {
    if (!playback) return 0;
    return uint64_t(SDL_GetQueuedAudioSize(playback)) * 1000000 /
           (device_rate_hz * device_frame_bytes);
}

} // namespace

const AudioDevice sdl_audio = {
    "sdl",         "the default capture and playback devices",
    open_sdl,      close_sdl,
    capture_live,  playback_live,
    capture_start, capture,
    play,          play_queued_us,
};
