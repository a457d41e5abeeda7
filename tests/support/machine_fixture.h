// The machine as the unit tests start it: virtual time and no host, an empty far heap, no
// devices on the ports, an empty keyboard buffer, and a black graphics screen.
#pragma once
#include <cstdint>

#include "app/state.h"
#include "audio/card_io.h"

void reset_machine();

// The program-wide values the sound card's tests change, put back for the tests that follow.
struct saved_program_state {
    uint8_t wave = fftscope::wave;
    uint16_t rate_hz = fftscope::nSamplesPerSec;
    uint32_t dLen = fftscope::dLen, Len = fftscope::Len;
    ~saved_program_state() {
        fftscope::wave = wave;
        fftscope::nSamplesPerSec = rate_hz;
        fftscope::dLen = dLen;
        fftscope::Len = Len;
    }
};
