// The sound card and the DMA controller it uses, with the host's audio behind them.
#pragma once

struct AudioDevice;
struct machine_config;

// Claims the DSP's ports at 220h and the 8237's, and opens the audio backend the
// configuration names (default sdl; file under headless video) from backends, ended by
// nullptr. An unknown name prints the choices and exits with status 1. With no audio
// device at all the DSP is left unanswering.
void sound_card_install(const machine_config& config, const AudioDevice* const* backends);
// The same with the backend given; the one installed before is closed first.
void sound_card_install(const AudioDevice* device, const machine_config& config);
