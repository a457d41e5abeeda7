// The Sound Blaster's digital sound processor at I/O base 220h: the reset handshake, the
// command and status ports, and 8-bit single-cycle transfers on DMA channel 1 between the
// machine's memory and the host's audio.
#pragma once
#include <cstdint>

struct AudioDevice;

constexpr uint16_t dsp_base = 0x220;

// Claims 220h-22Fh and DMA channel 1 (install the controller first) for the device.
void dsp_install(const AudioDevice* device);

// The rate a time constant sets: 1,000,000 / (256 - tc), or the standard rate (8000,
// 11025, 16000, 22050, 32000, 44100, 48000 Hz) whose time constant it is.
uint32_t dsp_rate_hz(uint8_t tc);
