#include "platform/sound_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/open_file.h"

namespace {

// A reading from the first frame leaves a mark every so many frames: the first frames of
// every channel there. A decoder that cannot seek exactly is sent a lead-in before a mark
// before the frame asked for, and the mark's frames are looked for in what it gives, as
// near as can be to where they would be had it landed where it was sent: found, they tell
// where it is, and it reads on from there to the frame. The lead-in lets a decoder that
// starts afresh at a seek (the overlap of a coder's blocks, a resampler's filter) come back
// to a reading's frames; those that then differ by a rounding (MP3's, a resampler's) match
// within the tolerance.
constexpr uint64_t mark_every_frames = 1 << 16;
constexpr size_t mark_frames = 16;
constexpr int mark_tolerance = 4;
constexpr size_t lead_in_frames = 8192;
constexpr size_t landing_error_at_most = 2048; // either way
constexpr size_t window_frames = lead_in_frames + 2 * landing_error_at_most + mark_frames;
// A mark of nearly one value (silence) would match wherever the decoder landed in it.
constexpr int mark_least_span = 64;
// Enough marks for 2^32 frames: the most the program can address.
constexpr size_t marks_at_most = (uint64_t{1} << 32) / mark_every_frames + 1;
constexpr size_t scratch_frames = 4096;

struct Stream {
    const SoundDecoder* decoder = nullptr;
    void* handle = nullptr;
    int fd = -1;
    std::string name;
    SoundFormat format;
    uint64_t at = 0;            // the frame the next read gives, when placed
    bool placed = true;         // false after a seek that is not yet proven, or a failed read
    uint64_t through = 0;       // frames read in one run from the first
    std::vector<int16_t> marks; // mark_frames x channels values a mark
};

const SoundDecoder* const* installed = nullptr;
Stream reading, before; // before: the stream held while a load is decided
bool deciding = false;
int16_t scratch[scratch_frames * 2];
int16_t window[window_frames * 2];

void close_stream(Stream& s) {
    if (s.handle) s.decoder->close(s.handle);
    if (s.fd >= 0) ::close(s.fd);
    s = Stream{};
}

size_t frame_values(const Stream& s) {
    return s.format.channels;
}

size_t marks_made(const Stream& s) {
    return s.marks.size() / (mark_frames * frame_values(s));
}

// The frames of a reading from the first that fall on a mark's frames become the mark.
void make_marks(Stream& s, const int16_t* frames, long n) {
    const size_t values = frame_values(s);
    const uint64_t end = s.at + static_cast<uint64_t>(n);
    for (uint64_t k = s.at / mark_every_frames; k * mark_every_frames < end; ++k) {
        if (k >= marks_at_most) return;
        const uint64_t first = std::max(s.at, k * mark_every_frames);
        const uint64_t last = std::min(end, k * mark_every_frames + mark_frames);
        if (first < last)
            s.marks.insert(s.marks.end(), frames + (first - s.at) * values,
                           frames + (last - s.at) * values);
    }
}

long read_on(Stream& s, int16_t* to, size_t n, std::string& why) {
    const long got = s.decoder->read(s.handle, to, n, why);
    if (got < 0) {
        s.placed = false;
        return got;
    }
    if (s.at == s.through) {
        make_marks(s, to, got);
        s.through += static_cast<uint64_t>(got);
    }
    s.at += static_cast<uint64_t>(got);
    return got;
}

// Reads n frames and lets them go; false when the stream ends before (why empty) or fails.
bool read_past(Stream& s, uint64_t n, std::string& why) {
    const size_t room = sizeof scratch / sizeof scratch[0] / frame_values(s);
    while (n > 0) {
        const long got = read_on(s, scratch, static_cast<size_t>(std::min<uint64_t>(n, room)), why);
        if (got <= 0) return false;
        n -= static_cast<uint64_t>(got);
    }
    return true;
}

const int16_t* mark(const Stream& s, size_t k) {
    return &s.marks[k * mark_frames * frame_values(s)];
}

bool distinct(const Stream& s, size_t k) {
    const int16_t* m = mark(s, k);
    const size_t values = frame_values(s);
    for (size_t c = 0; c < values; ++c) {
        int low = m[c], high = m[c];
        for (size_t f = 1; f < mark_frames; ++f) {
            low = std::min<int>(low, m[f * values + c]);
            high = std::max<int>(high, m[f * values + c]);
        }
        if (high - low >= mark_least_span) return true;
    }
    return false;
}

bool matches(const Stream& s, const int16_t* frames, size_t k) {
    const int16_t* m = mark(s, k);
    for (size_t v = 0; v < mark_frames * frame_values(s); ++v)
        if (std::abs(frames[v] - m[v]) > mark_tolerance) return false;
    return true;
}

// Sends the decoder to a lead-in before mark k and finds where it landed by the mark's
// frames: true with the stream placed where the window read ends.
bool land_on_mark(Stream& s, size_t k) {
    s.placed = false;
    const uint64_t mark_at = k * mark_every_frames;
    const size_t expected = lead_in_frames + landing_error_at_most; // where the mark would be
    if (!s.decoder->seek(s.handle, mark_at - expected)) return false;
    const size_t values = frame_values(s);
    std::string why;
    for (size_t got = 0; got < window_frames;) {
        const long n = s.decoder->read(s.handle, window + got * values, window_frames - got, why);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    for (size_t d = 0; d <= landing_error_at_most; ++d)
        for (const size_t at : {expected - d, expected + d})
            if (matches(s, window + at * values, k)) {
                s.at = mark_at - at + window_frames;
                s.placed = true;
                return true;
            }
    return false;
}

// The decoder opened again is at the first frame as surely as it was the first time.
bool open_again(Stream& s, std::string& why) {
    s.decoder->close(s.handle);
    s.handle = nullptr;
    SoundFormat format;
    s.handle = s.decoder->open(s.fd, s.name.c_str(), format, why);
    s.at = 0;
    s.placed = s.handle != nullptr;
    if (!s.handle && why.empty()) why = "it cannot be opened again";
    return s.placed;
}

// The last distinct mark at or before k whose window of frames ends at or before frame,
// however the decoder lands; none: -1.
long mark_before(const Stream& s, uint64_t frame, long k) {
    constexpr uint64_t window_behind_mark = window_frames - lead_in_frames;
    if (frame < window_behind_mark) return -1;
    k = std::min<long>(k, static_cast<long>((frame - window_behind_mark) / mark_every_frames));
    while (k > 0 && !distinct(s, static_cast<size_t>(k))) --k;
    return k > 0 ? k : -1;
}

// Marks are tried from the nearest back, ever further apart; the first frame is the last
// resort, and always sure.
bool find_frame(Stream& s, uint64_t frame, std::string& why) {
    long k = static_cast<long>(marks_made(s)) - 1;
    for (long step = 1; (k = mark_before(s, frame, k)) > 0; k -= step, step *= 2)
        if (land_on_mark(s, static_cast<size_t>(k))) return read_past(s, frame - s.at, why);
    return open_again(s, why) && read_past(s, frame, why);
}

bool place(Stream& s, uint64_t frame, std::string& why) {
    if (s.placed && frame >= s.at && frame - s.at <= mark_every_frames)
        return read_past(s, frame - s.at, why); // reading on is always exact
    if (s.format.seeks_exactly) {
        s.placed = s.decoder->seek(s.handle, frame);
        s.at = frame;
        if (!s.placed) why = "it cannot seek there";
        return s.placed;
    }
    return find_frame(s, frame, why);
}

} // namespace

void sound_import_install(const SoundDecoder* const* decoders) {
    // A decoder may read ahead on a thread of its own: none is left reading as the process ends.
    [[maybe_unused]] static const bool released_at_exit = std::atexit(sound_release) == 0;
    sound_release();
    installed = decoders;
}

bool sound_open(int fd, const char* name, std::string& why) {
    why.clear();
    if (!installed) return false;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        why = system_reason(errno);
        return false;
    }
    for (const SoundDecoder* const* d = installed; *d; ++d) {
        SoundFormat made;
        std::string reason;
        void* handle = (*d)->open(own, name, made, reason);
        if (!handle) {
            if (why.empty()) why = reason; // the first decoder that knew the kind says why
            continue;
        }
        if (deciding) sound_drop();
        before = std::move(reading);
        reading = Stream{};
        reading.decoder = *d;
        reading.handle = handle;
        reading.fd = own;
        reading.name = name;
        reading.format = made;
        deciding = true;
        why.clear();
        return true;
    }
    ::close(own);
    if (why.empty()) why = "not a sound file it can read";
    return false;
}

void sound_keep() {
    if (!deciding) return;
    close_stream(before);
    deciding = false;
}

void sound_drop() {
    if (!deciding) return;
    close_stream(reading);
    reading = std::move(before);
    before = Stream{};
    deciding = false;
}

const SoundFormat* sound_format() {
    return reading.handle ? &reading.format : nullptr;
}

long sound_read(uint64_t frame, int16_t* to, size_t n, std::string& why) {
    if (!reading.handle) {
        why = "no file is open";
        return -1;
    }
    why.clear();
    if ((!reading.placed || frame != reading.at) && !place(reading, frame, why))
        return why.empty() ? 0 : -1; // empty: the frame lies behind the end
    return read_on(reading, to, n, why);
}

void sound_release() {
    close_stream(reading);
    close_stream(before);
    deciding = false;
}
