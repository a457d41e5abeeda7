// The sound card and the DMA controller it uses, with the host's audio behind them.
#pragma once

// Claims the DSP's ports at 220h and the 8237's, and opens the audio backend named by
// FFTSCOPE_AUDIO. With no audio device at all the DSP is left unanswering.
void sound_card_install();
