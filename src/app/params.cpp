#include "app/params.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "display/colours.h"
#include "platform/graphics.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {
namespace {

// The amplitude factor stays within 1/4096 .. 4096 of its start, so that a held key
// never takes ydiv to 0 or infinity.
constexpr double ydiv_start = 65536u / 360u;
constexpr double ydiv_least = ydiv_start / 4096.0;
constexpr double ydiv_most = ydiv_start * 4096.0;
constexpr uint16_t highest_rate = 65535;

enum field_index { start_field, end_field, rate_field, size_field, amplitude_field, fields };

struct field {
    int16_t x, y;
};
constexpr field places[fields] = {{20, 402}, {20, 425}, {240, 402}, {240, 425}, {460, 425}};

// What each field last drew; chosen to differ from the defaults so the first call draws all.
// The amplitude field shows the dB range instead while the dB scale is on (0: it is not).
uint32_t drawn[amplitude_field];
float drawn_amplitude;
uint16_t drawn_range;

using text = char[64];

void format_field(text& out, int index, uint32_t value) {
    switch (index) {
    case start_field:
        std::snprintf(out, sizeof out, "Start Frequency: %5dHz", static_cast<int>(value));
        break;
    case end_field:
        std::snprintf(out, sizeof out, "End Frequency:   %5dHz", static_cast<int>(value));
        break;
    case rate_field:
        std::snprintf(out, sizeof out, "Sample Rate: %6uHz", static_cast<unsigned>(value));
        break;
    default: std::snprintf(out, sizeof out, "Sample Size: %6ld", static_cast<long>(value)); break;
    }
}

void format_amplitude(text& out, float value, uint16_t range_db) {
    if (range_db)
        std::snprintf(out, sizeof out, "Amplitude: %3u dB", static_cast<unsigned>(range_db));
    else
        std::snprintf(out, sizeof out, "Amplitude: %6.3f", static_cast<double>(value));
}

// Erases the old text by drawing it in the panel colour, then draws the new one.
void redraw(int index, const text& old_text, const text& new_text) {
    setcolor(dark_grey);
    outtextxy(places[index].x, places[index].y, old_text);
    setcolor(black);
    outtextxy(places[index].x, places[index].y, new_text);
}

float amplitude_factor() {
    return static_cast<float>((65536u / (zeroline - ytop)) / ydiv);
}

} // namespace

void fstrt(uint8_t up) {
    if (up) {
        if (freqstart < nSamplesPerSec / 2u) {
            freqstart += 50;
            if (freqstart >= freqend) freqstart = freqend - 49;
        }
    } else if (freqstart >= 50) {
        freqstart -= 50;
        if (freqstart < 50) freqstart = 0;
    }
}

void fend(uint8_t up) {
    if (up) {
        if (freqend >= nSamplesPerSec / 2u) return;
        freqend += 50;
    } else {
        if (freqend <= 50) return;
        freqend -= 50;
    }
    if (freqend <= freqstart) freqend = freqstart + 49;
}

void nsamp(uint8_t up) {
    if (wave == 1) return;
    if (up) {
        // A rate of 32768 Hz or more, left by a file, would not double within 16 bits.
        if (nSamplesPerSec < 44100 && nSamplesPerSec <= highest_rate / 2) nSamplesPerSec *= 2;
    } else if (nSamplesPerSec > 11025) {
        nSamplesPerSec /= 2;
        if (dLen >= 8192 && nSamplesPerSec <= 11025) dLen /= 2;
    }
}

void len(uint8_t up) {
    if (up) {
        if (dLen < 8192) dLen *= 2;
    } else if (dLen > 128) {
        dLen /= 2;
    }
}

namespace {

// On the dB scale the steps go through the ranges: up (half as tall) to the next wider one.
// A range the command line set between them steps to its neighbour.
void step_db_range(uint8_t up) {
    if (up) {
        const auto* wider = std::upper_bound(std::begin(db_ranges), std::end(db_ranges), dbrange);
        if (wider != std::end(db_ranges)) dbrange = *wider;
    } else {
        const auto* narrower =
            std::lower_bound(std::begin(db_ranges), std::end(db_ranges), dbrange);
        if (narrower != std::begin(db_ranges)) dbrange = *(narrower - 1);
    }
}

// The waterfall's colours span the dB range, whatever the plot's scale.
bool steps_db() {
    return dbscale || waterfall;
}

} // namespace

void amp(uint8_t up) {
    if (steps_db()) return step_db_range(up);
    if (up) {
        if (ydiv * 2.0 <= ydiv_most) ydiv *= 2.0;
    } else if (ydiv / 2.0 >= ydiv_least) {
        ydiv /= 2.0;
    }
}

void show_stats(uint8_t all) {
    const uint32_t now[amplitude_field] = {freqstart, freqend, nSamplesPerSec, dLen};
    text old_text, new_text;
    for (int i = 0; i < amplitude_field; ++i) {
        if (!all && now[i] == drawn[i]) continue;
        format_field(old_text, i, drawn[i]);
        format_field(new_text, i, now[i]);
        redraw(i, old_text, new_text);
    }
    const float amplitude = amplitude_factor();
    const uint16_t range = steps_db() ? dbrange : 0;
    if (all || amplitude != drawn_amplitude || range != drawn_range) {
        format_amplitude(old_text, drawn_amplitude, drawn_range);
        format_amplitude(new_text, amplitude, range);
        redraw(amplitude_field, old_text, new_text);
    }
    for (int i = 0; i < amplitude_field; ++i) drawn[i] = now[i];
    drawn_amplitude = amplitude;
    drawn_range = range;
}

void reset_panel() {
    drawn[start_field] = 1;
    drawn[end_field] = drawn[rate_field] = drawn[size_field] = 0;
    drawn_amplitude = 0.0f;
    drawn_range = 0;
}

namespace {
[[maybe_unused]] const bool started = (reset_panel(), true);
} // namespace

} // namespace fftscope
