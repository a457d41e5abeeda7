// The DOS clock and the millisecond delay.
#pragma once
#include <cstdint>

struct dos_time {
    uint8_t ti_min;
    uint8_t ti_hour;
    uint8_t ti_hund;
    uint8_t ti_sec;
};

void gettime(dos_time* t);
void delay(unsigned ms);
