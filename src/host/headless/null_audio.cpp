/*
 * Opening always succeeds, and the other functions do nothing or answer false or zero without
 * keeping any state, so a caller gets no captured bytes and sees an empty queue however much was
 * played.
 */
#include "host/headless/null_audio.h"

namespace {

bool open_null(const machine_config&) {
    return true;
}
void close_null() {}
bool not_live() {
    return false;
}
void start_nothing(uint32_t, uint32_t) {}
uint32_t capture_nothing(uint8_t*, uint32_t) {
    return 0;
} // the card fills in silence
void discard(const uint8_t*, uint32_t, uint32_t) {}
uint64_t nothing_queued() {
    return 0;
}

} // namespace

const AudioDevice null_audio = {
    "null",        "silence in, output discarded, paced on the clock",
    open_null,     close_null,
    not_live,      not_live,
    start_nothing, capture_nothing,
    discard,       nothing_queued,
    nullptr,       nullptr,
};
