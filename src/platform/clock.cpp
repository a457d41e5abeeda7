#include "platform/clock.h"

#include "platform/machine.h"

// The time of day counts from the moment the machine started.
void gettime(dos_time* t) {
    const uint64_t hundredths = machine_now_us() / 10000;
    const uint64_t seconds = hundredths / 100;
    t->ti_hund = static_cast<uint8_t>(hundredths % 100);
    t->ti_sec = static_cast<uint8_t>(seconds % 60);
    t->ti_min = static_cast<uint8_t>(seconds / 60 % 60);
    t->ti_hour = static_cast<uint8_t>(seconds / 3600 % 24);
}

void delay(unsigned ms) {
    machine_sleep_us(uint64_t{ms} * 1000);
}
