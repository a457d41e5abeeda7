// The audio backend with no sound at all: silence in, output discarded, each transfer
// paced on the machine's clock like a real card.
#pragma once
#include "platform/audio_device.h"

extern const AudioDevice null_audio;
