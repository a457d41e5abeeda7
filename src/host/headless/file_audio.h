// The audio backend of files: the input hears FFTSCOPE_AUDIO_IN (a PCM WAV, converted to
// the card's rate, silence after its end), and every byte played goes to
// FFTSCOPE_AUDIO_OUT as an 8-bit mono WAV at the card's rate. Transfers are paced on the
// machine's clock (virtual under the headless host).
#pragma once
#include "platform/audio_device.h"

extern const AudioDevice file_audio;
