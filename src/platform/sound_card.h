// The sound card and the DMA controller it uses, with the host's audio behind them.
#pragma once

struct AudioDevice;

// Claims the DSP's ports at 220h and the 8237's, and opens the audio backend named by
// FFTSCOPE_AUDIO (default sdl; file under headless video). An unknown name prints the
// choices and exits with status 1. With no audio device at all the DSP is left unanswering.
void sound_card_install();
// The same with the backend given; the one installed before is closed first.
void sound_card_install(const AudioDevice* device);
