#include "audio/read_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "display/colours.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/little_endian.h"
#include "platform/sound_import.h"
#include "pointer/msm.h"
#include "state/state.h"

namespace fftscope {

uint32_t numdata;
int32_t Foffset;
int16_t Stereo;
uint8_t bit16;
float pixlen;
uint16_t wmax[300];

namespace {

constexpr int columns = vpend - vpstart;
constexpr int height = vpbot - vptop;
constexpr int middle = height / 2 + vptop;

constexpr uint16_t tag_pcm = 0x0001;
constexpr uint16_t tag_extensible = 0xFFFE;
constexpr uint32_t plain_fmt_bytes = 16;
constexpr uint32_t extensible_fmt_bytes = 40;
constexpr uint32_t subformat_at = 24; // the GUID inside an extensible format body
// The PCM sub-format GUID as it is stored: 00000001-0000-0010-8000-00AA00389B71.
constexpr uint8_t pcm_subformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Why a file is refused; the text completes "Cannot play NAME: ".
enum Refusal {
    accepted,
    not_riff,
    no_format,
    no_data,
    not_pcm,
    bad_channels,
    bad_bits,
    bad_rate,
    data_too_far
};
constexpr const char* refusal_text[] = {
    "",
    "not a RIFF WAVE file",
    "no format chunk",
    "no data chunk",
    "not PCM",
    "not 1 or 2 channels",
    "not 8 or 16 bits per sample",
    "rate not 1 to 65535 Hz",
    "its samples begin past the 2 GiB a file position can reach",
};

// What the header says, held apart until the whole header has passed.
struct Header {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    int32_t data_at = 0;
    uint32_t data_bytes = 0;
};

bool read_exact(std::FILE* f, uint8_t* to, size_t n) {
    return std::fread(to, 1, n, f) == n;
}

int64_t file_length(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(f);
    std::rewind(f);
    return length;
}

Refusal read_format(std::FILE* f, uint32_t size, Header& h) {
    if (size < plain_fmt_bytes) return no_format;
    uint8_t body[extensible_fmt_bytes];
    const uint32_t kept = std::min(size, extensible_fmt_bytes);
    if (!read_exact(f, body, kept)) return no_format;
    const uint16_t tag = le16(body);
    const bool extensible_pcm = tag == tag_extensible && kept == extensible_fmt_bytes &&
                                std::memcmp(body + subformat_at, pcm_subformat, 16) == 0;
    if (tag != tag_pcm && !extensible_pcm) return not_pcm;
    h.channels = le16(body + 2);
    h.rate = le32(body + 4);
    h.bits = le16(body + 14);
    if (h.channels != 1 && h.channels != 2) return bad_channels;
    if (h.bits != 8 && h.bits != 16) return bad_bits;
    if (h.rate == 0 || h.rate > 65535) return bad_rate;
    return accepted;
}

// Walks the chunks after "WAVE" up to "data"; a chunk of odd size has a pad byte behind it.
Refusal walk_chunks(std::FILE* f, int64_t length, Header& h) {
    bool have_format = false;
    for (int64_t at = 12; at + 8 <= length;) {
        uint8_t chunk[8];
        if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || !read_exact(f, chunk, 8)) break;
        const uint32_t size = le32(chunk + 4);
        const int64_t body_at = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !have_format) {
            if (const Refusal r = read_format(f, size, h); r != accepted) return r;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return no_format;
            if (body_at > INT32_MAX) return data_too_far;
            h.data_at = static_cast<int32_t>(body_at);
            h.data_bytes = static_cast<uint32_t>(std::min<int64_t>(size, length - body_at));
            return accepted;
        }
        at = body_at + size + (size & 1);
    }
    return have_format ? no_data : no_format;
}

