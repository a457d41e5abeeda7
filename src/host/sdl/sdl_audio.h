// The audio backend of real devices through SDL: the default capture and playback
// devices, opened once, converted to and from the card's 8-bit mono at its rate.
#pragma once
#include <cstdint>

#include "platform/audio_device.h"

extern const AudioDevice sdl_audio;

// The input frames the card has dropped since the backend opened: its oldest, when it fell
// behind. The tests of real devices tell a drop from a fault by it.
uint64_t sdl_audio_input_dropped();
