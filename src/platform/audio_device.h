// What the machine's sound card sees of the host's audio: one input and one output of
// 8-bit unsigned mono samples (silence 128) at the rate the card asks for.
//
// Each side is either live, a real device that sets its own pace, or paced by the
// machine's clock, where a transfer of n samples takes n / rate of machine time and the
// card asks for the samples as their time comes.
#pragma once
#include <cstdint>
#include <cstdio>

struct machine_config;

struct AudioDevice {
    const char* name;
    const char* description;
    bool (*open)(const machine_config&); // false after printing why: no audio device at all
    void (*close)();                     // at exit, or before the card opens a device again
    bool (*capture_live)();
    bool (*playback_live)();
    // A recording of block_len samples at rate_hz begins. A live input drops its oldest
    // samples while more than two blocks and a quarter of a second are waiting.
    void (*capture_start)(uint32_t rate_hz, uint32_t block_len);
    // Stores up to max samples that have arrived (for a paced input: the next max samples)
    // and returns how many.
    uint32_t (*capture)(uint8_t* dst, uint32_t max);
    void (*play)(const uint8_t* src, uint32_t n, uint32_t rate_hz);
    // A live output: how long the sound handed over and not yet heard lasts.
    uint64_t (*play_queued_us)();
    // A live input that delivers a buffer at a time: how long until its next buffer is due
    // (0: now, or any time). nullptr where samples come as their time comes.
    uint64_t (*capture_due_us)();
    // The devices it can be asked for by name, capture and playback; nullptr without any.
    void (*list_devices)(std::FILE* to);
};
