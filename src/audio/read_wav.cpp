#include "audio/read_wav.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/colours.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "pointer/msm.h"
#include "state/state.h"

namespace fftscope {

uint32_t numdata = 0;
int32_t Foffset = 0;
int16_t Stereo = 0;
uint8_t bit16 = 0;
float pixlen = 0.0f;
uint16_t wmax[300] = {};

namespace {

constexpr int columns = vpend - vpstart;
constexpr int height = vpbot - vptop;

constexpr uint16_t tag_pcm = 0x0001;
constexpr uint16_t tag_extensible = 0xFFFE;
constexpr uint32_t plain_fmt_bytes = 16;
constexpr uint32_t extensible_fmt_bytes = 40;
constexpr uint32_t subformat_at = 24; // the GUID inside an extensible format body
// The PCM sub-format GUID as it is stored: 00000001-0000-0010-8000-00AA00389B71.
constexpr uint8_t pcm_subformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Why a file is refused; the text completes "Cannot play NAME: ".
enum Refusal { accepted, not_riff, no_format, no_data, not_pcm, bad_channels, bad_bits, bad_rate };
constexpr const char* refusal_text[] = {
    "",
    "not a RIFF WAVE file",
    "no format chunk",
    "no data chunk",
    "not PCM",
    "not 1 or 2 channels",
    "not 8 or 16 bits per sample",
    "rate not 1 to 65535 Hz",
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
            if (body_at > INT32_MAX) return no_data;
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

void refuse(Refusal why) {
    gotoxy(10, 10);
    cprintf("Cannot play %s: %s", fname, refusal_text[why]);
    getch();
}

uint16_t magnitude(const uint8_t* sample) {
    if (!bit16) return static_cast<uint16_t>(std::abs(sample[0] - 128));
    return static_cast<uint16_t>(std::abs(static_cast<int16_t>(le16(sample))));
}

// The peak of every column. A sample that opens a new column is counted in none; a huge
// file's rounding of pixlen never carries the column past the last.
int scan_peaks(std::FILE* f) {
    const uint32_t sample_bytes = bit16 + 1u;
    const uint32_t samples = numdata / sample_bytes;
    std::fill(wmax, wmax + columns, 0);
    int j = 0;
    uint8_t chunk[4096];
    uint32_t i = 0;
    while (i < samples) {
        const size_t want = std::min<size_t>(sizeof chunk, size_t{samples - i} * sample_bytes);
        const size_t got = std::fread(chunk, 1, want, f) / sample_bytes;
        if (got == 0) break;
        for (size_t k = 0; k < got; ++k, ++i) {
            if (j + 1 < columns && i >= (j + 1) * static_cast<double>(pixlen))
                ++j;
            else
                wmax[j] = std::max(wmax[j], magnitude(chunk + k * sample_bytes));
        }
    }
    return j;
}

void scale_peaks(int last) {
    const uint16_t peak = *std::max_element(wmax, wmax + last + 1);
    if (peak == 0) return; // all columns are already 0
    for (int k = 0; k <= last; ++k)
        wmax[k] = static_cast<uint16_t>(static_cast<double>(wmax[k]) / peak * height);
}

void scan_envelope(std::FILE* f) {
    pixlen = static_cast<float>(static_cast<double>(numdata) / columns / (bit16 + 1));
    std::fseek(f, Foffset, SEEK_SET);
    scale_peaks(scan_peaks(f));
    pixlen *= static_cast<float>(bit16 + 1);
}

const char* base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

} // namespace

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
        refuse(why);
        return;
    }
    commit(h);
    scan_envelope(f);
    std::fclose(f);
    wave = 1;
    pause = 1;
    show_det();
}

void show_det() {
    msm_hide();
    char text[PATH_MAX + 16];
    std::snprintf(text, sizeof text, "%s%s%s", base_name(fname), bit16 ? " 16bit" : " 8bit",
                  Stereo ? " Stereo" : " Mono");
    setcolor(wave ? black : dark_grey);
    outtextxy(5, 468, text);
    char duration[32];
    std::snprintf(duration, sizeof duration, "%2.2fsec",
                  static_cast<double>(numdata) / nSamplesPerSec / (bit16 + 1) / (Stereo + 1));
    outtextxy(vpstart - 65, 450, duration);
    msm_show();
}

} // namespace fftscope
