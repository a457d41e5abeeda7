#include "audio/read_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "display/colours.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/little_endian.h"
#include "platform/open_file.h"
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
uint8_t envelope_wanted = 1;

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

// An imported file is read as 8-bit samples, the bytes the card plays, so that a byte
// position reaches twice as far as through 16-bit ones; a step of the strip's columns must
// never carry it past 32 bits: numdata + numdata / 300 fits.
constexpr uint64_t import_bytes_at_most = UINT32_MAX / (columns + 1) * columns;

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

// Everything a load makes, held apart until the whole file has loaded: a file refused or a
// load stopped leaves the program as it was.
struct Load {
    Header h;
    bool imported = false;
    float pixlen = 0; // samples a column while the peaks are made; bytes a column after
    uint16_t wmax[300] = {};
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

// The text's end, behind "...", when it is longer than room.
std::string cut_front(const std::string& text, size_t room) {
    if (text.size() <= room) return text;
    return "..." + text.substr(text.size() - (room - 3));
}

// The text's start, then "...", when it is longer than room.
std::string cut_end(const std::string& text, size_t room) {
    if (text.size() <= room) return text;
    return text.substr(0, room - 3) + "...";
}

// "WHAT NAME: WHY" at the console's column 10, row 10, inside its 80 columns: a name too
// long keeps its end, and a reason too long to share the row with enough of the name goes
// on the next row. The message stands until a key is taken.
void say_about_file(const char* what, const std::string& why) {
    constexpr size_t row = console_columns - 10 + 1, name_at_least = 24;
    const std::string name = printable(fname);
    const size_t fixed = std::strlen(what) + 3 + why.size(); // "WHAT " NAME ": " WHY
    gotoxy(10, 10);
    if (fixed + std::min(name.size(), name_at_least) <= row) {
        cprintf("%s %s: %s", what, cut_front(name, row - fixed).c_str(), why.c_str());
    } else {
        cprintf("%s %s:", what, cut_front(name, row - std::strlen(what) - 2).c_str());
        gotoxy(10, 11);
        cprintf("%s", cut_end(why, row).c_str());
    }
    getch();
}

void refuse(const std::string& why) {
    say_about_file("Cannot play", why);
}

// A load reads a block at a time, and a long one lets the screen show its progress and Esc
// stop it once in so many samples: a WAV's as the file holds them, an imported file's as
// they are decoded, which takes longer.
constexpr size_t read_block_bytes = 1 << 20;
constexpr uint64_t poll_every_bytes = 64ull << 20;
constexpr uint64_t poll_every_decoded = 4ull << 20;
constexpr uint8_t esc_scan = 0x01;
int16_t read_block[read_block_bytes / 2];

struct peak_scan {
    Load& load;
    int j = 0;               // the column being filled
    uint64_t i = 0;          // samples seen
    uint64_t opens_next = 0; // the sample that opens the next column
    int drawn = 0;           // columns shown while loading
    uint16_t loudest = 0;
    uint64_t since_poll = 0;
};

// The first sample i with i >= (j + 1) x pixlen: it opens column j + 1 and counts in none.
// The last column takes every sample left.
uint64_t opening_sample(const Load& l, int j) {
    if (j + 1 >= columns) return UINT64_MAX;
    return static_cast<uint64_t>(std::ceil((j + 1) * static_cast<double>(l.pixlen)));
}

void start_scan(peak_scan& scan, uint64_t samples) {
    scan.load.pixlen = static_cast<float>(static_cast<double>(samples) / columns);
    std::fill(std::begin(scan.load.wmax), std::end(scan.load.wmax), 0);
    scan.j = scan.drawn = 0;
    scan.i = scan.since_poll = 0;
    scan.loudest = 0;
    scan.opens_next = opening_sample(scan.load, 0);
}

// The largest magnitude of n samples: an 8-bit one counts from 128, a 16-bit one is signed.
uint16_t run_peak(const uint8_t* p, size_t n, bool wide) {
    int peak = 0;
    if (!wide) {
        for (size_t k = 0; k < n; ++k) peak = std::max(peak, std::abs(p[k] - 128));
    } else {
        for (size_t k = 0; k < n; ++k) {
            const auto v = static_cast<int16_t>(le16(p + 2 * k));
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
    }
    return static_cast<uint16_t>(peak);
}

uint16_t run_peak(const int16_t* p, size_t n, bool) {
    int peak = 0;
    for (size_t k = 0; k < n; ++k) peak = std::max(peak, std::abs(static_cast<int>(p[k])));
    return static_cast<uint16_t>(peak);
}

// Sample is a WAV's bytes (wide: 16-bit ones) or a decoder's 16-bit values.
template <class Sample>
void scan_block(peak_scan& scan, const Sample* block, size_t samples, bool wide) {
    const size_t sample_units = wide && sizeof(Sample) == 1 ? 2 : 1;
    uint16_t* peaks = scan.load.wmax;
    for (size_t k = 0; k < samples;) {
        if (scan.i >= scan.opens_next) {
            ++scan.j;
            scan.opens_next = opening_sample(scan.load, scan.j);
            ++scan.i;
            ++k;
            continue;
        }
        const size_t run =
            static_cast<size_t>(std::min<uint64_t>(samples - k, scan.opens_next - scan.i));
        peaks[scan.j] = std::max(peaks[scan.j], run_peak(block + k * sample_units, run, wide));
        scan.loudest = std::max(scan.loudest, peaks[scan.j]);
        scan.i += run;
        k += run;
    }
}

// The columns filled so far, scaled by the loudest sample so far; the whole strip is drawn
// again once the load is done.
void show_progress(peak_scan& scan) {
    msm_hide();
    for (; scan.drawn < scan.j; ++scan.drawn) {
        const int h = scan.loudest ? scan.load.wmax[scan.drawn] * height / scan.loudest : 0;
        draw_strip_column(scan.drawn, dark_grey, static_cast<uint16_t>(h));
    }
    msm_show();
}

// Esc stops a long load; the key stays for the program to take.
bool esc_waiting() {
    return (static_cast<uint16_t>(bioskey(1)) >> 8) == esc_scan;
}

// False when Esc stopped the load.
bool poll_scan(peak_scan& scan, uint64_t samples, uint64_t every) {
    scan.since_poll += samples;
    if (scan.since_poll < every) return true;
    scan.since_poll = 0;
    show_progress(scan);
    return !esc_waiting();
}

// A column's peak over the loudest column's, in the strip's height.
void scale_peaks(Load& l, int last) {
    const uint16_t peak = *std::max_element(l.wmax, l.wmax + last + 1);
    if (peak == 0) return; // all columns are already 0
    for (int k = 0; k <= last; ++k)
        l.wmax[k] = static_cast<uint16_t>(static_cast<double>(l.wmax[k]) / peak * height);
}

// The peak of every column of the WAV's data; false when Esc stopped the load. A sample
// that opens a new column is counted in none; a huge file's rounding of pixlen never
// carries the column past the last.
bool scan_wav(std::FILE* f, Load& l) {
    const bool wide = l.h.bits == 16;
    const uint32_t sample_bytes = wide + 1u;
    const uint64_t samples = l.h.data_bytes / sample_bytes;
    peak_scan scan{l};
    start_scan(scan, samples);
    if (!envelope_wanted) scan.i = samples;
    std::fseek(f, l.h.data_at, SEEK_SET);
    auto* block = reinterpret_cast<uint8_t*>(read_block);
    while (scan.i < samples) {
        const size_t want = static_cast<size_t>(
            std::min<uint64_t>(read_block_bytes / sample_bytes, samples - scan.i));
        const size_t got = std::fread(block, sample_bytes, want, f);
        if (got == 0) break;
        scan_block(scan, block, got, wide);
        if (!poll_scan(scan, got * sample_bytes, poll_every_bytes)) return false;
    }
    scale_peaks(l, scan.j);
    l.pixlen *= static_cast<float>(sample_bytes);
    return true;
}

// The play time of frames of the imported file at its rate, as the strip shows a time.
std::string play_time(uint64_t frames) {
    char text[16];
    format_time(text, sizeof text, static_cast<double>(frames) / sound_format()->rate_hz);
    return text;
}

std::string too_long(uint64_t frames_at_most) {
    const SoundFormat& s = *sound_format();
    return "longer than the " + play_time(frames_at_most) + " it can play at " +
           std::to_string(s.rate_hz) + " Hz in " + (s.channels == 2 ? "stereo" : "mono");
}

// One pass through the decoder's frames, with the peaks made when the columns' width is
// known (samples, not 0). The frames it found, or -1 after a refusal (why) or Esc (no why).
int64_t scan_imported(peak_scan& scan, uint64_t samples, std::string& why) {
    const size_t channels = sound_format()->channels;
    const uint64_t frames_at_most = import_bytes_at_most / channels;
    start_scan(scan, samples);
    const size_t room = std::size(read_block) / channels;
    uint64_t frames = 0;
    for (;;) {
        const long got = sound_read(frames, read_block, room, why);
        if (got < 0) return -1;
        if (got == 0) return static_cast<int64_t>(frames);
        frames += static_cast<uint64_t>(got);
        if (frames > frames_at_most) {
            why = too_long(frames_at_most);
            return -1;
        }
        if (samples != 0) scan_block(scan, read_block, static_cast<size_t>(got) * channels, true);
        if (!poll_scan(scan, static_cast<uint64_t>(got) * channels, poll_every_decoded)) return -1;
    }
}

// The decoder's file as 8-bit samples of its channels. The columns take their width from
// the length the file states; a file that states none, or the wrong one, is read through a
// second time once its length is known. Without the envelope only a length that is not
// known for sure is read through for.
bool scan_import(Load& l, std::string& why) {
    const SoundFormat& s = *sound_format();
    const uint64_t frames_at_most = import_bytes_at_most / s.channels;
    if (s.frames > frames_at_most) {
        why = too_long(frames_at_most);
        return false;
    }
    peak_scan scan{l};
    int64_t frames = static_cast<int64_t>(s.frames);
    if (envelope_wanted || !s.frames_exact)
        frames = scan_imported(scan, envelope_wanted ? s.frames * s.channels : 0, why);
    if (envelope_wanted && frames >= 0 && static_cast<uint64_t>(frames) != s.frames)
        frames = scan_imported(scan, static_cast<uint64_t>(frames) * s.channels, why);
    if (frames < 0) return false;
    if (!envelope_wanted) start_scan(scan, static_cast<uint64_t>(frames) * s.channels);
    l.h = {s.channels, s.rate_hz, 8, 0, static_cast<uint32_t>(frames * s.channels)};
    l.imported = true;
    scale_peaks(l, scan.j);
    return true;
}

// A file the header parse refuses goes to the machine's decoders, which read it block by
// block as the program plays it. After a refusal a RIFF WAVE file keeps the parse's reason,
// which names its fault in the file's own terms; any other the decoders'.
bool import(int fd, Refusal refusal, Load& l) {
    std::string why;
    if (!sound_open(fd, fname, why)) {
        refuse(refusal != not_riff || why.empty() ? refusal_text[refusal] : why);
        return false;
    }
    if (scan_import(l, why)) return true;
    sound_drop();
    if (!why.empty()) refuse(why);
    return false;
}

void commit(const Load& l) {
    numdata = l.h.data_bytes;
    Foffset = l.h.data_at;
    Stereo = l.h.channels == 2;
    bit16 = l.h.bits == 16;
    nSamplesPerSec = static_cast<uint16_t>(l.h.rate);
    pixlen = l.pixlen;
    std::copy(std::begin(l.wmax), std::end(l.wmax), wmax);
    if (l.imported)
        sound_keep();
    else
        sound_release();
}

Load candidate;

// What the description and the duration last drew, for show_det to erase.
char shown_text[PATH_MAX + 64], shown_duration[16];

// The name, the samples and the channels, and the rate of a file that was resampled, inside
// the field left of the time under the strip: "talk.m4a AAC Mono", "film.mkv AC-3 1-2 of
// 6ch 96kHz". A name too long keeps its end.
void describe(char* text, size_t size) {
    constexpr size_t field = (vpstart - 65 - 5) / 8;
    const SoundFormat* s = sound_format();
    const int channels = s ? s->source_channels : Stereo + 1;
    std::string rest = " " + std::string(s ? s->source : bit16 ? "16bit" : "8bit") + " ";
    rest += channels > 2 ? "1-2 of " + std::to_string(channels) + "ch" : Stereo ? "Stereo" : "Mono";
    if (s && s->source_rate_hz != s->rate_hz) {
        char rate[24];
        std::snprintf(rate, sizeof rate, " %gkHz", s->source_rate_hz / 1000.0);
        rest += rate;
    }
    const size_t room = std::max<size_t>(field - std::min(field, rest.size()), 4);
    std::snprintf(text, size, "%s%s", cut_front(printable(base_name(fname)), room).c_str(),
                  rest.c_str());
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

// Two places after the point while they fit the field of 8 characters, then one, then whole
// seconds as a clock shows them.
void format_time(char* text, size_t size, double seconds) {
    if (seconds < 99.995) {
        std::snprintf(text, size, "%2.2fsec", seconds);
        return;
    }
    if (seconds < 999.95) {
        std::snprintf(text, size, "%5.1fsec", seconds);
        return;
    }
    const auto whole = static_cast<uint64_t>(seconds);
    const unsigned s = whole % 60, m = whole / 60 % 60;
    const uint64_t h = whole / 3600;
    if (whole < 3600)
        std::snprintf(text, size, "%u:%02u", m, s);
    else if (h < 100)
        std::snprintf(text, size, "%u:%02u:%02u", static_cast<unsigned>(h), m, s);
    else
        std::snprintf(text, size, "%lluh", static_cast<unsigned long long>(h));
}

std::FILE* open_sound() {
    std::string why;
    return open_regular_file(fname, why);
}

bool read_wav() {
    if (fname[0] == '\0') return false;
    std::string why;
    std::FILE* f = open_regular_file(fname, why);
    if (!f) {
        say_about_file("Unable to open file", why);
        return false;
    }
    candidate = Load{};
    const Refusal refusal = read_header(f, candidate.h);
    const bool loaded =
        refusal == accepted ? scan_wav(f, candidate) : import(fileno(f), refusal, candidate);
    std::fclose(f);
    if (!loaded) return false;
    commit(candidate);
    wave = 1;
    pause = 1;
    show_det();
    return true;
}

void show_det() {
    msm_hide();
    setcolor(dark_grey);
    outtextxy(5, 468, shown_text);
    outtextxy(vpstart - 65, 450, shown_duration);
    shown_text[0] = shown_duration[0] = '\0';
    if (wave) {
        describe(shown_text, sizeof shown_text);
        format_time(shown_duration, sizeof shown_duration,
                    static_cast<double>(numdata) / nSamplesPerSec / (bit16 + 1) / (Stereo + 1));
        setcolor(black);
        outtextxy(5, 468, shown_text);
        outtextxy(vpstart - 65, 450, shown_duration);
    }
    msm_show();
}

void reset_wav() {
    numdata = 0;
    Foffset = 0;
    Stereo = 0;
    bit16 = 0;
    pixlen = 0.0f;
    std::fill(std::begin(wmax), std::end(wmax), 0);
    shown_text[0] = shown_duration[0] = '\0';
}

} // namespace fftscope
