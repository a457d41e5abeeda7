// The audio backend of real devices through SDL: the default capture and playback
// devices, opened once, converted to and from the card's 8-bit mono at its rate.
#pragma once
#include "platform/audio_device.h"

extern const AudioDevice sdl_audio;
