#include "audio/card_io.h"

#include "audio/sb_lib.h"
#include "fft/real_transform.h"
#include "fft/view_steps.h"
#include "fft/window.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {

uint8_t ca;
uint32_t Len;

namespace {

double recorded_s; // live input recorded since start-up

// The card's rate is 1,000,000 / (256 - tc), so tc = 256 - 1,000,000 / rate, here in
// 1/256 steps with a truncating division. A rate of 0 takes the card's slowest rate.
uint8_t time_constant(uint16_t rate_hz) {
    if (rate_hz == 0) return 0;
    return uint8_t((65536 - 256000000 / int32_t(rate_hz)) >> 8);
}

// The first status read clears a terminal count left from before. A block of 0 samples
// starts no transfer, so there is no end to wait for.
void transfer_block(void (*start)(uint16_t length), uint32_t length) {
    const uint16_t count = uint16_t(length); // the card takes the low 16 bits
    if (count == 0) return;
    ca = time_constant(nSamplesPerSec);
    sbsettc(ca);
    start(count);
    dmastatus();
    while (dmastatus() == 0) {
    }
}

} // namespace

void rec_sample() {
    transfer_block(sbrec, dLen);
    Len = dLen;
    ++blockno;
    blocktime = recorded_s;
    recorded_s += static_cast<double>(dLen) / (nSamplesPerSec ? nSamplesPerSec : 1);
}

void play_sample() {
    if (wave == 0) return;
    transfer_block(sbplay, Len);
}

void makeFFT() {
    spectrum_of_block(aligned, dLen, window_weights(window_kind, dLen));
    view_spectrum();
}

void reset_card_io() {
    ca = 0;
    Len = 0;
    recorded_s = 0.0;
}

} // namespace fftscope