Refusal read_header(std::FILE* f, Header& h) {
    const int64_t length = file_length(f);
    uint8_t riff[12];
    if (length < 12 || !read_exact(f, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return not_riff;
    return walk_chunks(f, length, h);
}

void commit(const Header& h) {
    numdata = h.data_bytes;
    Foffset = h.data_at;
    Stereo = h.channels == 2;
    bit16 = h.bits == 16;
    nSamplesPerSec = static_cast<uint16_t>(h.rate);
}

void refuse(const char* why) {
    gotoxy(10, 10);
    cprintf("Cannot play %s: %s", fname, why);
    getch();
}

// A file the header parse refuses goes to the machine's importer, and the image it makes is
// read as the file would be. nullptr after the refusal: a RIFF WAVE file keeps the parse's
// reason, which names its fault in the file's own terms; any other the importer's.
std::FILE* open_imported(Refusal why, Header& h) {
    std::string reason;
    if (!sound_import(fname, reason)) {
        refuse(why != not_riff || reason.empty() ? refusal_text[why] : reason.c_str());
        return nullptr;
    }
    std::FILE* f = open_sound();
    if (f && read_header(f, h) == accepted) return f;
    if (f) std::fclose(f);
    sound_release();
    refuse("its converted image cannot be read");
    return nullptr;
}

// A load reads a block at a time, and a long one lets the screen show its progress and Esc
// stop it once in so many bytes.
constexpr size_t read_block_bytes = 1 << 20;
constexpr uint64_t poll_every_bytes = 64ull << 20;
constexpr uint8_t esc_scan = 0x01;
uint8_t read_block[read_block_bytes];

// The first sample i with i >= (j + 1) x pixlen: it opens column j + 1 and counts in none.
// The last column takes every sample left.
uint64_t opening_sample(int j) {
    if (j + 1 >= columns) return UINT64_MAX;
    return static_cast<uint64_t>(std::ceil((j + 1) * static_cast<double>(pixlen)));
}

// The largest magnitude of n samples: an 8-bit one counts from 128, a 16-bit one is signed.
uint16_t run_peak(const uint8_t* p, size_t n) {
    int peak = 0;
    if (!bit16) {
        for (size_t k = 0; k < n; ++k) peak = std::max(peak, std::abs(p[k] - 128));
    } else {
        for (size_t k = 0; k < n; ++k) {
            const auto v = static_cast<int16_t>(le16(p + 2 * k));
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
    }
    return static_cast<uint16_t>(peak);
}

struct peak_scan {
    int j = 0;               // the column being filled
    uint64_t i = 0;          // samples seen
    uint64_t opens_next = 0; // the sample that opens the next column
    int drawn = 0;           // columns shown while loading
    uint16_t loudest = 0;
};

void scan_block(peak_scan& scan, const uint8_t* block, size_t samples) {
    const uint32_t sample_bytes = bit16 + 1u;
    for (size_t k = 0; k < samples;) {
        if (scan.i >= scan.opens_next) {
            ++scan.j;
            scan.opens_next = opening_sample(scan.j);
            ++scan.i;
            ++k;
            continue;
        }
        const size_t run =
            static_cast<size_t>(std::min<uint64_t>(samples - k, scan.opens_next - scan.i));
        wmax[scan.j] = std::max(wmax[scan.j], run_peak(block + k * sample_bytes, run));
        scan.loudest = std::max(scan.loudest, wmax[scan.j]);
        scan.i += run;
        k += run;
    }
}

// The columns filled so far, scaled by the loudest sample so far; the whole strip is drawn
// again once the load is done.
void show_progress(peak_scan& scan) {
    msm_hide();
    for (; scan.drawn < scan.j; ++scan.drawn) {
        const int h = scan.loudest ? wmax[scan.drawn] * height / scan.loudest : 0;
        draw_strip_column(scan.drawn, dark_grey, static_cast<uint16_t>(h));
    }
    msm_show();
}

// Esc stops a long load; the key stays for the program to take.
bool esc_waiting() {
    return (static_cast<uint16_t>(bioskey(1)) >> 8) == esc_scan;
}

// The peak of every column, or -1 when Esc stopped the load. A sample that opens a new
// column is counted in none; a huge file's rounding of pixlen never carries the column past
// the last.
int scan_peaks(std::FILE* f) {
    const uint32_t sample_bytes = bit16 + 1u;
    const uint64_t samples = numdata / sample_bytes;
    std::fill(wmax, wmax + columns, 0);
    peak_scan scan;
    scan.opens_next = opening_sample(0);
    uint64_t since_poll = 0;
    while (scan.i < samples) {
        const size_t want = static_cast<size_t>(
            std::min<uint64_t>(read_block_bytes / sample_bytes, samples - scan.i));
        const size_t got = std::fread(read_block, sample_bytes, want, f);
        if (got == 0) break;
        scan_block(scan, read_block, got);
        since_poll += got * sample_bytes;
        if (since_poll < poll_every_bytes) continue;
        since_poll = 0;
        show_progress(scan);
        if (esc_waiting()) return -1;
    }
    return scan.j;
}

void scale_peaks(int last) {
    const uint16_t peak = *std::max_element(wmax, wmax + last + 1);
    if (peak == 0) return; // all columns are already 0
    for (int k = 0; k <= last; ++k)
        wmax[k] = static_cast<uint16_t>(static_cast<double>(wmax[k]) / peak * height);
}

// False when Esc stopped it.
bool scan_envelope(std::FILE* f) {
    pixlen = static_cast<float>(static_cast<double>(numdata) / columns / (bit16 + 1));
    std::fseek(f, Foffset, SEEK_SET);
    const int last = scan_peaks(f);
    if (last < 0) return false;
    scale_peaks(last);
    pixlen *= static_cast<float>(bit16 + 1);
    return true;
}

} // namespace

// An envelope of no height still marks the middle row, as the waveform always has.
void draw_strip_column(int col, int background, uint16_t height_px) {
    const int x = vpstart + col;
    setcolor(background);
    line(x, vpbot, x, vptop);
    if (height_px == 0 && !wave) return;
    const int h = height_px / 2;
    setcolor(blue);
    line(x, middle + h, x, middle - h);
}

const char* base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

std::FILE* open_sound() {
    const std::vector<uint8_t>& image = sound_image();
    if (image.empty()) return std::fopen(fname, "rb");
    // Read only: the buffer is never written through the stream.
    return fmemopen(const_cast<uint8_t*>(image.data()), image.size(), "rb");
}

void read_wav() {
    if (fname[0] == '\0') return;
    std::FILE* f = std::fopen(fname, "rb");
    if (!f) {
        gotoxy(10, 10);
        cprintf("Unable to open file %s", fname);
        getch();
        return;
    }
    Header h;
    if (const Refusal why = read_header(f, h); why != accepted) {
        std::fclose(f);
        f = open_imported(why, h);
        if (!f) return;
    } else {
        sound_release();
    }
    commit(h);
    const bool scanned = scan_envelope(f);
    std::fclose(f);
    if (!scanned) return;
    wave = 1;
    pause = 1;
    show_det();
}

void show_det() {
    msm_hide();
    char text[PATH_MAX + 16];
    const char* source = sound_image().empty() ? (bit16 ? "16bit" : "8bit") : sound_image_source();
    std::snprintf(text, sizeof text, "%s %s%s", base_name(fname), source,
                  Stereo ? " Stereo" : " Mono");
    setcolor(wave ? black : dark_grey);
    outtextxy(5, 468, text);
    char duration[32];
    std::snprintf(duration, sizeof duration, "%2.2fsec",
                  static_cast<double>(numdata) / nSamplesPerSec / (bit16 + 1) / (Stereo + 1));
    outtextxy(vpstart - 65, 450, duration);
    msm_show();
}

void reset_wav() {
    numdata = 0;
    Foffset = 0;
    Stereo = 0;
    bit16 = 0;
    pixlen = 0.0f;
    std::fill(std::begin(wmax), std::end(wmax), 0);
}

} // namespace fftscope
