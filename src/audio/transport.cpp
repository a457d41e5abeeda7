#include "audio/transport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>

#include "audio/card_io.h"
#include "audio/read_wav.h"
#include "audio/sb_lib.h"
#include "display/colours.h"
#include "display/plot.h"
#include "platform/console.h"
#include "platform/open_file.h"
#include "platform/sound_import.h"
#include "pointer/msm.h"
#include "state/state.h"

namespace fftscope {

uint32_t offset, oldoff, strtoff, endoff;
bool sound_cut;

uint32_t frame_bytes() {
    return (bit16 + 1u) * (Stereo + 1u);
}

uint32_t frames_left() {
    return offset < numdata ? (numdata - offset) / frame_bytes() : 0;
}

namespace {

constexpr int columns = vpend - vpstart;
constexpr uint32_t block_capacity = 65000; // samples the sample buffer holds
constexpr int time_x = vpstart - 65, time_y = 465;
std::string cut_told; // the file whose cut was told
std::FILE* held_sound = nullptr;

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

// A file changed under the program: the end it plays to stays as it was, said once a file.
void tell_cut(const char* what) {
    sound_cut = true;
    if (cut_told == fname) return;
    cut_told = fname;
    std::fprintf(stderr, "fftscope: %s was cut while it was read at %.2f s: %s\n",
                 printable(fname).c_str(),
                 static_cast<double>(offset) / nSamplesPerSec / frame_bytes(), what);
}

// An imported file's frames from the machine's decoder, each stored as the high byte of its
// last channel, the byte an 8-bit sample would be.
uint32_t read_imported(uint32_t frames, std::string& why) {
    int16_t chunk[4096];
    const uint32_t channels = Stereo + 1u;
    const uint64_t first = offset / frame_bytes();
    uint32_t stored = 0;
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
    if (read_samples()) draw_wav();
}

bool read_samples() {
    if (!wave) return false;
    const bool imported = sound_format() != nullptr;
    std::FILE* f = imported ? nullptr : held_sound ? held_sound : open_sound();
    if (!imported && !f) {
        tell_cut(system_reason(errno).c_str());
        gotoxy(1, 1);
        cprintf("File not found");
        getch();
        play = 0;
        pause = 1;
        return false;
    }
    // A held stream is usually where the last block ended; a seek would ask the system.
    const long at = static_cast<long>(Foffset) + offset;
    if (f && (f != held_sound || std::ftell(f) != at)) std::fseek(f, at, SEEK_SET);
    Len = std::min(fft ? dLen : block_capacity, block_capacity);
    // With the position past endoff the difference wraps to a huge limit: no cut.
    const uint32_t limit = (endoff - offset) / frame_bytes();
    if (rangedef && limit < Len) Len = limit;
    const uint32_t wanted = Len;
    // The data chunk ends the sound: any chunk behind it is not played.
    const uint32_t held = std::min(wanted, frames_left());
    std::string why;
    Len = imported ? read_imported(held, why) : read_frames(f, held);
    if (Len < held) {
        if (f && std::ferror(f)) why = system_reason(errno);
        tell_cut(why.empty() ? "it is shorter than it was" : why.c_str());
    }
    if (f && f != held_sound) std::fclose(f);
    if (Len > 0) {
        ++blockno;
        blocktime = static_cast<double>(offset) / frame_bytes() / nSamplesPerSec;
    }
    if (Len < wanted) stop_at(0);
    if (rangedef && Len == limit) stop_at(0);
    if (play) offset += Len * frame_bytes();
    if (rangedef && (offset >= endoff || offset <= strtoff)) stop_at(strtoff);
    return true;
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

void hold_sound(std::FILE* f) {
    held_sound = f;
}

void reset_transport() {
    offset = oldoff = strtoff = endoff = 0;
    sound_cut = false;
    cut_told.clear();
    held_sound = nullptr;
}

} // namespace fftscope
