#include "audio/transport.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "audio/card_io.h"
#include "audio/read_wav.h"
#include "audio/sb_lib.h"
#include "display/colours.h"
#include "display/plot.h"
#include "platform/console.h"
#include "platform/sound_import.h"
#include "pointer/msm.h"
#include "state/state.h"

namespace fftscope {

uint32_t offset, oldoff, strtoff, endoff;

namespace {

constexpr int columns = vpend - vpstart;
constexpr uint32_t block_capacity = 65000; // samples the sample buffer holds
constexpr int time_x = vpstart - 65, time_y = 465;

uint32_t frame_bytes() {
    return (bit16 + 1u) * (Stereo + 1u);
}

void align_to_frame() {
    offset = offset / frame_bytes() * frame_bytes();
}

// A position's place along the view in columns, 0 .. 300; an empty file keeps it at 0.
int column_of(uint32_t position) {
    if (numdata == 0) return 0;
    const double at = static_cast<double>(position) / numdata * columns;
    return static_cast<int>(std::min(at, static_cast<double>(columns)));
}

void draw_columns() {
    const int x1 = column_of(strtoff), x2 = column_of(endoff);
    for (int col = 0; col < columns; ++col) {
        const int background = rangedef && x1 <= col && col <= x2 ? magenta : dark_grey;
        draw_strip_column(col, background, wave ? wmax[col] : 0);
    }
}

void draw_time(uint32_t position, int colour) {
    char text[32];
    format_time(text, sizeof text,
                static_cast<double>(position) / nSamplesPerSec / (bit16 + 1) / (Stereo + 1));
    setcolor(colour);
    outtextxy(time_x, time_y, text);
}

void stop_at(uint32_t position) {
    offset = position;
    play = 0;
    pause = 1;
}

// Stores the block's samples, each the high byte of the last channel of its frame (an
// 8-bit sample is its own high byte); a 16-bit one is signed, so its top bit is inverted.
uint32_t read_frames(std::FILE* f, uint32_t frames) {
    const uint32_t frame = frame_bytes();
    const uint8_t flip = bit16 ? 0x80 : 0x00;
    uint8_t chunk[4096];
    uint32_t stored = 0;
    while (stored < frames) {
        const size_t want = std::min<size_t>(sizeof chunk / frame, frames - stored) * frame;
        const size_t got = std::fread(chunk, 1, want, f) / frame;
        for (size_t k = 0; k < got; ++k) aligned[stored++] = chunk[k * frame + frame - 1] ^ flip;
        if (got * frame < want) break;
    }
    return stored;
}

// An imported file's frames from the machine's decoder, each stored as the high byte of its
// last channel, the byte an 8-bit sample would be.
uint32_t read_imported(uint32_t frames) {
    int16_t chunk[4096];
    const uint32_t channels = Stereo + 1u;
    const uint64_t first = offset / frame_bytes();
    uint32_t stored = 0;
    std::string why;
    while (stored < frames) {
        const size_t want = std::min<size_t>(std::size(chunk) / channels, frames - stored);
        const long got = sound_read(first + stored, chunk, want, why);
        if (got <= 0) break;
        for (long k = 0; k < got; ++k)
            aligned[stored++] =
                static_cast<uint8_t>((chunk[k * channels + channels - 1] >> 8) ^ 0x80);
    }
    return stored;
}

// Frames left in the data chunk from the current position.
uint32_t frames_left() {
    return offset < numdata ? (numdata - offset) / frame_bytes() : 0;
}

} // namespace

void draw_vpbox() {
    setcolor(black);
    line(vpstart - 1, vptop - 1, vpend + 1, vptop - 1);
    line(vpstart - 1, vptop - 1, vpstart - 1, vpbot + 1);
    setcolor(white);
    line(vpend + 1, vptop - 1, vpend + 1, vpbot + 1);
    line(vpend + 1, vpbot + 1, vpstart - 1, vpbot + 1);
}

void draw_wav() {
    msm_hide();
    draw_vpbox();
    draw_columns();
    if (wave) {
        const int cursor = std::min(vpstart + column_of(offset), vpend - 1);
        setcolor(light_green);
        line(cursor, vptop, cursor, vpbot);
    }
    draw_time(oldoff, dark_grey);
    if (wave) draw_time(offset, black);
    oldoff = offset;
    msm_show();
}

void read_sample() {
    if (!wave) return;
    const bool imported = sound_format() != nullptr;
    std::FILE* f = imported ? nullptr : open_sound();
    if (!imported && !f) {
        gotoxy(1, 1);
        cprintf("File not found");
        getch();
        play = 0;
        pause = 1;
        return;
    }
    if (f) std::fseek(f, static_cast<long>(Foffset) + offset, SEEK_SET);
    Len = std::min(fft ? dLen : block_capacity, block_capacity);
    // With the position past endoff the difference wraps to a huge limit: no cut.
    const uint32_t limit = (endoff - offset) / frame_bytes();
    if (rangedef && limit < Len) Len = limit;
    const uint32_t wanted = Len;
    // The data chunk ends the sound: any chunk behind it is not played.
    const uint32_t frames = std::min(wanted, frames_left());
    Len = imported ? read_imported(frames) : read_frames(f, frames);
    if (f) std::fclose(f);
    if (Len < wanted) stop_at(0);
    if (rangedef && Len == limit) stop_at(0);
    if (play) offset += Len * frame_bytes();
    if (rangedef && (offset >= endoff || offset <= strtoff)) stop_at(strtoff);
    draw_wav();
}

void still() {
    if (!wave) return;
    play = 1;
    read_sample();
    play_sample(); // an empty block starts no transfer
    if (fft) {
        makeFFT();
        drawFFT();
    }
    play = 0;
    pause = 1;
}

void rwd() {
    if (!wave) return;
    if (static_cast<double>(offset) <= pixlen)
        offset = 0;
    else
        offset -= static_cast<uint32_t>(pixlen);
    if (rangedef && offset <= strtoff) offset = strtoff;
    align_to_frame();
    draw_wav();
    pause = 1;
}

void ff() {
    if (!wave) return;
    if (offset >= numdata)
        offset = numdata;
    else
        offset += static_cast<uint32_t>(pixlen);
    if (rangedef && offset >= endoff) offset = endoff;
    align_to_frame();
    draw_wav();
    pause = 1;
}

void move_curs() {
    if (!wave) return;
    // A drag may carry the pointer outside the view: keep the position within 32 bits.
    const double at = (msm_xpos - vpstart) * static_cast<double>(pixlen);
    offset = static_cast<uint32_t>(std::clamp(at, 0.0, static_cast<double>(UINT32_MAX)));
    align_to_frame();
    draw_wav();
}

void reset_transport() {
    offset = oldoff = strtoff = endoff = 0;
}

} // namespace fftscope
